#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/LoadWorker.h"
#include "history/Records.h"
#include "history/Recorder.h"

namespace orv::app {

// Writes a window run to the load history, on the run's thread: each till as the run reaches it,
// its tables as they are done, and how it ended. Writing the history never holds up or fails a
// load; what went wrong with it is kept for the window to say once the run has ended.
class RunHistory final : public RunTap {
public:
    RunHistory(std::string path, int keepDays, history::Origin origin);

    void runStarting(const std::optional<load::TerminalRow>& single) override;
    void terminalStarted(std::size_t index, const load::TerminalRow& row, const std::string& label) override;
    void tableDone(const load::TableReport& report) override;
    void runEnded(const load::LoadResult& result) override;

    // Empty unless the history could not be written; read after the run has ended.
    const std::string& warning() const { return warning_; }

private:
    void startTill(const load::TerminalRow& row);

    std::string path_;
    int keepDays_;
    history::Origin origin_;
    std::unique_ptr<history::Recorder> recorder_;
    history::TillId till_ = 0;  // the till the run is at
    std::string warning_;
};

}  // namespace orv::app
