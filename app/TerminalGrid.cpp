/*
 * Drives the terminal grid. TerminalDataSource is an identity proxy over TerminalTable that adds
 * status colours, two-decimal and time display, alignment, and a Browse/Edit/Insert state shown as
 * markers in the vertical header. TerminalCellDelegate draws and edits the cells and reports the
 * first change typed into an editor, along with keys pressed in it. TerminalGridView sends keys
 * from itself and from the editor through keyDown first, and signals when the focus leaves it. The
 * adjusting_ flag keeps the proxy's own changes to the table from resetting its state, and
 * loading_ keeps an editor's initial fill from counting as typing.
 */
#include "app/TerminalGrid.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QSqlField>
#include <QSqlRecord>
#include "app/TerminalTable.h"
#include <QTimeEdit>

#include "app/Tooltips.h"

namespace orv::app {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Leading and trailing blanks and control characters, i.e. every code up to the blank's.
QString trimBlanksAndControls(const QString& text)
{
    // Every code unit at or below the blank counts, so tabs, line ends and NULs are cut too; an
    // all-blank text becomes empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// Only these integer and floating types count; a column of any other type, text included, stays
// left-aligned.
bool isNumeric(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<RowColours> statusColours(const QString& status)
{
    // "\tVENDA\r\n" gets navy, but " CAIXA LIVRE" gets no colours because it is compared
    // untrimmed.
    const QString trimmed = trimBlanksAndControls(status);
    if (trimmed == u"OFF-LINE")
        return RowColours{kBlack, kWhite};
    if (trimmed == u"VENDA")
        return RowColours{kNavy, kWhite};
    if (status == u"CAIXA LIVRE")
        return RowColours{kGreen, kWhite};
    if (status == u"FORA DE ALCANCE")
        return RowColours{kGreen, kRed};
    return std::nullopt;
}

// --- TerminalDataSource ---

TerminalDataSource::TerminalDataSource(TerminalTable* table, QObject* parent)
    : QIdentityProxyModel(parent), table_(table)
{
    // Connected before the proxy's own forwarding, so the columns are known when the grid
    // learns of the reset.
    connect(table, &QAbstractItemModel::modelReset, this, &TerminalDataSource::readColumns);
    setSourceModel(table);
    // Rows read again: whatever was being edited or inserted is gone.
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        // Resets caused while the proxy itself is changing the table must not wipe the row it
        // tracks.
        if (adjusting_)
            return;
        newRow_ = -1;
        editRow_ = -1;
        // A reset while the table is closed leaves the source Inactive.
        if (state_ != State::Inactive)
            setState(State::Browse);
        emit dataChange();
    });
}

// What every cell needs to know of the columns, read once per (re)opening of the table.
void TerminalDataSource::readColumns()
{
    // -1 when no column is named Status in any case; that turns off both the colours and the
    // status tooltip.
    statusColumn_ = columnNamed(QStringLiteral("Status"));
    numericColumns_.clear();
    const QSqlRecord record = table_->record();
    for (int i = 0; i < record.count(); ++i) {
        if (isNumeric(record.field(i).metaType()))
            numericColumns_.insert(i);
    }
}

void TerminalDataSource::setActive(bool active)
{
    readColumns();
    newRow_ = -1;
    editRow_ = -1;
    setState(active ? State::Browse : State::Inactive);
    emit dataChange();
}

void TerminalDataSource::setState(State state)
{
    // An unchanged state causes no header repaint.
    if (state_ == state)
        return;
    state_ = state;
    // Every vertical header section may show a new marker, so all of them are repainted; max keeps
    // the range at 0..0 on an empty table.
    emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
}

void TerminalDataSource::currentRowChanged(int current, int previous)
{
    // Current-row moves caused by the proxy's own insert or revert are ignored.
    if (adjusting_)
        return;
    // Only leaving the tracked row posts it; a move that keeps the same row, such as to another
    // column, keeps the edit open.
    if (state_ == State::Insert && previous == newRow_ && current != newRow_)
        post();
    else if (state_ == State::Edit && previous == editRow_ && current != editRow_)
        post();
    emit dataChange();
}

int TerminalDataSource::insertRow(int row)
{
    if (state_ == State::Inactive)
        return -1;
    // Pressing insert again without typing keeps the single blank row instead of adding a second
    // one.
    if (state_ == State::Insert && !newRowTouched_)
        return newRow_;
    // Ends any edit, or any new row that was typed into, before the next row starts.
    post();
    // A row past the end appends: row 9 on a 5-row table becomes 5.
    row = std::clamp(row, 0, rowCount());
    adjusting_ = true;
    const bool inserted = table_->insertRow(row);
    adjusting_ = false;
    // The table refuses when it has no columns or is read-only; the state is then left unchanged.
    if (!inserted)
        return -1;
    newRow_ = row;
    newRowTouched_ = false;
    setState(State::Insert);
    emit dataChange();
    return row;
}

void TerminalDataSource::markModified(int row)
{
    // Only the first change made while browsing records editRow_; later changes while in Edit
    // leave it at that row.
    if (state_ == State::Browse) {
        editRow_ = row;
        setState(State::Edit);
    } else if (state_ == State::Insert && row == newRow_) {
        // A touched new row survives post; an untouched one is removed.
        newRowTouched_ = true;
    }
    emit dataChange();
}

void TerminalDataSource::post()
{
    if (state_ == State::Insert && !newRowTouched_)
        dropNewRow();
    newRow_ = -1;
    editRow_ = -1;
    if (state_ != State::Inactive)
        setState(State::Browse);
    emit dataChange();
}

void TerminalDataSource::cancel()
{
    // An inserted row is removed, while an edited row gets its read values back from the table;
    // post then clears the tracking.
    if (state_ == State::Insert) {
        dropNewRow();
    } else if (state_ == State::Edit) {
        adjusting_ = true;
        table_->revertRow(editRow_);
        adjusting_ = false;
    }
    post();
}

void TerminalDataSource::dropNewRow()
{
    // Nothing to drop when no row is being inserted.
    if (newRow_ < 0)
        return;
    adjusting_ = true;
    table_->revertRow(newRow_);
    adjusting_ = false;
    newRow_ = -1;
}

void TerminalDataSource::formatNumberFields()
{
    twoDecimalColumns_.clear();
    const QSqlRecord record = table_->record();
    for (int i = 0; i < record.count(); ++i) {
        const int type = record.field(i).metaType().id();
        // Only Double and Float columns get two decimals; integer columns show as they are.
        if (type == QMetaType::Double || type == QMetaType::Float)
            twoDecimalColumns_.insert(i);
    }
    // The check skips the signal on an empty table, where index(−1, …) would be invalid.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

int TerminalDataSource::columnNamed(const QString& name) const
{
    const QSqlRecord record = table_->record();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TerminalDataSource::formatTwoDecimals(double value, const QLocale& locale)
{
    return locale.toString(value, 'f', 2);
}

QVariant TerminalDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (statusColumn_ < 0)
            return {};
        // The status is read from the row's Status cell whatever column is asked, so the whole row
        // takes its colours.
        const QVariant status = sourceModel()->index(index.row(), statusColumn_).data(Qt::DisplayRole);
        // A null status counts as empty text and gets no colours.
        const auto colours = statusColours(status.isNull() ? QString() : status.toString());
        if (!colours)
            return {};
        return role == Qt::BackgroundRole ? colours->background : colours->text;
    }
    case Qt::DisplayRole: {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (value.isNull())
            return {};
        // Columns are formatted only after formatNumberFields has filled twoDecimalColumns_;
        // before that, numbers show as the table gives them.
        if (twoDecimalColumns_.contains(index.column()))
            return formatTwoDecimals(value.toDouble());
        // Times show with seconds on a 24-hour clock, the same format the time editor uses.
        if (value.metaType().id() == QMetaType::QTime)
            return value.toTime().toString(QStringLiteral("HH:mm:ss"));
        return value;
    }
    case Qt::ToolTipRole:
        // Only Status cells carry a tooltip, explaining their own status.
        if (index.column() != statusColumn_)
            return {};
        return statusTooltip(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
    case Qt::TextAlignmentRole:
        if (numericColumns_.contains(index.column()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

bool TerminalDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The row is marked modified only when the table took the value, so a read-only table never
    // enters Edit.
    if (!QIdentityProxyModel::setData(index, value, role))
        return false;
    if (role == Qt::EditRole)
        markModified(index.row());
    return true;
}

QVariant TerminalDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The vertical header shows no row numbers, only "*" for the new row and "I" for the
        // edited one.
        if (role != Qt::DisplayRole)
            return {};
        if (section == newRow_)
            return QStringLiteral("*");
        if (section == editRow_)
            return QStringLiteral("I");
        return QString();
    }
    // The Status column's header tooltip gives the legend of all statuses.
    if (role == Qt::ToolTipRole && section == statusColumn_)
        return statusLegend();
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// --- TerminalCellDelegate ---

TerminalCellDelegate::TerminalCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TerminalCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto* source = qobject_cast<const TerminalDataSource*>(index.model());
    // Only spin boxes on two-decimal columns get two decimals and group separators, to match what
    // the cell shows.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor);
        spin && source && source->isNumberFormatted(index.column())) {
        // The editor starts from the text the cell shows.
        spin->setDecimals(2);
        spin->setGroupSeparatorShown(true);
    }
    if (auto* time = qobject_cast<QTimeEdit*>(editor))
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The editor and its cell are remembered so that commit, close and editStarted know which ones
    // are meant.
    editor_ = editor;
    editorIndex_ = index;
    return editor;
}

void TerminalCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The editor's change signal may fire while it is being filled; loading_ keeps that fill from
    // being reported as typing.
    loading_ = true;
    QStyledItemDelegate::setEditorData(editor, index);
    loading_ = false;
    // The property marks an editor that is already connected, so a second fill does not connect it
    // twice and report each change twice.
    if (editor->property("orvanteWatched").toBool())
        return;
    editor->setProperty("orvanteWatched", true);
    // Whatever the editor's kind, a change of its user property is the operator's typing.
    const QMetaProperty user = editor->metaObject()->userProperty();
    // An editor whose user property has no notify signal never reports editStarted.
    if (user.hasNotifySignal()) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("editorValueChanged()"));
        connect(editor, user.notifySignal(), this, slot);
    }
}

void TerminalCellDelegate::editorValueChanged()
{
    if (!loading_)
        emit editStarted(editorIndex_);
}

void TerminalCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Only the tracked editor is forgotten, so destroying some other editor leaves editor_ in
    // place.
    if (editor_ == editor)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TerminalCellDelegate::commitAndCloseEditor()
{
    if (QWidget* editor = editor_) {
        emit commitData(editor);
        // NoHint here, and RevertModelCache below, tell the view whether to keep the written value
        // or throw the editor's text away.
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TerminalCellDelegate::closeEditorWithoutCommit()
{
    if (QWidget* editor = editor_)
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TerminalCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A row with status colours keeps them when selected or current (paint() marks the current
    // cell with a dotted frame); other rows keep the style's highlight.
    if (index.data(Qt::BackgroundRole).isValid()) {
        // Dropping Selected and HasFocus keeps the style from painting its highlight over the
        // status colours; both text roles take the status text colour.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const QColor text = index.data(Qt::ForegroundRole).value<QColor>();
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::HighlightedText, text);
    }
}

void TerminalCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant text = index.data(Qt::ForegroundRole);
    // The dotted focus frame in the text colour is drawn only on coloured rows, which lost the
    // style's focus mark in initStyleOption.
    if ((option.state & QStyle::State_HasFocus) && index.data(Qt::BackgroundRole).isValid()) {
        painter->save();
        painter->setPen(QPen(text.value<QColor>(), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // Inset by one pixel, so the dotted line stays inside the cell.
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

bool TerminalCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Only key presses reaching the tracked editor are intercepted; all other events go to the
    // base filter.
    if (event->type() == QEvent::KeyPress && object == editor_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Cleared before emitting so that a listener's accept can be seen; when nobody accepts,
        // acceptance is restored and the base filter and editor handle the key.
        key->setAccepted(false);
        emit editorKeyPressed(key);
        if (key->isAccepted())
            return true;
        key->setAccepted(true);
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// --- TerminalGridView ---

TerminalGridView::TerminalGridView(QWidget* parent)
    : QTableView(parent), delegate_(new TerminalCellDelegate(this))
{
    setItemDelegate(delegate_);
    // Keys pressed in the editor go through the same handler, marked as coming from the editor.
    connect(delegate_, &TerminalCellDelegate::editorKeyPressed, this,
            [this](QKeyEvent* event) { handleKey(event, true); });
    // Application-wide focus changes are watched so that leaving the grid can be noticed from any
    // child widget.
    connect(qApp, &QApplication::focusChanged, this, &TerminalGridView::focusMoved);
}

void TerminalGridView::commitOpenEditor() { delegate_->commitAndCloseEditor(); }

void TerminalGridView::keyPressEvent(QKeyEvent* event)
{
    handleKey(event, false);
    // Keys that no handler accepted fall through to the table's own navigation.
    if (!event->isAccepted())
        QTableView::keyPressEvent(event);
}

void TerminalGridView::handleKey(QKeyEvent* event, bool fromEditor)
{
    // Escape in an editor closes it without writing, is still reported to keyDown and is accepted
    // whatever the listener does, so the editor does not handle it too.
    if (fromEditor && event->key() == Qt::Key_Escape) {
        delegate_->closeEditorWithoutCommit();
        emit keyDown(event);
        event->accept();
        return;
    }
    event->setAccepted(false);
    emit keyDown(event);
    if (event->isAccepted())
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter ends the cell's editing first, so the handler sees the typed text in the model.
        commitOpenEditor();
        event->accept();
        // Enter is reported as character 13, the carriage return.
        emit keyPress(QChar(13));
    }
}

void TerminalGridView::focusMoved(QWidget*, QWidget* to)
{
    // Focus going nowhere, as when the application loses focus, is not a leave.
    if (to == nullptr)
        return;
    if (to == this || isAncestorOf(to)) {
        focusInside_ = true;
    } else if (focusInside_ && to->window() == window()) {
        focusInside_ = false;
        emit exited();
    }
}

}  // namespace orv::app
