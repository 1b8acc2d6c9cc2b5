#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QVariant>

#include "app/CentralConnection.h"

namespace orv::app {

// The terminal table as the grid edits it: the rows of PDV last read, with the operator's
// insertions, changes and deletions cached until they are applied. A deleted row leaves the model
// at once and waits among the pending deletions, so no row ever stands hidden in the grid for a
// deletion: what the grid shows is exactly what a run walks.
class TerminalTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TerminalTable(QObject* parent = nullptr);

    // The rows just read; pending changes are dropped.
    void setContent(const TerminalRead& read);
    // No columns, no rows.
    void clear();
    bool hasColumns() const { return !columns_.isEmpty(); }

    QSqlRecord record() const { return columns_; }
    QSqlRecord record(int row) const;
    QSqlIndex primaryKey() const { return primaryKey_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A new row of NULLs before `row`, cached as an insertion.
    bool insertRow(int row);
    // The row leaves the model; unless it was a cached insertion, its deletion is cached.
    bool removeRow(int row);
    // The row as it was read (a cached insertion leaves the model).
    void revertRow(int row);
    // Every cached change thrown away.
    void revertAll();
    // Every cached change written: the rows as they stand become the rows as read.
    void acceptChanges();
    bool isDirty() const;

    // The cached changes in the order they are written: deletions, changes, insertions.
    QList<RowChange> pendingChanges() const;

    // While an apply is on its way the rows cannot be edited.
    void setReadOnly(bool readOnly);

private:
    struct Row {
        QVariantList values;
        QVariantList original;  // as read; empty for an insertion
        QSet<int> changed;
        bool inserted = false;
    };
    void keyOf(const QVariantList& original, QStringList& fields, QVariantList& values) const;

    QSqlRecord columns_;
    QSqlIndex primaryKey_;
    QList<QVariantList> read_;  // the rows as last read, for revertAll
    QList<Row> rows_;
    QList<QVariantList> deleted_;  // originals of the rows deleted and not yet applied
    bool readOnly_ = false;
};

}  // namespace orv::app
