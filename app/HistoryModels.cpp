/*
 * Turns load-history records into three Qt models for views. LastLoadsModel keeps one row per till
 * and one column per table after the fixed columns, and it flags a cell whose last full load is
 * missing or older than kStaleAfter. RunsModel lists one run per row and also returns the run's id
 * under Qt::UserRole. RunDetailModel rebuilds a two-level tree for one run: a row per till with a
 * child row per table, plus the till's row and byte totals. The free helpers format times,
 * durations, counts and byte sizes as text.
 */
#include "app/HistoryModels.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <string_view>

namespace orv::app {

namespace {

// The tables in the order a full load writes them; others a later program adds go after them.
constexpr std::array<std::string_view, 6> kLoadOrder{"cadprod",  "u_cadmercosul", "cadcliente",
                                                     "cadfunc", "cadusuario",    "cadperfil"};

const QColor kStaleBackground(255, 205, 205);
const QColor kFailedText(160, 0, 0);

// Returns the table's position in kLoadOrder, or 6 (the array's size) for a table it does not
// list, so every such table sorts after the listed ones.
std::size_t loadOrder(const std::string& table)
{
    const auto at = std::find(kLoadOrder.begin(), kLoadOrder.end(), table);
    return static_cast<std::size_t>(at - kLoadOrder.begin());
}

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString bytesText(std::int64_t bytes)
{
    // The traditional format counts in powers of 1024 with one decimal, and the Brazilian locale
    // writes that decimal with a comma.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString countText(std::int64_t n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(static_cast<qlonglong>(n)); }

}  // namespace

QString agoText(history::TimePoint when, history::TimePoint now)
{
    // Counts whole minutes, truncated toward zero; a when later than now gives a negative count
    // and so also reads 'agora'.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - when).count();
    if (minutes < 1)
        return QStringLiteral("agora");
    if (minutes < 60)
        return QStringLiteral("há %1 min").arg(minutes);
    // Hours are shown below 48 h, so 47 h 59 min reads 'há 47 h'; from 2880 minutes on the text
    // shows whole days, e.g. 3000 minutes is 'há 2 dias'.
    if (minutes < 48 * 60)
        return QStringLiteral("há %1 h").arg(minutes / 60);
    return QStringLiteral("há %1 dias").arg(minutes / (24 * 60));
}

QString dateTimeText(history::TimePoint when)
{
    // The time point's count is passed as milliseconds since the epoch, and QDateTime shows it in
    // local time.
    return QDateTime::fromMSecsSinceEpoch(when.time_since_epoch().count()).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString durationText(double seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    // From a minute on, the value is rounded to whole seconds; e.g. 125.6 s becomes 126 and is
    // shown as '2 min 06 s'.
    const auto whole = static_cast<long long>(seconds + 0.5);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void LastLoadsModel::setLastLoads(std::vector<history::TillLastLoads> tills, history::TimePoint now)
{
    beginResetModel();
    tills_ = std::move(tills);
    now_ = now;
    // Starts from the fixed load order, so those tables always have columns even when no till has
    // a record of them. Tables known only to the tills are appended in first-seen order.
    tables_.assign(kLoadOrder.begin(), kLoadOrder.end());
    for (const auto& till : tills_)
        for (const auto& table : till.tables)
            if (std::find(tables_.begin(), tables_.end(), table.table) == tables_.end())
                tables_.push_back(table.table);
    // The stable sort keeps the first-seen order among tables outside kLoadOrder, since they all
    // share the same key.
    std::stable_sort(tables_.begin(), tables_.end(),
                     [](const std::string& a, const std::string& b) { return loadOrder(a) < loadOrder(b); });
    endResetModel();
}

int LastLoadsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(tills_.size());
}

int LastLoadsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kFirstTableColumn + static_cast<int>(tables_.size());
}

const history::TableRecord* LastLoadsModel::lastLoad(int row, int column) const
{
    const auto& tables = tills_.at(static_cast<std::size_t>(row)).tables;
    // Columns from kFirstTableColumn on map to tables_ by offset; at throws on a row or column out
    // of range.
    const std::string& name = tables_.at(static_cast<std::size_t>(column - kFirstTableColumn));
    const auto at = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.table == name; });
    return at == tables.end() ? nullptr : &*at;
}

bool LastLoadsModel::isStale(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() < kFirstTableColumn)
        return false;
    const history::TableRecord* last = lastLoad(index.row(), index.column());
    // A table never loaded on this till counts as stale, as does one whose last load ended more
    // than kStaleAfter before the model's now_.
    return !last || now_ - last->doneAt > kStaleAfter;
}

QVariant LastLoadsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto& till = tills_.at(static_cast<std::size_t>(index.row()));
    if (index.column() < kFirstTableColumn) {
        if (role != Qt::DisplayRole)
            return {};
        // Column 0 shows the till's address, and the other fixed column shows its name.
        return QString::fromStdString(index.column() == 0 ? till.address : till.name);
    }
    const history::TableRecord* last = lastLoad(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return last ? QStringLiteral("%1 (%2)").arg(dateTimeText(last->doneAt), agoText(last->doneAt, now_))
                    : QStringLiteral("nunca");
    case Qt::BackgroundRole:
        return isStale(index) ? QVariant(QBrush(kStaleBackground)) : QVariant();
    case Qt::ToolTipRole:
        return isStale(index) ? QStringLiteral("Sem carga completa desta tabela nas últimas 24 horas") : QVariant();
    default:
        return {};
    }
}

QVariant LastLoadsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("Caixa");
    if (section == 1)
        return QStringLiteral("Computador");
    return QString::fromStdString(tables_.at(static_cast<std::size_t>(section - kFirstTableColumn)));
}

void RunsModel::setRuns(std::vector<history::RunRecord> runs)
{
    beginResetModel();
    runs_ = std::move(runs);
    endResetModel();
}

int RunsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(runs_.size());
}

int RunsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RunsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const history::RunRecord& run = runs_.at(static_cast<std::size_t>(index.row()));
    if (role == Qt::UserRole)
        return static_cast<qlonglong>(run.id);
    // A run is flagged when it was interrupted or when fewer tills loaded than it counted. A run
    // still in progress is never coloured, even though its count is short.
    const bool troubled = run.status == history::RunStatus::Interrupted || run.tillsLoaded < run.tillCount;
    if (role == Qt::ForegroundRole)
        return troubled && run.status != history::RunStatus::Running ? QVariant(QBrush(kFailedText)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Started:
        return dateTimeText(run.startedAt);
    case Ended:
        return run.endedAt ? dateTimeText(*run.endedAt) : QString();
    case Duration:
        // A duration needs an end, so a run without endedAt shows empty end and duration cells.
        return run.endedAt ? durationText(std::chrono::duration<double>(*run.endedAt - run.startedAt).count())
                           : QString();
    case Origin:
        return fromView(history::label(run.origin));
    case Machine:
        return QString::fromStdString(run.machine);
    case Status:
        return fromView(history::label(run.status));
    case Tills:
        return QStringLiteral("%1 de %2").arg(run.tillsLoaded).arg(run.tillCount);
    default:
        return {};
    }
}

QVariant RunsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const std::array<const char*, ColumnCount> kTitles{"Início",  "Fim",      "Duração",
                                                              "Origem",  "Máquina",  "Situação",
                                                              "Caixas carregados"};
    // Sections outside kTitles get no header.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[static_cast<std::size_t>(section)])
                                                 : QVariant();
}

RunDetailModel::RunDetailModel(QObject* parent) : QStandardItemModel(parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Caixa / tabela"), QStringLiteral("Computador"),
                               QStringLiteral("Resultado"), QStringLiteral("Linhas"), QStringLiteral("Bytes"),
                               QStringLiteral("Duração"), QStringLiteral("Modo"), QStringLiteral("Mensagem")});
}

void RunDetailModel::setRun(const history::RunRecord& run)
{
    // Clears the previous run's rows, with their child rows, so that each call replaces the tree
    // rather than appending to it.
    removeRows(0, rowCount());
    for (const history::TillRecord& till : run.tills) {
        QList<QStandardItem*> row(ColumnCount);
        for (auto*& item : row)
            item = new QStandardItem;
        row[Till]->setText(QString::fromStdString(till.address));
        row[Name]->setText(QString::fromStdString(till.name));
        row[Outcome]->setText(fromView(history::label(till.outcome)));
        // Every outcome other than loaded or still running is drawn in the failure colour.
        if (till.outcome != history::TillOutcome::Loaded && till.outcome != history::TillOutcome::Running)
            row[Outcome]->setForeground(QBrush(kFailedText));
        if (till.endedAt)
            row[Duration]->setText(durationText(std::chrono::duration<double>(*till.endedAt - till.startedAt).count()));
        row[Message]->setText(QString::fromStdString(till.message));
        std::int64_t rows = 0;
        std::int64_t bytes = 0;
        for (const history::TableRecord& table : till.tables) {
            QList<QStandardItem*> child(ColumnCount);
            for (auto*& item : child)
                item = new QStandardItem;
            child[Till]->setText(QString::fromStdString(table.table));
            child[Rows]->setText(countText(table.rows));
            child[Bytes]->setText(bytesText(table.bytes));
            child[Duration]->setText(durationText(table.seconds));
            child[Way]->setText(QString::fromStdString(table.way));
            // Each table becomes a child of the till's first cell, which gives the view its
            // two-level tree.
            row[Till]->appendRow(child);
            rows += table.rows;
            bytes += table.bytes;
        }
        // The till row shows the sums over its tables; e.g. tables with 100 and 250 rows give 350.
        row[Rows]->setText(countText(rows));
        row[Bytes]->setText(bytesText(bytes));
        for (auto* item : row)
            item->setEditable(false);
        appendRow(row);
    }
}

}  // namespace orv::app
