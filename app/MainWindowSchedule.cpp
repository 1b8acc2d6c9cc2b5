// The window's refresh and schedule: the five-second refresh of the terminal table, the blink of
// the terminal label and the countdown that starts the automatic loads.
#include <QLabel>
#include <QTimer>

#include "app/CentralConnection.h"
#include "app/MainWindow.h"
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/TerminalGrid.h"
#include "app/TerminalTable.h"
#include "app/TextColour.h"

namespace orv::app {

void MainWindow::onRefreshClicked() { requestRead(ReadPurpose::Click); }

// The read goes to the central session's thread, so a silent server never holds the window; while
// one is on its way the ticks add none.
void MainWindow::onRefreshTick()
{
    // Re-reading would throw away what the operator is typing, or has changed in the grid and
    // not yet written to PDV.
    if (isEditingRow() || terminalTable->isDirty() || applying_ || !reads_.isEmpty())
        return;
    requestRead(ReadPurpose::Tick);
}

// A failure of the refresh is reported when it starts; while it lasts, lastRefreshLabel says so,
// the grid keeps the rows it last read and the timer's further attempts stay quiet, so reports do
// not pile up every five seconds. The operator's own click is always answered. The first good
// read ends the outage.
void MainWindow::onRefreshRead(const TerminalRead& read, bool fromTimer)
{
    if (read.error.isEmpty()) {
        refreshFailureReported_ = false;
        if (showRowsKeepingPlace(read) && fromTimer)
            lastRefreshLabel->setText(refreshTimeText(clock_()));
        return;
    }
    lastRefreshLabel->setText(refreshFailedText(clock_()));
    if (fromTimer && refreshFailureReported_)
        return;
    refreshFailureReported_ = true;
    reportError(read.error);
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
