// The window's terminal grid: opening PDV behind it, what a load run walks, the keys that insert,
// delete and apply rows, and the columns' layout.
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

#include <algorithm>
#include <array>

#include "app/CentralConnection.h"
#include "app/GlossyButton.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/TerminalGrid.h"
#include "app/TerminalTable.h"

namespace orv::app {

namespace {

const QString kTableClosed = QStringLiteral("Não é possível executar esta operação com a tabela de caixas fechada");
const QString kDeleteQuestion = QStringLiteral("Excluir registro?");

// The grid's columns, in order, with the widths that are fixed (0: derived from the field).
struct GridColumn {
    const char* name;
    int width;
};
constexpr std::array<GridColumn, 10> kGridColumns{{
    {"IP", 76},
    {"Status", 0},
    {"Numero", 0},
    {"Computador", 140},
    {"Usuario", 94},
    {"DtCarga", 0},
    {"HrCarga", 0},
    {"VlVenda", 0},
    {"QtProdutos", 0},
    {"QtCupons", 0},
}};

// What identifies a terminal row across re-reads: its primary key, or its address when the
// table has none.
QVariant rowKey(const TerminalTable& table, int row)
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

bool MainWindow::isEditingRow() const { return terminalSource->isEditing(); }

bool MainWindow::isWaitingForCentral() const { return central_->isBusy(); }

QList<MainWindow::TerminalRow> MainWindow::terminalRows() const
{
    QList<TerminalRow> rows;
    if (terminalSource->state() == TerminalDataSource::State::Inactive)
        return rows;
    const int ip = terminalSource->columnNamed(QStringLiteral("ip"));
    const int computador = terminalSource->columnNamed(QStringLiteral("computador"));
    for (int row = 0; row < terminalSource->rowCount(); ++row) {
        if (row == terminalSource->newRow())
            continue;
        rows.push_back({row, ip < 0 ? QString() : terminalTable->index(row, ip).data().toString(),
                        computador < 0 ? QString() : terminalTable->index(row, computador).data().toString()});
    }
    return rows;
}

void MainWindow::selectTerminalRow(int row)
{
    const int column = std::max(terminalGrid->currentIndex().column(), terminalGrid->horizontalHeader()->logicalIndex(0));
    terminalGrid->setCurrentIndex(terminalSource->index(row, column));
}

// Reads go out one at a time; a purpose already waiting at the end of the line is not sent twice.
void MainWindow::requestRead(ReadPurpose purpose)
{
    if (reads_.size() > 1 && reads_.back() == purpose)
        return;
    reads_.push_back(purpose);
    if (reads_.size() == 1)
        central_->readTerminals(localIpLabel->text());
}

void MainWindow::onTerminalsRead(const TerminalRead& read)
{
    if (staleReads_ > 0) {
        --staleReads_;
        return;
    }
    if (reads_.isEmpty())
        return;
    const ReadPurpose purpose = reads_.takeFirst();
    if (!reads_.isEmpty())
        central_->readTerminals(localIpLabel->text());
    switch (purpose) {
    case ReadPurpose::Open:
        showOpenedTable(read);
        break;
    case ReadPurpose::Tick:
        onRefreshRead(read, true);
        break;
    case ReadPurpose::Click:
        onRefreshRead(read, false);
        break;
    case ReadPurpose::RunStart:
        onRunStartRead(read);
        break;
    case ReadPurpose::AfterApply:
        showRowsKeepingPlace(read);
        break;
    }
    emit terminalTableRead(read.error.isEmpty());
}

// The table opened at show time. When it cannot be read the grid stays empty and the error is
// reported; the refresh ticks that follow do not report the same failure again.
void MainWindow::showOpenedTable(const TerminalRead& read)
{
    if (!read.error.isEmpty()) {
        terminalTable->clear();
        terminalSource->setActive(false);
        refreshFailureReported_ = true;
        reportError(read.error);
        return;
    }
    textLengths_ = read.textLengths;
    terminalTable->setContent(read);
    terminalSource->setActive(true);
    onTerminalTableOpened();
}

// Rows read again, keeping the operator's place: the same row (by key) stays current and the grid
// keeps its scroll position, unless the row is gone. Rows the operator is editing, or has changed
// and not yet written, are never replaced; false then, and on a failed read, whose grid keeps the
// rows it last read.
bool MainWindow::showRowsKeepingPlace(const TerminalRead& read)
{
    if (!read.error.isEmpty())
        return false;
    if (terminalSource->state() == TerminalDataSource::State::Inactive) {
        showOpenedTable(read);
        return true;
    }
    if (isEditingRow() || terminalTable->isDirty() || applying_)
        return false;

    const QModelIndex current = terminalGrid->currentIndex();
    const QVariant key = current.isValid() ? rowKey(*terminalTable, current.row()) : QVariant();
    const int vertical = terminalGrid->verticalScrollBar()->value();
    const int horizontal = terminalGrid->horizontalScrollBar()->value();
    textLengths_ = read.textLengths;
    terminalTable->setContent(read);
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
    return true;
}

void MainWindow::onTerminalTableOpened() { formatNumberColumns(); }

void MainWindow::formatNumberColumns()
{
    if (terminalSource->state() != TerminalDataSource::State::Inactive)
        terminalSource->formatNumberFields();
}

void MainWindow::updateButtons()
{
    const bool enabled = !running_ && !terminalSource->isEditing();
    refreshButton->setEnabled(enabled);
    sendAllButton->setEnabled(enabled);
}

void MainWindow::onGridKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Insert) {
        insertRowInGrid();
        event->accept();
    } else if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        deleteCurrentRow();
        event->accept();
    } else if (event->key() == Qt::Key_Escape && terminalSource->isEditing()) {
        terminalSource->cancel();
        event->accept();
    }
}

void MainWindow::onGridKeyPress(QChar key)
{
    if (key.unicode() == 13)
        applyPendingChanges();
}

void MainWindow::onGridExit() { applyPendingChanges(); }

void MainWindow::insertRowInGrid()
{
    if (terminalSource->state() == TerminalDataSource::State::Inactive)
        return;
    terminalGrid->commitOpenEditor();
    const QModelIndex current = terminalGrid->currentIndex();
    const int row = terminalSource->insertRow(current.isValid() ? current.row() : 0);
    if (row < 0)
        return;
    const int column = current.isValid() ? current.column() : terminalGrid->horizontalHeader()->logicalIndex(0);
    terminalGrid->setCurrentIndex(terminalSource->index(row, std::max(column, 0)));
}

void MainWindow::deleteCurrentRow()
{
    const QModelIndex current = terminalGrid->currentIndex();
    if (terminalSource->state() == TerminalDataSource::State::Inactive || !current.isValid())
        return;
    terminalGrid->commitOpenEditor();
    if (!messages_.confirm(kDeleteQuestion))
        return;
    if (terminalSource->state() == TerminalDataSource::State::Insert) {
        terminalSource->cancel();
        return;
    }
    terminalSource->post();
    // The deletion waits in the cache like every other change; the row leaves the grid now, and
    // the grid's current row moves to the row that took its place.
    const int row = current.row();
    if (terminalTable->removeRow(row) && terminalSource->rowCount() > 0)
        terminalGrid->setCurrentIndex(
            terminalSource->index(std::min(row, terminalSource->rowCount() - 1), current.column()));
}

bool MainWindow::applyPendingChanges()
{
    terminalGrid->commitOpenEditor();
    terminalSource->post();
    if (terminalSource->state() == TerminalDataSource::State::Inactive) {
        reportError(kTableClosed);
        return false;
    }
    if (applying_ || !terminalTable->isDirty())
        return true;
    applying_ = true;
    terminalTable->setReadOnly(true);
    central_->apply(terminalTable->pendingChanges());
    return true;
}

void MainWindow::onChangesApplied(const QString& error)
{
    applying_ = false;
    terminalTable->setReadOnly(false);
    // The grid then shows PDV as the server has it; after a refusal the cache no longer matches
    // what the operator meant, so it is thrown away.
    if (error.isEmpty())
        terminalTable->acceptChanges();
    else
        terminalTable->revertAll();
    requestRead(ReadPurpose::AfterApply);
    if (!error.isEmpty())
        reportError(error);
    emit changesApplied(error.isEmpty());
}

void MainWindow::layoutColumns()
{
    layingOutColumns_ = true;
    QHeaderView* header = terminalGrid->horizontalHeader();
    const QSqlRecord record = terminalTable->record();
    for (int c = 0; c < record.count(); ++c)
        terminalGrid->setColumnHidden(c, true);
    int visual = 0;
    for (const GridColumn& column : kGridColumns) {
        const int logical = terminalSource->columnNamed(QString::fromLatin1(column.name));
        if (logical < 0)
            continue;
        terminalGrid->setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
        const QString key = QString::fromLatin1(column.name).toLower();
        if (!columnWidths_.contains(key))
            columnWidths_.insert(key, column.width > 0 ? column.width : defaultColumnWidth(logical));
        terminalGrid->setColumnWidth(logical, columnWidths_.value(key));
    }
    layingOutColumns_ = false;
}

// What the grid derives from a field: room for its display width in digits, and for its title.
int MainWindow::defaultColumnWidth(int column) const
{
    const QSqlField field = terminalTable->record().field(column);
    const QLocale locale;
    int characters = 10;
    switch (field.metaType().id()) {
    case QMetaType::QString:
        characters = textLengths_.value(field.name().toLower(), field.length() > 0 ? field.length() : 20);
        break;
    case QMetaType::QDate:
        characters = std::max<int>(10, locale.toString(QDate(2000, 12, 31), QLocale::ShortFormat).size());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        characters = 11;
        break;
    default:
        break;
    }
    const QFontMetrics metrics(font());
    const int forData = characters * metrics.horizontalAdvance(QLatin1Char('0')) + 4;
    const int forTitle = metrics.horizontalAdvance(field.name()) + 8;
    return std::max(forData, forTitle);
}

}  // namespace orv::app
