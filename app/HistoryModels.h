#pragma once

#include <QAbstractTableModel>
#include <QStandardItemModel>
#include <QString>

#include <chrono>
#include <vector>

#include "history/Reader.h"
#include "history/Records.h"

// What the history window shows, as item models filled from values the history's reader gave.
namespace orv::app {

// "há 5 min", "há 3 h", "há 2 dias".
QString agoText(history::TimePoint when, history::TimePoint now);
QString dateTimeText(history::TimePoint when);
QString durationText(double seconds);

// One row per till the history has seen, one column per table: when it was last loaded in full
// and how long ago. A table loaded more than a day ago, or never, is highlighted.
class LastLoadsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::chrono::hours kStaleAfter{24};
    static constexpr int kFirstTableColumn = 2;  // after the address and the name

    using QAbstractTableModel::QAbstractTableModel;
    void setLastLoads(std::vector<history::TillLastLoads> tills, history::TimePoint now);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // True for a table cell whose last load is older than a day or missing.
    bool isStale(const QModelIndex& index) const;

private:
    const history::TableRecord* lastLoad(int row, int column) const;

    std::vector<history::TillLastLoads> tills_;
    std::vector<std::string> tables_;  // the table columns, in the order a load writes them
    history::TimePoint now_;
};

// The runs, newest first. Qt::UserRole holds the run's id.
class RunsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Started, Ended, Duration, Origin, Machine, Status, Tills, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void setRuns(std::vector<history::RunRecord> runs);
    const history::RunRecord& run(int row) const { return runs_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<history::RunRecord> runs_;
};

// One run opened: a row per till (outcome, duration, message) with a child row per table (rows,
// bytes, seconds, how it was replaced).
class RunDetailModel final : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column { Till, Name, Outcome, Rows, Bytes, Duration, Way, Message, ColumnCount };

    explicit RunDetailModel(QObject* parent = nullptr);
    void setRun(const history::RunRecord& run);
};

}  // namespace orv::app
