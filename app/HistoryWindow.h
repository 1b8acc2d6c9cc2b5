#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "history/Reader.h"

class QChartView;
class QComboBox;
class QLabel;
class QTableView;
class QTreeView;

namespace orv::app {

class LastLoadsModel;
class RunDetailModel;
class RunsModel;

// What the window asks of the history file in one read: the overview (last loads, chart), the
// run list, one run opened.
struct HistoryQuery {
    bool overview = true;
    bool runs = true;
    history::RunFilter filter;
    std::optional<std::int64_t> run;
};

// What one read gives the window; only what was asked for is set. Made on a worker thread.
struct HistorySnapshot {
    std::optional<std::vector<history::TillLastLoads>> lastLoads;
    std::optional<std::vector<history::RunRecord>> runs;
    std::optional<std::vector<history::TillDuration>> durations;
    std::optional<history::RunRecord> openedRun;
    history::TimePoint readAt;
    QString problem;  // why the file could not be read; empty when it could
};

HistorySnapshot readHistory(const std::string& path, const HistoryQuery& query);

// The history window ("Histórico de cargas"): per till the last full load of each table, the
// runs newest first (filterable by till; a run opens to its tills and tables) and a chart of the
// tills' load times over the last 30 days. The file is read on a worker thread, so neither this
// window nor the main one waits for it.
class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    // The newest runs the list holds; older ones are found by filtering by till.
    static constexpr std::size_t kRunsShown = 1000;
    static constexpr int kChartDays = 30;

    explicit HistoryWindow(std::string path, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Reads the file again (the filter and the opened run kept).
    void reload();

    LastLoadsModel* lastLoadsModel = nullptr;
    RunsModel* runsModel = nullptr;
    RunDetailModel* runDetailModel = nullptr;
    QComboBox* tillFilter = nullptr;       // "Todos os caixas", then each till's address
    QTableView* lastLoadsView = nullptr;
    QTableView* runsView = nullptr;
    QTreeView* runDetailView = nullptr;
    QChartView* durationChart = nullptr;
    QLabel* statusLabel = nullptr;

signals:
    // A read has ended and the views show it.
    void loaded();

private:
    void read(HistoryQuery query);
    void showSnapshot(const HistorySnapshot& snapshot);
    void showChart(const std::vector<history::TillDuration>& durations, history::TimePoint readAt);
    void fillTillFilter(const std::vector<history::TillLastLoads>& tills);
    void onFilterChanged();
    void onRunSelected(const QModelIndex& index);
    history::RunFilter currentFilter() const;

    std::string path_;
    // The latest read of each kind wins; an older one that ends later is dropped.
    unsigned overviewRead_ = 0;
    unsigned runsRead_ = 0;
    unsigned runRead_ = 0;
    int readsPending_ = 0;
};

}  // namespace orv::app
