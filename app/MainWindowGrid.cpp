// The window's terminal grid: opening PDV behind it, what a load run walks, the keys that insert,
// delete and apply rows, and the columns' layout.
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <algorithm>
#include <array>

#include "app/CentralConnection.h"
#include "app/GlossyButton.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/SqlErrors.h"
#include "app/TerminalGrid.h"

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

}  // namespace

bool MainWindow::isEditingRow() const { return terminalSource->isEditing(); }

QList<MainWindow::TerminalRow> MainWindow::terminalRows() const
{
    QList<TerminalRow> rows;
    if (terminalSource->state() == TerminalDataSource::State::Inactive)
        return rows;
    const int ip = terminalSource->columnNamed(QStringLiteral("ip"));
    const int computador = terminalSource->columnNamed(QStringLiteral("computador"));
    for (int row = 0; row < terminalSource->rowCount(); ++row) {
        if (terminalGrid->isRowHidden(row) || row == terminalSource->newRow())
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

// Opens the terminal table with the filter on the local address; the error's text on failure.
QString MainWindow::openTerminalTable()
{
    terminalSource->setActive(false);
    terminalTable->clear();
    if (!connectCentral())
        return central_->lastError();
    if (textLengths_.isEmpty())
        loadTextLengths();
    terminalTable->setTable(QStringLiteral("PDV"));
    // The local address goes into the statement escaped by the driver, never as raw text.
    QSqlField ip(QStringLiteral("ip"), QMetaType(QMetaType::QString));
    ip.setValue(localIpLabel->text().isNull() ? QStringLiteral("") : localIpLabel->text());
    terminalTable->setFilter(QStringLiteral("ip<>") + central_->database().driver()->formatValue(ip));
    if (!terminalTable->select()) {
        const QString message = sqlErrorMessage(terminalTable->lastError());
        terminalTable->clear();
        return message;
    }
    terminalSource->setActive(true);
    onTerminalTableOpened();
    return {};
}

// The driver reports a text column's length in bytes; the grid sizes it by characters.
void MainWindow::loadTextLengths()
{
    QSqlQuery query(central_->database());
    query.prepare(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
    query.addBindValue(QStringLiteral("PDV"));
    if (!query.exec())
        return;  // the widths then come from the byte lengths, a little wide
    while (query.next()) {
        if (!query.value(1).isNull())
            textLengths_.insert(query.value(0).toString().toLower(), query.value(1).toInt());
    }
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
    // The deletion waits in the cache like every other change; the row leaves the grid now.
    if (terminalTable->removeRow(current.row())) {
        terminalGrid->setRowHidden(current.row(), true);
        for (int row = current.row() + 1; row < terminalSource->rowCount(); ++row) {
            if (!terminalGrid->isRowHidden(row)) {
                terminalGrid->setCurrentIndex(terminalSource->index(row, current.column()));
                return;
            }
        }
        for (int row = current.row() - 1; row >= 0; --row) {
            if (!terminalGrid->isRowHidden(row)) {
                terminalGrid->setCurrentIndex(terminalSource->index(row, current.column()));
                return;
            }
        }
    }
}

bool MainWindow::applyPendingChanges()
{
    terminalGrid->commitOpenEditor();
    terminalSource->post();
    if (terminalSource->state() == TerminalDataSource::State::Inactive) {
        reportError(kTableClosed);
        return false;
    }
    if (!terminalTable->isDirty())
        return true;

    QSqlDatabase db = central_->database();
    const bool inTransaction = db.transaction();
    if (terminalTable->submitAll()) {
        if (inTransaction)
            db.commit();
        return true;
    }
    const QString message = sqlErrorMessage(terminalTable->lastError());
    if (inTransaction)
        db.rollback();
    // The cache no longer matches what was written; show PDV as the server has it.
    terminalTable->revertAll();
    if (terminalTable->select())
        formatNumberColumns();
    else
        terminalSource->setActive(false);
    reportError(message);
    return false;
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
