#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>

#include "cli/ProgressText.h"
#include "load/UnattendedRun.h"

namespace orv::cli {

// Standard output's size when it is a terminal; zero when it is not.
struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
};

// Shows an unattended run as it goes: on a terminal a live line per till, redrawn in place;
// anywhere else (or when the tills do not fit on the screen) one plain line per event, written at
// once (a journal reads it line by line).
class ProgressPrinter : public load::UnattendedObserver {
public:
    ProgressPrinter(std::ostream& out, TerminalSize terminal, load::LoadOptions options);

    void runStarted(const std::vector<load::TerminalRow>& tills) override;
    void tillStarted(std::size_t till, unsigned attempt) override;
    void recordRange(std::size_t till, std::size_t count) override;
    void recordProgress(std::size_t till, std::size_t position) override;
    void tableDone(std::size_t till, const load::TableReport& report) override;
    void tillDeferred(std::size_t till, const load::TillReport& attempt,
                      std::optional<std::chrono::milliseconds> retryIn) override;
    void tillFinished(std::size_t till, const load::TillReport& report) override;

private:
    using Clock = std::chrono::steady_clock;
    double now() const;
    void line(const std::string& text);
    void redraw(bool evenIfRecent);

    std::ostream& out_;
    TerminalSize terminal_;
    load::LoadOptions options_;
    std::vector<load::TerminalRow> tills_;
    std::unique_ptr<LiveBoard> board_;
    std::size_t drawnLines_ = 0;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastDrawn_{};
};

}  // namespace orv::cli
