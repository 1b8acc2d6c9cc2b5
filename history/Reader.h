#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/Records.h"

namespace orv::history {

struct RunFilter {
    std::optional<std::string> till;    // runs that include this till address
    std::optional<TimePoint> since;     // runs started at or after
    std::size_t limit = 0;              // the newest ones only; 0 = all
};

// The last successful load of each table of a till.
struct TillLastLoads {
    std::string address;
    std::string name;
    std::vector<TableRecord> tables;  // table and doneAt only, by table name
};

struct TillDuration {
    std::string address;
    TimePoint startedAt;
    double seconds = 0;
};

// Reads the history for the history window and `orvante history`, on a connection of its own
// (any thread; one reader per thread). A run nobody ended reads as interrupted once its process
// is gone, also before any recorder has marked it.
class Reader {
public:
    // Throws Error when the file is missing, unreadable or not a history.
    explicit Reader(const std::string& path);

    // Newest first; tillCount and tillsLoaded filled, tills left empty.
    std::vector<RunRecord> runs(const RunFilter& filter = {});
    // One run with its tills and their tables; nullopt when there is no such run.
    std::optional<RunRecord> run(std::int64_t id);
    // Every till the history has seen, by address.
    std::vector<TillLastLoads> lastLoads();
    // How long each till's load took, for tills that ended, started at or after `since`.
    std::vector<TillDuration> tillDurations(TimePoint since);

private:
    Database db_;
};

}  // namespace orv::history
