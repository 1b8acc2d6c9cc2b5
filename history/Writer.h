#pragma once

#include <cstdint>
#include <string_view>

#include "history/Database.h"
#include "history/ProcessStamp.h"
#include "history/Records.h"

namespace orv::history {

// The history's inserts and updates, prepared once on an open file. Each call is one statement;
// the caller decides about transactions. Throws Error.
class Writer {
public:
    explicit Writer(Database& db);

    std::int64_t insertRun(TimePoint startedAt, Origin origin, std::string_view machine, const ProcessStamp& writer);
    void endRun(std::int64_t run, TimePoint endedAt);
    // Ends the run as interrupted: its process gave it up (a run object destroyed before its end).
    void abandonRun(std::int64_t run);

    std::int64_t insertTill(std::int64_t run, std::string_view address, std::string_view name, TimePoint startedAt);
    void endTill(std::int64_t till, TimePoint endedAt, TillOutcome outcome, std::string_view message);

    // Also the till's last successful load of that table.
    void insertTable(std::int64_t till, const TableRecord& table);

private:
    Database& db_;
    Statement insertRun_;
    Statement endRun_;
    Statement abandonRun_;
    Statement abandonTills_;
    Statement insertTill_;
    Statement tillName_;
    Statement endTill_;
    Statement insertTable_;
    Statement lastLoad_;
};

}  // namespace orv::history
