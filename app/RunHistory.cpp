/*
 * Turns the load run's callbacks into history::Recorder calls. runStarting creates the recorder
 * and opens the run. terminalStarted closes the previous till as loaded and opens the next.
 * tableDone records against the open till, and runEnded closes it with the run's outcome and drops
 * the recorder. till_ holds the open till's id, zero when none is open. runStarting must come
 * first, because the other calls use recorder_.
 */
#include "app/RunHistory.h"

#include <utility>

namespace orv::app {

namespace {

history::TillOutcome tillOutcome(load::LoadOutcome outcome)
{
    switch (outcome) {
    case load::LoadOutcome::Success:
        return history::TillOutcome::Loaded;
    case load::LoadOutcome::TillNotLoaded:
        return history::TillOutcome::NotLoaded;
    case load::LoadOutcome::TransferFailed:
        return history::TillOutcome::Failed;
    case load::LoadOutcome::Stopped:
        return history::TillOutcome::Stopped;
    }
    // Reached only for a value outside the listed enumerators, which is recorded as a failure.
    return history::TillOutcome::Failed;
}

}  // namespace

RunHistory::RunHistory(std::string path, int keepDays, history::Origin origin)
    : path_(std::move(path)), keepDays_(keepDays), origin_(origin)
{
}

void RunHistory::runStarting(const std::optional<load::TerminalRow>& single)
{
    recorder_ = std::make_unique<history::Recorder>(path_, keepDays_, [this](const std::string& message) {
        // Only the first message is kept; later ones are dropped.
        if (warning_.empty())
            warning_ = message;
    });
    recorder_->runStarted({origin_, {}});
    // A one-till run opens its till here.
    if (single)
        startTill(*single);
}

void RunHistory::startTill(const load::TerminalRow& row)
{
    till_ = recorder_->tillStarted(row.ip, row.computador);
}

// The run goes on to the next till only once the one before is loaded.
void RunHistory::terminalStarted(std::size_t, const load::TerminalRow& row, const std::string&)
{
    // The first till has no predecessor, so a zero till_ closes nothing.
    if (till_ != 0)
        recorder_->tillEnded(std::exchange(till_, 0), history::TillOutcome::Loaded, {});
    startTill(row);
}

void RunHistory::tableDone(const load::TableReport& report) { recorder_->tableDone(till_, report); }

// The run's outcome is that of the till it ended at; its last message says why.
void RunHistory::runEnded(const load::LoadResult& result)
{
    if (till_ != 0) {
        const history::TillOutcome outcome = tillOutcome(result.outcome);
        // A loaded till gets an empty message, and so does a run that has no messages.
        const std::string message =
            outcome == history::TillOutcome::Loaded || result.messages.empty() ? std::string() : result.messages.back().text;
        recorder_->tillEnded(std::exchange(till_, 0), outcome, message);
    }
    recorder_->runEnded();
    recorder_.reset();
}

}  // namespace orv::app
