#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "load/LoadRun.h"

namespace orv::app {

// The option check boxes as the run's thread reads them: the window stores each box's state
// when it is toggled, the run reads them for every till.
class SharedLoadOptions {
public:
    void store(const load::LoadOptions& options);
    load::LoadOptions load() const;

    std::atomic<bool> produtos{true};
    std::atomic<bool> clientes{true};
    std::atomic<bool> usuarios{true};
    std::atomic<bool> cargaCompleta{false};
};

// recordLabel and recordGauge as the transfers last left them. Only what a run reported is set.
struct RecordDisplay {
    std::optional<int> range;
    std::optional<int> position;
    std::optional<QString> caption;
    std::optional<QColor> colour;
};

// Follows a run on the run's thread, beside the window (the load history): told when the run
// starts (with the till of a single-terminal load), what the engine reports, and its result.
class RunTap : public load::LoadObserver {
public:
    virtual void runStarting(const std::optional<load::TerminalRow>& single) = 0;
    virtual void runEnded(const load::LoadResult& result) = 0;
};

// Runs one load at a time on a thread of its own and hands its progress to the window as queued
// signals with plain values; the thread never touches a widget. Terminal progress arrives one
// signal per call. Record progress comes once per record, far faster than anyone can read it, so
// it is kept in one guarded slot and at most one repaint request is pending at a time: the window
// paints the latest state, and the last state a run reports is always painted.
class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(QObject* parent = nullptr);
    // Asks a running load to stop and waits for its thread.
    ~LoadWorker() override;

    // True from start() until the result has been taken.
    bool isBusy() const { return busy_; }
    // The thread has returned; finished() is on its way.
    bool hasEnded() const { return ended_; }

    // Starts the all-terminals run over request.terminals, or the single-terminal load of
    // `single`. The request's stop token is replaced by the worker's own. Not while busy.
    void start(load::LoadRequest request, std::optional<load::TerminalRow> single = std::nullopt,
               std::shared_ptr<RunTap> tap = nullptr);

    // The run stops at its next statement or record boundary; how long a statement still in
    // progress can take is bounded by the data layer's timeouts.
    void requestStop();
    bool stopRequested() const;

    // Waits for the thread to end and returns what the run reported; the worker is then free.
    load::LoadResult takeResult();

    // The latest record feedback, and a fresh repaint request for the next change.
    RecordDisplay takeRecordDisplay();

signals:
    void terminalRange(int count);
    void terminalStarted(int index, const QString& label);
    void terminalProgress(int position);
    void countShown(qint64 rows);
    // The record feedback changed: takeRecordDisplay() has the latest.
    void recordDisplayChanged();
    // The run has returned; takeResult() does not block.
    void finished();

private:
    class Observer;
    friend class Observer;

    template <typename Change>
    void changeRecordDisplay(Change&& change);

    std::jthread thread_;
    std::optional<load::LoadResult> result_;  // written by the thread before `ended_`
    std::atomic<bool> busy_{false};
    std::atomic<bool> ended_{false};

    std::mutex recordMutex_;
    RecordDisplay record_;  // guarded by recordMutex_
    std::atomic<bool> repaintPending_{false};
};

QColor toQColor(load::Colour colour);
load::Colour toColour(const QColor& colour);

}  // namespace orv::app
