// The window's refresh and schedule: the five-second refresh of the terminal table, the blink of
// the terminal label and the countdown that starts the automatic loads.
#include <QLabel>
#include <QScrollBar>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTimer>

#include "app/CentralConnection.h"
#include "app/MainWindow.h"
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/SqlErrors.h"
#include "app/TerminalGrid.h"
#include "app/TextColour.h"

namespace orv::app {

namespace {

// What identifies a terminal row across re-reads: its primary key, or its address when the
// table has none.
QVariant rowKey(const QSqlTableModel& table, int row)
{
    const QSqlRecord record = table.record(row);
    const QSqlIndex primaryKey = table.primaryKey();
    QVariantList key;
    if (primaryKey.isEmpty()) {
        key << record.value(QStringLiteral("ip"));
    } else {
        for (int i = 0; i < primaryKey.count(); ++i)
            key << record.value(primaryKey.fieldName(i));
    }
    return key;
}

}  // namespace

void MainWindow::onRefreshClicked() { refreshTerminalTable(false); }

void MainWindow::onRefreshTick()
{
    // Re-reading would throw away what the operator is typing, or has changed in the grid and
    // not yet written to PDV.
    if (isEditingRow() || terminalTable->isDirty())
        return;
    if (refreshTerminalTable(true))
        lastRefreshLabel->setText(refreshTimeText(clock_()));
}

// A failure of the refresh is reported when it starts; while it lasts, lastRefreshLabel says so and the
// timer's further attempts stay quiet, so reports do not pile up every five seconds. The
// operator's own click is always answered.
bool MainWindow::refreshTerminalTable(bool fromTimer)
{
    const QString error = rereadTerminalTable();
    if (error.isEmpty()) {
        refreshFailureReported_ = false;
        return true;
    }
    lastRefreshLabel->setText(refreshFailedText(clock_()));
    if (fromTimer && refreshFailureReported_)
        return false;
    refreshFailureReported_ = true;
    reportError(error);
    return false;
}

// Opens the terminal table if it is closed, else reads its rows again keeping the operator's
// place: the same row (by key) stays current and the grid keeps its scroll position, unless the
// row is gone. The error's text on failure.
QString MainWindow::rereadTerminalTable()
{
    if (terminalSource->state() == TerminalDataSource::State::Inactive || !central_->isConnected())
        return openTerminalTable();

    // While the central server cannot be reached the grid keeps the rows it last read.
    {
        QSqlQuery probe(central_->database());
        if (!probe.exec(QStringLiteral("DO 0")))
            return sqlErrorMessage(probe.lastError());
    }

    const QModelIndex current = terminalGrid->currentIndex();
    const QVariant key = current.isValid() ? rowKey(*terminalTable, current.row()) : QVariant();
    const int vertical = terminalGrid->verticalScrollBar()->value();
    const int horizontal = terminalGrid->horizontalScrollBar()->value();

    if (!terminalTable->select()) {
        const QString message = sqlErrorMessage(terminalTable->lastError());
        terminalTable->clear();
        terminalSource->setActive(false);
        return message;
    }
    while (terminalTable->canFetchMore())
        terminalTable->fetchMore();

    if (key.isValid()) {
        for (int row = 0; row < terminalTable->rowCount(); ++row) {
            if (rowKey(*terminalTable, row) == key) {
                terminalGrid->setCurrentIndex(terminalSource->index(row, current.column()));
                terminalGrid->verticalScrollBar()->setValue(vertical);
                terminalGrid->horizontalScrollBar()->setValue(horizontal);
                break;
            }
        }
    }
    return {};
}

void MainWindow::onBlinkTick()
{
    setTextColour(terminalLabel, textColour(terminalLabel).rgb() == kNavy.rgb() ? kRed : kNavy);
}

void MainWindow::onCountdownTick()
{
    --secondsLeft;
    countdownLabel->setText(countdownText(secondsLeft));
    if (secondsLeft != 0)
        return;
    if (isRunning()) {
        // A run started by hand is in progress: it serves for this one, and the count starts over.
        reloadCountdown();
        return;
    }
    // The counter is set again when the run has ended and its messages are closed.
    startAllTerminals(RunOrigin::Countdown);
}

void MainWindow::onCountdownSwitched()
{
    if (countdownSwitch->itemIndex() == 0) {
        reloadCountdown();
        countdownTimer->start();
    } else if (countdownSwitch->itemIndex() == 1) {
        countdownTimer->stop();
    }
}

void MainWindow::reloadCountdown() { secondsLeft = countdownSeconds(minutesEdit->value()); }

}  // namespace orv::app
