// The window's side of the load runs: what starts them, what the window shows while the worker
// thread runs them, and how it comes back to idle and shows the run's messages.
#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QSqlTableModel>
#include <QTimer>

#include <utility>

#include "app/Gauge.h"
#include "app/GlossyButton.h"
#include "app/LoadWorker.h"
#include "app/Messages.h"
#include "app/TerminalGrid.h"
#include "app/TextColour.h"
#include "app/UPrincipal.h"

namespace orv::app {

namespace {

db::ConnectionParams centralParams(const CentralSettings& settings)
{
    return {"Server=" + settings.host.toStdString(), "Port=" + std::to_string(settings.port),
            "Database=" + settings.database.toStdString(), "User_Name=" + settings.user.toStdString(),
            "Password=" + settings.password.toStdString()};
}

load::TerminalRow toLoadRow(const TfrmControlePDV::TerminalRow& row)
{
    return {row.ip.toStdString(), row.computador.toStdString()};
}

}  // namespace

void TfrmControlePDV::connectLoadRuns()
{
    loadOptions_ = std::make_unique<SharedLoadOptions>();
    // The run reads the boxes for every till from its own thread; it reads this copy.
    auto keepOptions = [this] {
        loadOptions_->store({CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox4->isChecked(),
                             CheckBox1->isChecked()});
    };
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        connect(box, &QCheckBox::toggled, this, keepOptions);
    keepOptions();

    connect(btnEnvio, &QPushButton::clicked, this, &TfrmControlePDV::btnEnvioClick);
    connect(AtualizaresseCaixa1, &QAction::triggered, this, &TfrmControlePDV::AtualizaresseCaixa1Click);

    // Progress that arrives after a run was cut short (the window closing) is dropped.
    loadWorker_ = new LoadWorker(this);
    connect(loadWorker_, &LoadWorker::terminalRange, this, [this](int count) {
        if (!running_)
            return;
        Gauge2->setMinValue(0);
        Gauge2->setMaxValue(count);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::terminalStarted, this, [this](int index, const QString& label) {
        if (!running_)
            return;
        selectRunRow(index);
        Label4->setText(label);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::terminalProgress, this, [this](int position) {
        if (running_)
            Gauge2->setProgress(position);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::countShown, this, [this](qint64 rows) {
        if (running_)
            qryListaAfterOpen(rows);
    }, Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::recordDisplayChanged, this, &TfrmControlePDV::paintRecordDisplay,
            Qt::QueuedConnection);
    connect(loadWorker_, &LoadWorker::finished, this, &TfrmControlePDV::finishRun, Qt::QueuedConnection);
}

void TfrmControlePDV::btnEnvioClick() { startAllTerminals(RunOrigin::Operator); }

void TfrmControlePDV::AtualizaresseCaixa1Click()
{
    if (running_)
        return;  // one run at a time: the request is ignored
    TerminalRow row;
    const QModelIndex current = DBGrid1->currentIndex();
    const int ip = DataSource1->columnNamed(QStringLiteral("ip"));
    const int computador = DataSource1->columnNamed(QStringLiteral("computador"));
    if (current.isValid() && ip >= 0) {
        row.row = current.row();
        row.ip = qryCaixas->index(current.row(), ip).data().toString();
        if (computador >= 0)
            row.computador = qryCaixas->index(current.row(), computador).data().toString();
    }
    enterRunningState();
    countdownRun_ = false;
    runRows_.clear();
    startLoad(row);
}

void TfrmControlePDV::startAllTerminals(RunOrigin origin)
{
    if (running_)
        return;  // one run at a time: the request is ignored
    enterRunningState();

    // The run sees the terminal table as it is now, unless the operator has changes in it that
    // are not yet written: re-reading would throw them away.
    QString error;
    if (DataSource1->state() == TerminalDataSource::State::Inactive || (!isEditingRow() && !qryCaixas->isDirty()))
        error = rereadTerminalTable();
    if (!error.isEmpty()) {
        leaveRunningState();
        reportError(error);
        if (origin == RunOrigin::Countdown)
            reloadCountdown();
        emit loadRunEnded();
        return;
    }

    runRows_ = terminalRows();
    Gauge2->setMinValue(0);
    Gauge2->setMaxValue(static_cast<int>(runRows_.size()));
    countdownRun_ = origin == RunOrigin::Countdown;
    startLoad(std::nullopt);
}

void TfrmControlePDV::startLoad(std::optional<TerminalRow> single)
{
    load::LoadRequest request;
    for (const TerminalRow& row : runRows_)
        request.terminals.push_back(toLoadRow(row));
    request.options = loadOptions_->load();
    request.readOptions = [options = loadOptions_.get()] { return options->load(); };
    request.central = centralParams(centralSettings());
    request.tillPassword = options_.passwords.primary.toStdString();
    request.recordLabelColour = toColour(textColour(Label5));
    request.tillStatementHook = tillStatementHook_;
    loadWorker_->start(std::move(request), single ? std::optional(toLoadRow(*single)) : std::nullopt);
}

void TfrmControlePDV::enterRunningState()
{
    Timer2->start();
    Timer1->stop();
    setRunning(true);
}

void TfrmControlePDV::leaveRunningState()
{
    Timer2->stop();
    Timer1->start();
    setRunning(false);
    Label4->clear();
    Label5->clear();
}

// The grid's current row follows the run. The run walks its own copy of the rows, so the row
// is looked up again in case the operator inserted or deleted rows meanwhile.
void TfrmControlePDV::selectRunRow(int index)
{
    if (index < 0 || index >= runRows_.size())
        return;
    const TerminalRow& wanted = runRows_.at(index);
    const int ip = DataSource1->columnNamed(QStringLiteral("ip"));
    if (ip < 0)
        return;
    auto holdsWanted = [&](int row) {
        return row >= 0 && row < DataSource1->rowCount() && !DBGrid1->isRowHidden(row) &&
               qryCaixas->index(row, ip).data().toString() == wanted.ip;
    };
    if (holdsWanted(wanted.row)) {
        selectTerminalRow(wanted.row);
        return;
    }
    for (int row = 0; row < DataSource1->rowCount(); ++row) {
        if (holdsWanted(row)) {
            selectTerminalRow(row);
            return;
        }
    }
}

void TfrmControlePDV::paintRecordDisplay()
{
    if (!running_)
        return;
    const RecordDisplay display = loadWorker_->takeRecordDisplay();
    if (display.range) {
        Gauge1->setMinValue(0);
        Gauge1->setMaxValue(*display.range);
    }
    if (display.position)
        Gauge1->setProgress(*display.position);
    if (display.caption)
        Label5->setText(*display.caption);
    if (display.colour)
        setTextColour(Label5, *display.colour);
}

void TfrmControlePDV::finishRun()
{
    if (!loadWorker_->isBusy())
        return;  // already finished (the window closed while the run was stopping)
    // The run has returned, so this is the last record state it reported.
    paintRecordDisplay();
    const load::LoadResult result = loadWorker_->takeResult();
    const bool countdown = std::exchange(countdownRun_, false);
    runRows_.clear();

    leaveRunningState();
    setTextColour(Label5, toQColor(result.recordLabelColour));
    if (result.tickOptionsAgain) {
        CheckBox2->setChecked(true);
        CheckBox3->setChecked(true);
        CheckBox4->setChecked(true);
    }

    if (!closing_) {
        for (const load::Message& message : result.messages) {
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
        // Automatic loads go on, also after a run that ended early.
        if (countdown)
            reloadCountdown();
    }
    emit loadRunEnded();
}

// Closing the window: the run stops at its next statement boundary while the window goes on
// painting; its messages are not shown.
void TfrmControlePDV::waitForRunToStop()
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
void TfrmControlePDV::stopRunAndWait()
{
    if (!loadWorker_ || !loadWorker_->isBusy())
        return;
    loadWorker_->requestStop();
    const bool wasClosing = std::exchange(closing_, true);
    finishRun();
    closing_ = wasClosing;
}

}  // namespace orv::app
