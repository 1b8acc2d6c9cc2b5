/*
 * Builds the load history window and keeps it fed from the history file without blocking the GUI
 * thread. Each user action becomes a HistoryQuery naming which parts to read: the overview, the
 * run list, or one opened run. read() runs readHistory on a worker thread with copies of the path
 * and query, and the watcher's finished signal hands the HistorySnapshot to showSnapshot on the
 * GUI thread. Per-kind read counters let the newest read of each kind win, and readsPending_ holds
 * back the "Lido às" status until every read has come back.
 */
#include "app/HistoryWindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <map>
#include <sys/stat.h>

#include "app/HistoryModels.h"
#include "history/Error.h"

namespace orv::app {

namespace {

// A history nobody has written yet is not a fault: the window says there is nothing yet.
bool fileExists(const std::string& path)
{
    // Any successful stat counts, whatever kind of file the path names; only a failing call makes
    // the window report that nothing has been recorded yet.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

HistorySnapshot readHistory(const std::string& path, const HistoryQuery& query)
{
    HistorySnapshot snapshot;
    // readAt is taken before the file is opened. The chart window and the last-load ages are both
    // measured from it, so all parts of one snapshot share one "now".
    snapshot.readAt = history::now();
    if (!fileExists(path)) {
        snapshot.problem = QStringLiteral("Nenhuma carga registrada ainda em %1.").arg(QString::fromStdString(path));
        return snapshot;
    }
    // Parts are filled in order. When a later call throws, the parts already read stay in the
    // snapshot and are shown alongside the problem text.
    try {
        history::Reader reader(path);
        if (query.overview) {
            snapshot.lastLoads = reader.lastLoads();
            // Only durations from the last kChartDays days are read, counted back from readAt.
            snapshot.durations = reader.tillDurations(snapshot.readAt - std::chrono::days(HistoryWindow::kChartDays));
        }
        if (query.runs)
            snapshot.runs = reader.runs(query.filter);
        if (query.run)
            snapshot.openedRun = reader.run(*query.run);
    } catch (const std::exception& error) {
        snapshot.problem = QStringLiteral("O histórico de cargas (%1) não pode ser lido: %2")
                               .arg(QString::fromStdString(path), QString::fromUtf8(error.what()));
    }
    return snapshot;
}

HistoryWindow::HistoryWindow(std::string path, QWidget* parent) : QWidget(parent), path_(std::move(path))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Histórico de cargas"));
    // Qt::Window makes this a top-level window of its own even though it has a parent widget.
    setWindowFlag(Qt::Window);
    resize(1100, 720);

    lastLoadsModel = new LastLoadsModel(this);
    runsModel = new RunsModel(this);
    runDetailModel = new RunDetailModel(this);

    statusLabel = new QLabel(QStringLiteral("Lendo o histórico…"), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    auto* reloadButton = new QPushButton(QStringLiteral("Atualizar"), this);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    connect(reloadButton, &QPushButton::clicked, this, &HistoryWindow::reload);

    lastLoadsView = new QTableView(this);
    lastLoadsView->setObjectName(QStringLiteral("lastLoadsView"));
    lastLoadsView->setModel(lastLoadsModel);
    lastLoadsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lastLoadsView->verticalHeader()->hide();
    lastLoadsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    tillFilter = new QComboBox(this);
    tillFilter->setObjectName(QStringLiteral("tillFilter"));
    tillFilter->addItem(QStringLiteral("Todos os caixas"));
    // Choosing a till re-reads the run list with the new filter. fillTillFilter blocks this signal
    // while it rebuilds the entries.
    connect(tillFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::onFilterChanged);

    runsView = new QTableView(this);
    runsView->setObjectName(QStringLiteral("runsView"));
    runsView->setModel(runsModel);
    runsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    runsView->setSelectionMode(QAbstractItemView::SingleSelection);
    runsView->verticalHeader()->hide();
    runsView->horizontalHeader()->setStretchLastSection(true);
    // Moving the current run row reads that one run's detail. showSnapshot blocks this signal
    // while it swaps the run list.
    connect(runsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryWindow::onRunSelected);

    runDetailView = new QTreeView(this);
    runDetailView->setObjectName(QStringLiteral("runDetailView"));
    runDetailView->setModel(runDetailModel);
    runDetailView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runDetailView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The chart starts empty, and showChart replaces its series and axes on each overview read.
    // The chart view takes ownership of the chart.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Duração da carga por caixa (últimos %1 dias)").arg(kChartDays));
    chart->legend()->setAlignment(Qt::AlignRight);
    durationChart = new QChartView(chart, this);
    durationChart->setObjectName(QStringLiteral("durationChart"));
    durationChart->setRenderHint(QPainter::Antialiasing);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Caixa:"), this));
    filterRow->addWidget(tillFilter);
    filterRow->addStretch();
    auto* runsPage = new QWidget(this);
    auto* runsLayout = new QVBoxLayout(runsPage);
    auto* runsSplitter = new QSplitter(Qt::Vertical, runsPage);
    runsSplitter->addWidget(runsView);
    runsSplitter->addWidget(runDetailView);
    runsLayout->addLayout(filterRow);
    runsLayout->addWidget(runsSplitter);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("historyTabs"));
    tabs->addTab(runsPage, QStringLiteral("Cargas"));
    tabs->addTab(durationChart, QStringLiteral("Duração por caixa"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("<b>Última carga completa de cada tabela</b>"), this));
    top->addStretch();
    top->addWidget(statusLabel);
    top->addWidget(reloadButton);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(lastLoadsView);
    splitter->addWidget(tabs);
    // When the splitter shares out space, the tab area gets three times the stretch of the
    // last-loads table.
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter);

    // The first read is started here, with every part asked for.
    reload();
}

HistoryWindow::~HistoryWindow() = default;

history::RunFilter HistoryWindow::currentFilter() const
{
    history::RunFilter filter;
    filter.limit = kRunsShown;
    if (tillFilter->currentIndex() > 0)
        filter.till = tillFilter->currentData().toString().toStdString();
    return filter;
}

// Asks for every part. The run under the cursor, if any, is re-read too, so its detail stays open
// after the refresh.
void HistoryWindow::reload()
{
    HistoryQuery query;
    query.filter = currentFilter();
    const QModelIndex current = runsView->currentIndex();
    if (current.isValid())
        query.run = runsModel->run(current.row()).id;
    read(query);
}

// The detail is cleared at once because the opened run may not be in the newly filtered list. Only
// the run list is read again.
void HistoryWindow::onFilterChanged()
{
    runDetailModel->setRun({});
    HistoryQuery query;
    query.overview = false;
    query.filter = currentFilter();
    read(query);
}

// An invalid index means no row is current, so nothing is read.
void HistoryWindow::onRunSelected(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    HistoryQuery query;
    query.overview = false;
    query.runs = false;
    query.run = runsModel->run(index.row()).id;
    read(query);
}

// The reader gets copies only: a read still going when the window is gone ends on its own.
void HistoryWindow::read(HistoryQuery query)
{
    // Each kind that is asked for takes a new ticket from its counter; a kind not asked for takes
    // 0, and its part stays empty anyway. Example: two run-list reads take tickets 1 and 2. If
    // read 1 ends after read 2, runsRead_ is already 2, so read 1's runs are discarded.
    const unsigned overview = query.overview ? ++overviewRead_ : 0;
    const unsigned runs = query.runs ? ++runsRead_ : 0;
    const unsigned run = query.run ? ++runRead_ : 0;
    ++readsPending_;
    statusLabel->setText(QStringLiteral("Lendo o histórico…"));
    // The watcher is a child of the window and deletes itself with deleteLater once its result has
    // been taken.
    auto* watcher = new QFutureWatcher<HistorySnapshot>(this);
    connect(watcher, &QFutureWatcher<HistorySnapshot>::finished, this, [=, this] {
        HistorySnapshot snapshot = watcher->result();
        watcher->deleteLater();
        --readsPending_;
        // An overview from a superseded read drops both its last loads and its durations, since
        // the two are always read together.
        if (overview != overviewRead_)
            snapshot.lastLoads.reset(), snapshot.durations.reset();
        if (runs != runsRead_)
            snapshot.runs.reset();
        if (run != runRead_)
            snapshot.openedRun.reset();
        showSnapshot(snapshot);
    });
    watcher->setFuture(QtConcurrent::run([path = path_, query] { return readHistory(path, query); }));
}

void HistoryWindow::showSnapshot(const HistorySnapshot& snapshot)
{
    if (snapshot.lastLoads) {
        lastLoadsModel->setLastLoads(*snapshot.lastLoads, snapshot.readAt);
        fillTillFilter(*snapshot.lastLoads);
    }
    if (snapshot.durations)
        showChart(*snapshot.durations, snapshot.readAt);
    if (snapshot.runs) {
        // The run the operator opened stays selected when it is still listed.
        const QModelIndex current = runsView->currentIndex();
        // An id of 0 stands for no opened run, so no row is reselected.
        const std::int64_t opened = current.isValid() ? runsModel->run(current.row()).id : 0;
        // With the selection model quiet, neither the model reset nor the reselection starts
        // another single-run read.
        const QSignalBlocker quiet(runsView->selectionModel());
        runsModel->setRuns(*snapshot.runs);
        for (int row = 0; opened != 0 && row < runsModel->rowCount(); ++row)
            if (runsModel->run(row).id == opened)
                runsView->setCurrentIndex(runsModel->index(row, 0));
    }
    if (snapshot.openedRun) {
        runDetailModel->setRun(*snapshot.openedRun);
        runDetailView->expandAll();
    }
    // A problem stays on the status line. Otherwise "Lido às" appears only once no read is
    // pending, so the label keeps "Lendo o histórico…" while any read is outstanding.
    if (!snapshot.problem.isEmpty())
        statusLabel->setText(snapshot.problem);
    else if (readsPending_ == 0)
        statusLabel->setText(QStringLiteral("Lido às %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))));
    emit loaded();
}

void HistoryWindow::fillTillFilter(const std::vector<history::TillLastLoads>& tills)
{
    // The chosen till is remembered by its address before the entries are rebuilt.
    const QString chosen = tillFilter->currentData().toString();
    // Signals stay blocked so that neither the rebuild nor the restore triggers onFilterChanged.
    const QSignalBlocker quiet(tillFilter);
    while (tillFilter->count() > 1)
        tillFilter->removeItem(1);
    for (const auto& till : tills) {
        const QString address = QString::fromStdString(till.address);
        const QString name = QString::fromStdString(till.name);
        // A till without a name shows only its address. The address is always the item's data,
        // which currentFilter() reads.
        tillFilter->addItem(name.isEmpty() ? address : QStringLiteral("%1 - %2").arg(address, name), address);
    }
    const int keep = tillFilter->findData(chosen);
    // When the chosen till is no longer listed, findData gives -1 and the first entry is selected.
    tillFilter->setCurrentIndex(keep > 0 ? keep : 0);
}

void HistoryWindow::showChart(const std::vector<history::TillDuration>& durations, history::TimePoint readAt)
{
    QChart* chart = durationChart->chart();
    // removeAllSeries deletes the old series. The axes are removed one by one and deleted, because
    // the chart no longer owns them after removeAxis.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis), delete axis;

    std::map<std::string, QList<QPointF>> byTill;
    // longest starts at 1, so the seconds axis spans at least 0 to 1.1 when there are no durations
    // or all of them are zero.
    double longest = 1;
    for (const auto& d : durations) {
        // Points are grouped by till address, and std::map yields one series per till in address
        // order. The x value is the start time's raw tick count, which the time axis reads as
        // milliseconds since the epoch.
        byTill[d.address].append(QPointF(static_cast<qreal>(d.startedAt.time_since_epoch().count()), d.seconds));
        longest = std::max(longest, d.seconds);
    }
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("dd/MM"));
    time->setRange(QDateTime::fromMSecsSinceEpoch((readAt - std::chrono::days(kChartDays)).time_since_epoch().count()),
                   QDateTime::fromMSecsSinceEpoch(readAt.time_since_epoch().count()));
    auto* seconds = new QValueAxis;
    seconds->setTitleText(QStringLiteral("segundos"));
    // Adds 10% headroom above the longest load: a longest of 120 s gives a range of 0 to 132.
    seconds->setRange(0, longest * 1.1);
    seconds->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(seconds, Qt::AlignLeft);
    for (auto& [address, points] : byTill) {
        auto* series = new QLineSeries;
        series->setName(QString::fromStdString(address));
        series->replace(points);
        // The series is added to the chart before its axes are attached, because attachAxis needs
        // the series to be on the chart.
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(seconds);
    }
}

}  // namespace orv::app
