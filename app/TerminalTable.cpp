/*
 * Holds the terminal rows in memory as a Qt table model and records edits, inserts and deletes
 * until acceptChanges. Each row keeps its read values, its current values, the set of changed
 * columns and whether it was inserted; removed rows that came from the read move to deleted_.
 * pendingChanges turns this into delete, update and insert descriptions, keyed by the primary key
 * or, without one, by every column. revertAll rebuilds everything from read_, the rows as last
 * read or accepted.
 */
#include "app/TerminalTable.h"

#include <QSqlField>

#include <algorithm>

namespace orv::app {

TerminalTable::TerminalTable(QObject* parent) : QAbstractTableModel(parent) {}

void TerminalTable::setContent(const TerminalRead& read)
{
    beginResetModel();
    columns_ = read.columns;
    primaryKey_ = read.primaryKey;
    read_ = read.rows;
    rows_.clear();
    // Each row starts with its current values equal to its read ones and nothing changed.
    for (const QVariantList& values : read_)
        rows_.push_back({values, values, {}, false});
    deleted_.clear();
    endResetModel();
}

void TerminalTable::clear()
{
    beginResetModel();
    columns_ = {};
    primaryKey_ = QSqlIndex();
    read_.clear();
    rows_.clear();
    deleted_.clear();
    endResetModel();
}

QSqlRecord TerminalTable::record(int row) const
{
    QSqlRecord record = columns_;
    // An out-of-range row gives the column record as it was stored, with no row values set.
    if (row < 0 || row >= rows_.size())
        return record;
    for (int c = 0; c < record.count(); ++c)
        record.setValue(c, rows_[row].values.value(c));
    return record;
}

int TerminalTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TerminalTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.count(); }

QVariant TerminalTable::data(const QModelIndex& index, int role) const
{
    // Only display and edit roles carry values; other roles return empty, so the proxy and style
    // defaults apply.
    if (!index.isValid() || index.row() >= rows_.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return rows_[index.row()].values.value(index.column());
}

bool TerminalTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || readOnly_ || index.row() >= rows_.size())
        return false;
    Row& row = rows_[index.row()];
    row.values[index.column()] = value;
    // The column is marked changed even when the new value equals the old one.
    row.changed.insert(index.column());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TerminalTable::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && !readOnly_)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TerminalTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.count())
        return columns_.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TerminalTable::insertRow(int row)
{
    if (columns_.isEmpty() || readOnly_)
        return false;
    // Clamped so a row past the end appends: row 7 on 3 rows becomes 3.
    row = std::clamp(row, 0, static_cast<int>(rows_.size()));
    Row fresh;
    fresh.inserted = true;
    // Each field starts as a null value of its column's type.
    for (int c = 0; c < columns_.count(); ++c)
        fresh.values.push_back(QVariant(columns_.field(c).metaType()));
    beginInsertRows({}, row, row);
    rows_.insert(row, fresh);
    endInsertRows();
    return true;
}

bool TerminalTable::removeRow(int row)
{
    if (row < 0 || row >= rows_.size() || readOnly_)
        return false;
    beginRemoveRows({}, row, row);
    const Row gone = rows_.takeAt(row);
    // Only rows that came from the read are kept for deletion; a removed inserted row simply
    // disappears.
    if (!gone.inserted)
        deleted_.push_back(gone.original);
    endRemoveRows();
    return true;
}

void TerminalTable::revertRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    // Reverting an inserted row removes it, since it has no read values to go back to.
    if (rows_[row].inserted) {
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
        return;
    }
    rows_[row].values = rows_[row].original;
    rows_[row].changed.clear();
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

void TerminalTable::revertAll()
{
    // Rebuilding from read_ drops inserts, restores deleted rows and resets the model.
    TerminalRead read;
    read.columns = columns_;
    read.primaryKey = primaryKey_;
    read.rows = read_;
    setContent(read);
}

void TerminalTable::acceptChanges()
{
    read_.clear();
    for (Row& row : rows_) {
        // The current values become the new baseline, so afterwards isDirty is false and
        // pendingChanges is empty.
        row.original = row.values;
        row.changed.clear();
        row.inserted = false;
        read_.push_back(row.values);
    }
    deleted_.clear();
}

bool TerminalTable::isDirty() const
{
    // Deletions alone make the table dirty.
    if (!deleted_.isEmpty())
        return true;
    for (const Row& row : rows_) {
        if (row.inserted || !row.changed.isEmpty())
            return true;
    }
    return false;
}

void TerminalTable::keyOf(const QVariantList& original, QStringList& fields, QVariantList& values) const
{
    if (!primaryKey_.isEmpty()) {
        for (int i = 0; i < primaryKey_.count(); ++i) {
            const int c = columns_.indexOf(primaryKey_.fieldName(i));
            fields << primaryKey_.fieldName(i);
            values << original.value(c);
        }
        return;
    }
    // With no primary key, every column's read value identifies the row.
    for (int c = 0; c < columns_.count(); ++c) {
        fields << columns_.fieldName(c);
        values << original.value(c);
    }
}

QList<RowChange> TerminalTable::pendingChanges() const
{
    QList<RowChange> changes;
    // Changes come in this order: deletes, then updates, then inserts.
    for (const QVariantList& original : deleted_) {
        RowChange change;
        change.kind = RowChange::Kind::Delete;
        keyOf(original, change.keyFields, change.keyValues);
        changes.push_back(change);
    }
    for (const Row& row : rows_) {
        // Rows that were not changed are skipped, and inserted rows are left for the insert pass.
        if (row.inserted || row.changed.isEmpty())
            continue;
        RowChange change;
        change.kind = RowChange::Kind::Update;
        for (int c = 0; c < columns_.count(); ++c) {
            if (row.changed.contains(c)) {
                change.fields << columns_.fieldName(c);
                change.values << row.values.value(c);
            }
        }
        // The key uses the read values, so a row whose key column was edited is still found as it
        // was read.
        keyOf(row.original, change.keyFields, change.keyValues);
        changes.push_back(change);
    }
    for (const Row& row : rows_) {
        if (!row.inserted)
            continue;
        RowChange change;
        change.kind = RowChange::Kind::Insert;
        for (int c = 0; c < columns_.count(); ++c) {
            // Inserts list only the columns that were typed into: a new row with only Status set
            // gives one field.
            if (row.changed.contains(c)) {
                change.fields << columns_.fieldName(c);
                change.values << row.values.value(c);
            }
        }
        changes.push_back(change);
    }
    return changes;
}

void TerminalTable::setReadOnly(bool readOnly) { readOnly_ = readOnly; }

}  // namespace orv::app
