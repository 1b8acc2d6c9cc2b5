/*
 * Bridges the unattended load's observer events to the history Recorder while forwarding each
 * event to the next observer. attempts_ holds, per till index, the id of the record still open,
 * with 0 meaning none. tillStarted opens a record; tillDeferred or tillFinished closes it through
 * ended.
 */
#include "cli/LoadHistory.h"

namespace orv::cli {

history::TillOutcome historyOutcome(const load::TillReport& report) {
    switch (report.outcome) {
        case load::TillOutcome::Loaded: return history::TillOutcome::Loaded;
        case load::TillOutcome::InSale: return history::TillOutcome::Skipped;
        case load::TillOutcome::Stopped: return history::TillOutcome::Stopped;
        case load::TillOutcome::NotLoaded: break;
    }
    // A till that was not loaded reads as Failed when its transfer broke, else as NotLoaded.
    return report.transferFailed ? history::TillOutcome::Failed : history::TillOutcome::NotLoaded;
}

void LoadHistory::runStarted(const std::vector<load::TerminalRow>& tills) {
    tills_ = tills;
    // Everything starts at 0, so no till has an open record until it starts.
    attempts_.assign(tills.size(), 0);
    next_.runStarted(tills);
}

void LoadHistory::tillStarted(std::size_t till, unsigned attempt) {
    // .at() throws std::out_of_range for a till index not announced in runStarted.
    attempts_.at(till) = recorder_.tillStarted(tills_.at(till).ip, tills_.at(till).computador);
    next_.tillStarted(till, attempt);
}

void LoadHistory::recordRange(std::size_t till, std::size_t count) { next_.recordRange(till, count); }

void LoadHistory::recordProgress(std::size_t till, std::size_t position) { next_.recordProgress(till, position); }

void LoadHistory::tableDone(std::size_t till, const load::TableReport& report) {
    // Tables reported while no record is open are not written to the history, but are still
    // forwarded.
    if (attempts_.at(till) != 0) recorder_.tableDone(attempts_[till], report);
    next_.tableDone(till, report);
}

void LoadHistory::tillDeferred(std::size_t till, const load::TillReport& attempt,
                               std::optional<std::chrono::milliseconds> retryIn) {
    // A till found in a sale was not touched: only its final word is kept.
    if (attempts_.at(till) != 0) ended(till, attempt);
    next_.tillDeferred(till, attempt, retryIn);
}

void LoadHistory::tillFinished(std::size_t till, const load::TillReport& report) {
    // A till never started (in a sale to the end, or the run stopped first) still gets its line.
    if (attempts_.at(till) == 0) attempts_[till] = recorder_.tillStarted(tills_.at(till).ip, tills_.at(till).computador);
    ended(till, report);
    next_.tillFinished(till, report);
}

void LoadHistory::ended(std::size_t till, const load::TillReport& report) {
    recorder_.tillEnded(attempts_.at(till), historyOutcome(report), report.message);
    // Resetting to 0 makes the next tillStarted open a fresh record, which gives one line per
    // attempt.
    attempts_[till] = 0;
}

}  // namespace orv::cli
