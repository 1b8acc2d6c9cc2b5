#pragma once

#include <QColor>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>

namespace orv::app {

class TerminalTable;

// The colours a terminal row is drawn in, chosen by its status word.
struct RowColours {
    QColor background;
    QColor text;
    bool operator==(const RowColours&) const = default;
};

// "OFF-LINE" and "VENDA" match after leading and trailing blanks and control characters are
// removed, "CAIXA LIVRE" and "FORA DE ALCANCE" only exactly as stored; case counts. Any other
// status keeps the grid's normal colours (nullopt).
std::optional<RowColours> statusColours(const QString& status);

// Links the terminal table to its grid (the data source of the window). It tracks whether the
// current row is being edited or inserted, colours rows by status and shows floating-point and
// decimal columns with two decimals in the system's regional format.
class TerminalDataSource : public QIdentityProxyModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit TerminalDataSource(TerminalTable* table, QObject* parent = nullptr);

    TerminalTable* table() const { return table_; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }
    int newRow() const { return newRow_; }  // the row being inserted, or -1

    // The table was opened (true) or closed or failed to open (false).
    void setActive(bool active);
    // The grid moved to another row: the row left is posted, and a new row left untouched is
    // dropped.
    void currentRowChanged(int current, int previous);
    // A new empty row before `row` (at the end when past it), left in insert state. A new row
    // already waiting untouched is reused. Returns the new row's number.
    int insertRow(int row);
    // The first change to a row: browsing becomes editing.
    void markModified(int row);
    // Ends editing or inserting of the current row; its changes stay cached until applied. A new
    // row that was never changed is dropped.
    void post();
    // Throws away the changes of the current row, or the new row.
    void cancel();

    // Gives the floating-point and decimal columns of the open table their two-decimal format.
    void formatNumberFields();
    bool isNumberFormatted(int column) const { return twoDecimalColumns_.contains(column); }
    // The column with this name, compared without regard to case; -1 when there is none.
    int columnNamed(const QString& name) const;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Two decimals, regional separators: 1.234,50 under Brazilian settings.
    static QString formatTwoDecimals(double value, const QLocale& locale = QLocale());

signals:
    // The current row moved, the rows were read again, the state changed or a field of the
    // current row changed.
    void dataChange();

private:
    void setState(State state);
    void dropNewRow();
    void readColumns();

    TerminalTable* table_;
    State state_ = State::Inactive;
    int editRow_ = -1;         // the row in edit state, if any
    int newRow_ = -1;          // the row in insert state, if any
    bool newRowTouched_ = false;
    bool adjusting_ = false;   // our own row changes must not re-enter setCurrentRow
    QSet<int> twoDecimalColumns_;
    int statusColumn_ = -1;
    QSet<int> numericColumns_;  // drawn right-aligned
};

// Draws each cell, in its status colours when the row has them (the selected cell included), and
// reports the first change typed into an editor.
class TerminalCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TerminalCellDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The editor now open, if any; its text is written to the model and the editor closed.
    void commitAndCloseEditor();
    // The editor now open, if any, closed without writing its text.
    void closeEditorWithoutCommit();
    bool hasOpenEditor() const { return !editor_.isNull(); }

signals:
    // The operator changed the value in the editor of this cell.
    void editStarted(const QModelIndex& index);
    // A key pressed in the open editor; accept the event to keep the editor from handling it.
    void editorKeyPressed(QKeyEvent* event);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    void editorValueChanged();

private:
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex editorIndex_;
    mutable bool loading_ = false;
};

// The grid of terminals. Keys pressed in it or in its cell editor and the moment the focus
// leaves it are reported as signals, for the window's handlers.
class TerminalGridView : public QTableView {
    Q_OBJECT
public:
    explicit TerminalGridView(QWidget* parent = nullptr);

    TerminalCellDelegate* cellDelegate() const { return delegate_; }
    // Writes the open cell editor's text to the model and closes it.
    void commitOpenEditor();

signals:
    // Accept the event to stop the grid's own handling of it.
    void keyDown(QKeyEvent* event);
    void keyPress(QChar key);
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void handleKey(QKeyEvent* event, bool fromEditor);
    void focusMoved(QWidget* from, QWidget* to);

    TerminalCellDelegate* delegate_;
    bool focusInside_ = false;
};

}  // namespace orv::app
