#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "load/UnattendedRun.h"

// What `orvante load` prints, as plain text: the journal's one line per event, the live lines of
// a terminal and the summary. No clock and no stream here, so each can be checked as it stands.
namespace orv::cli {

std::string thousands(std::size_t n);                  // 12345 -> "12.345"
std::string secondsText(double seconds);               // 2.14 -> "2,1 s"
std::string waitText(std::chrono::milliseconds wait);  // "8 s", "2 min", "1 h 5 min"
std::string tillName(const load::TerminalRow& till);   // "127.0.0.2 (PC-1)", or the address alone

// One line per event, for a journal or a log file.
std::string startedLine(const load::TerminalRow& till, unsigned attempt);
std::string tableLine(const load::TerminalRow& till, const load::TableReport& table);
std::string deferredLine(const load::TillReport& attempt, std::chrono::milliseconds retryIn);
std::string finishedLine(const load::TillReport& report);

// The till tables a load writes with these options, in the order it writes them.
std::vector<std::string> tableOrder(const load::LoadOptions& options);

// The live lines of a terminal: one per till, redrawn as the run goes.
class LiveBoard {
public:
    LiveBoard(std::vector<load::TerminalRow> tills, std::vector<std::string> tables);

    // `now` is any steady count of seconds; rates are measured against it.
    void started(std::size_t till, unsigned attempt, double now);
    void recordRange(std::size_t till, std::size_t count, double now);
    void recordProgress(std::size_t till, std::size_t position);
    void tableDone(std::size_t till);
    void deferred(std::size_t till, const load::TillReport& attempt, std::chrono::milliseconds retryIn);
    void finished(std::size_t till, const load::TillReport& report);

    std::vector<std::string> lines(double now) const;

private:
    struct Till {
        load::TerminalRow row;
        std::string note = "aguardando";  // shown while not loading
        bool loading = false;
        std::size_t ranges = 0;
        std::size_t tablesDone = 0;
        std::size_t position = 0;
        std::size_t count = 0;
        double rangeStarted = 0;
    };
    std::vector<Till> tills_;
    std::vector<std::string> tables_;
    std::size_t nameWidth_ = 0;
};

// The table printed at the end: every till with its outcome, attempts, rows, time and reason,
// then a line naming the tills that were not loaded.
std::string summaryText(const load::UnattendedResult& result);

}  // namespace orv::cli
