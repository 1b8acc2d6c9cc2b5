#pragma once

#include <cstddef>
#include <vector>

#include "history/Recorder.h"
#include "load/UnattendedRun.h"

namespace orv::cli {

// Writes an unattended run to the load history, one till record per attempt (a till tried three
// times shows three times, with each attempt's message), and passes every event on to `next`.
class LoadHistory : public load::UnattendedObserver {
public:
    LoadHistory(history::Recorder& recorder, load::UnattendedObserver& next) : recorder_(recorder), next_(next) {}

    void runStarted(const std::vector<load::TerminalRow>& tills) override;
    void tillStarted(std::size_t till, unsigned attempt) override;
    void recordRange(std::size_t till, std::size_t count) override;
    void recordProgress(std::size_t till, std::size_t position) override;
    void tableDone(std::size_t till, const load::TableReport& report) override;
    void tillDeferred(std::size_t till, const load::TillReport& attempt,
                      std::optional<std::chrono::milliseconds> retryIn) override;
    void tillFinished(std::size_t till, const load::TillReport& report) override;

private:
    void ended(std::size_t till, const load::TillReport& report);

    history::Recorder& recorder_;
    load::UnattendedObserver& next_;
    std::vector<load::TerminalRow> tills_;
    std::vector<history::TillId> attempts_;  // each till's attempt being recorded; 0 when none
};

// How a till's attempt reads in the history.
history::TillOutcome historyOutcome(const load::TillReport& report);

}  // namespace orv::cli
