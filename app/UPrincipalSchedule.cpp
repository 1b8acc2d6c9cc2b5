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
#include "app/NumericEdit.h"
#include "app/RadioGroup.h"
#include "app/Schedule.h"
#include "app/SqlErrors.h"
#include "app/TerminalGrid.h"
#include "app/TextColour.h"
#include "app/UPrincipal.h"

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

void TfrmControlePDV::btnAtualizarClick() { refreshTerminalTable(false); }

void TfrmControlePDV::Timer1Timer()
{
    // Re-reading would throw away what the operator is typing, or has changed in the grid and
    // not yet written to PDV.
    if (isEditingRow() || qryCaixas->isDirty())
        return;
    if (refreshTerminalTable(true))
        Label2->setText(refreshTimeText(clock_()));
}

// A failure of the refresh is reported when it starts; while it lasts, Label2 says so and the
// timer's further attempts stay quiet, so reports do not pile up every five seconds. The
// operator's own click is always answered.
bool TfrmControlePDV::refreshTerminalTable(bool fromTimer)
{
    const QString error = rereadTerminalTable();
    if (error.isEmpty()) {
        refreshFailureReported_ = false;
        return true;
    }
    Label2->setText(refreshFailedText(clock_()));
    if (fromTimer && refreshFailureReported_)
        return false;
    refreshFailureReported_ = true;
    reportError(error);
    return false;
}

// Opens the terminal table if it is closed, else reads its rows again keeping the operator's
// place: the same row (by key) stays current and the grid keeps its scroll position, unless the
// row is gone. The error's text on failure.
QString TfrmControlePDV::rereadTerminalTable()
{
    if (DataSource1->state() == TerminalDataSource::State::Inactive || !UniConnection->isConnected())
        return openTerminalTable();

    // While the central server cannot be reached the grid keeps the rows it last read.
    {
        QSqlQuery probe(UniConnection->database());
        if (!probe.exec(QStringLiteral("DO 0")))
            return sqlErrorMessage(probe.lastError());
    }

    const QModelIndex current = DBGrid1->currentIndex();
    const QVariant key = current.isValid() ? rowKey(*qryCaixas, current.row()) : QVariant();
    const int vertical = DBGrid1->verticalScrollBar()->value();
    const int horizontal = DBGrid1->horizontalScrollBar()->value();

    if (!qryCaixas->select()) {
        const QString message = sqlErrorMessage(qryCaixas->lastError());
        qryCaixas->clear();
        DataSource1->setActive(false);
        return message;
    }
    while (qryCaixas->canFetchMore())
        qryCaixas->fetchMore();

    if (key.isValid()) {
        for (int row = 0; row < qryCaixas->rowCount(); ++row) {
            if (rowKey(*qryCaixas, row) == key) {
                DBGrid1->setCurrentIndex(DataSource1->index(row, current.column()));
                DBGrid1->verticalScrollBar()->setValue(vertical);
                DBGrid1->horizontalScrollBar()->setValue(horizontal);
                break;
            }
        }
    }
    return {};
}

void TfrmControlePDV::Timer2Timer()
{
    setTextColour(Label4, textColour(Label4).rgb() == kNavy.rgb() ? kRed : kNavy);
}

void TfrmControlePDV::Timer3Timer()
{
    --SegundosRestantes;
    Label7->setText(countdownText(SegundosRestantes));
    if (SegundosRestantes != 0)
        return;
    if (isRunning()) {
        // A run started by hand is in progress: it serves for this one, and the count starts over.
        reloadCountdown();
        return;
    }
    // The counter is set again when the run has ended and its messages are closed.
    startAllTerminals(RunOrigin::Countdown);
}

void TfrmControlePDV::RadioGroup1Click()
{
    if (RadioGroup1->itemIndex() == 0) {
        reloadCountdown();
        Timer3->start();
    } else if (RadioGroup1->itemIndex() == 1) {
        Timer3->stop();
    }
}

void TfrmControlePDV::reloadCountdown() { SegundosRestantes = countdownSeconds(edtMinutos->value()); }

}  // namespace orv::app
