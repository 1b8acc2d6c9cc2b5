// The window's side of the load runs: what starts them, what the window shows while the worker
// thread runs them, and how it comes back to idle and shows the run's messages.
#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <utility>

#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/LoadWorker.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/RunHistory.h"
#include "app/TerminalGrid.h"
#include "app/TerminalTable.h"
#include "app/TextColour.h"
#include "startup/SessionTls.h"

namespace orv::app {

namespace {

db::ConnectionParams centralParams(const CentralSettings& central, const settings::Settings& settings)
{
    db::ConnectionParams params{"Server=" + central.host.toStdString(), "Port=" + std::to_string(central.port),
                                "Database=" + central.database.toStdString(),
                                "User_Name=" + central.user.toStdString(), "Password=" + central.password.toStdString(),
                                "LocalSocket=yes"};
    params.setTls(startup::sessionTls(settings));  // the load's till sessions follow it
    return params;
}

load::TerminalRow toLoadRow(const MainWindow::TerminalRow& row)
{
    return {row.ip.toStdString(), row.computador.toStdString()};
}

}  // namespace

void MainWindow::connectLoadRuns()
{
    loadOptions_ = std::make_unique<SharedLoadOptions>();
    // The run reads the boxes for every till from its own thread; it reads this copy.
    auto keepOptions = [this] {
        loadOptions_->store({productsBox->isChecked(), customersBox->isChecked(), usersBox->isChecked(),
                             fullLoadBox->isChecked()});
    };
    for (QCheckBox* box : {fullLoadBox, productsBox, customersBox, usersBox})
        connect(box, &QCheckBox::toggled, this, keepOptions);
    keepOptions();

    connect(sendAllButton, &QPushButton::clicked, this, &MainWindow::onSendAllClicked);
    connect(loadThisTerminalAction, &QAction::triggered, this, &MainWindow::onLoadThisTerminal);

    // Progress that arrives after a run was cut short (the window closing) is dropped.
    loadWorker_ = new LoadWorker(this);
    connect(loadWorker_, &LoadWorker::terminalRange, this, [this](int count) {
        if (!running_)
            return;
        terminalGauge->setMinValue(0);
        terminalGauge->setMaxValue(count);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::terminalStarted, this, [this](int index, const QString& label) {
        if (!running_)
            return;
        selectRunRow(index);
        terminalLabel->setText(label);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::terminalProgress, this, [this](int position) {
        if (running_)
            terminalGauge->setProgress(position);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::countShown, this, [this](qint64 rows) {
        if (running_)
            showSourceCount(rows);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::recordDisplayChanged, this, &MainWindow::paintRecordDisplay,
            Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::finished, this, &MainWindow::finishRun, Qt::QueuedConnection);
}

void MainWindow::showSourceCount(long long recordCount)
{
    sourceCountLabel->setText(recordCountText(recordCount));
}

void MainWindow::onSendAllClicked() { startAllTerminals(RunOrigin::Operator); }

void MainWindow::onLoadThisTerminal()
{
    if (running_)
        return;  // one run at a time: the request is ignored
    TerminalRow row;
    const QModelIndex current = terminalGrid->currentIndex();
    const int ip = terminalSource->columnNamed(QStringLiteral("ip"));
    const int computador = terminalSource->columnNamed(QStringLiteral("computador"));
    if (current.isValid() && ip >= 0) {
        row.row = current.row();
        row.ip = terminalTable->index(current.row(), ip).data().toString();
        if (computador >= 0)
            row.computador = terminalTable->index(current.row(), computador).data().toString();
    }
    enterRunningState();
    countdownRun_ = false;
    runRows_.clear();
    startLoad(row);
}

void MainWindow::startAllTerminals(RunOrigin origin)
{
    if (running_)
        return;  // one run at a time: the request is ignored
    enterRunningState();
    countdownRun_ = origin == RunOrigin::Countdown;

    // The run sees the terminal table as it is now, unless the operator has changes in it that
    // are not yet written: re-reading would throw them away. The read goes to the central
    // session's thread; the run starts when it is answered.
    if (terminalSource->state() == TerminalDataSource::State::Inactive ||
        (!isEditingRow() && !terminalTable->isDirty() && !applying_))
        requestRead(ReadPurpose::RunStart);
    else
        beginAllTerminals();
}

void MainWindow::onRunStartRead(const TerminalRead& read)
{
    if (read.error.isEmpty()) {
        showRowsKeepingPlace(read);
        beginAllTerminals();
        return;
    }
    const bool countdown = std::exchange(countdownRun_, false);
    leaveRunningState();
    reportError(read.error);
    if (countdown)
        reloadCountdown();
    emit loadRunEnded();
}

void MainWindow::beginAllTerminals()
{
    runRows_ = terminalRows();
    terminalGauge->setMinValue(0);
    terminalGauge->setMaxValue(static_cast<int>(runRows_.size()));
    startLoad(std::nullopt);
}

void MainWindow::startLoad(std::optional<TerminalRow> single)
{
    load::LoadRequest request;
    for (const TerminalRow& row : runRows_)
        request.terminals.push_back(toLoadRow(row));
    request.options = loadOptions_->load();
    request.readOptions = [options = loadOptions_.get()] { return options->load(); };
    request.central = centralParams(centralSettings(), options_.settings);
    request.tillCompression = options_.settings.compression;
    request.tillPassword = options_.passwords.primary.toStdString();
    request.recordLabelColour = toColour(textColour(recordLabel));
    request.tillStatementHook = tillStatementHook_;
    loadWorker_->start(std::move(request), single ? std::optional(toLoadRow(*single)) : std::nullopt,
                       recordRun(single.has_value()));
}

void MainWindow::enterRunningState()
{
    blinkTimer->start();
    refreshTimer->stop();
    setRunning(true);
}

void MainWindow::leaveRunningState()
{
    blinkTimer->stop();
    refreshTimer->start();
    setRunning(false);
    terminalLabel->clear();
    recordLabel->clear();
}

// The grid's current row follows the run. The run walks its own copy of the rows, so the row
// is looked up again in case the operator inserted or deleted rows meanwhile.
void MainWindow::selectRunRow(int index)
{
    if (index < 0 || index >= runRows_.size())
        return;
    const TerminalRow& wanted = runRows_.at(index);
    const int ip = terminalSource->columnNamed(QStringLiteral("ip"));
    if (ip < 0)
        return;
    auto holdsWanted = [&](int row) {
        return row >= 0 && row < terminalSource->rowCount() && terminalTable->index(row, ip).data().toString() == wanted.ip;
    };
    if (holdsWanted(wanted.row)) {
        selectTerminalRow(wanted.row);
        return;
    }
    for (int row = 0; row < terminalSource->rowCount(); ++row) {
        if (holdsWanted(row)) {
            selectTerminalRow(row);
            return;
        }
    }
}

void MainWindow::paintRecordDisplay()
{
    if (!running_)
        return;
    const RecordDisplay display = loadWorker_->takeRecordDisplay();
    if (display.range) {
        recordGauge->setMinValue(0);
        recordGauge->setMaxValue(*display.range);
    }
    if (display.position)
        recordGauge->setProgress(*display.position);
    if (display.caption)
        recordLabel->setText(*display.caption);
    if (display.colour)
        setTextColour(recordLabel, *display.colour);
}

void MainWindow::finishRun()
{
    if (!loadWorker_->isBusy())
        return;  // already finished (the window closed while the run was stopping)
    // The run has returned, so this is the last record state it reported.
    paintRecordDisplay();
    const load::LoadResult result = loadWorker_->takeResult();
    const bool countdown = std::exchange(countdownRun_, false);
    runRows_.clear();

    // A till that could not be loaded is reported while the window still shows the run (the
    // till's label blinking, the refresh stopped, the buttons disabled), so nothing refreshes the
    // grid and the countdown starts no run behind the open box; closing it makes the window idle.
    const bool tillNotLoaded = result.outcome == load::LoadOutcome::TillNotLoaded;
    if (!tillNotLoaded)
        leaveRunningState();
    setTextColour(recordLabel, toQColor(result.recordLabelColour));
    if (result.tickOptionsAgain) {
        productsBox->setChecked(true);
        customersBox->setChecked(true);
        usersBox->setChecked(true);
    }
    if (!closing_) {
        showRunMessages(result.messages);
        reportHistoryWarning();
    }
    if (tillNotLoaded)
        leaveRunningState();
    // Automatic loads go on, also after a run that ended early.
    if (!closing_ && countdown)
        reloadCountdown();
    emit loadRunEnded();
}

void MainWindow::showRunMessages(const std::vector<load::Message>& messages)
{
    for (const load::Message& message : messages) {
        const QString text = QString::fromStdString(message.text);
        const QString caption = QString::fromStdString(message.caption);
        switch (message.kind) {
        case load::Message::Kind::Information:
            messages_.info(text, caption);
            break;
        case load::Message::Kind::Error:
            messages_.error(text, caption);
            break;
        case load::Message::Kind::Plain:
            messages_.plain(text, caption);
            break;
        case load::Message::Kind::ErrorReport:
            reportError(text);
            break;
        }
    }
}

// Closing the window: the run stops at its next statement boundary while the window goes on
// painting; its messages are not shown.
void MainWindow::waitForRunToStop()
{
    if (!loadWorker_ || !loadWorker_->isBusy())
        return;
    loadWorker_->requestStop();
    if (!loadWorker_->hasEnded()) {
        QEventLoop loop;
        connect(loadWorker_, &LoadWorker::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // The thread marks its end before it signals it, so a signal missed before the
        // connection was made shows here.
        if (!loadWorker_->hasEnded())
            loop.exec();
    }
    const bool wasClosing = std::exchange(closing_, true);
    finishRun();
    closing_ = wasClosing;
}

// As above, without painting: for the close handler called directly and for the destructor.
void MainWindow::stopRunAndWait()
{
    if (!loadWorker_ || !loadWorker_->isBusy())
        return;
    loadWorker_->requestStop();
    const bool wasClosing = std::exchange(closing_, true);
    finishRun();
    closing_ = wasClosing;
}

}  // namespace orv::app
