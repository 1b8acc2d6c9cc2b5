#pragma once

#include <string>

#include "history/Database.h"
#include "history/Records.h"

// The history file: where it is, its schema and its upkeep.
namespace orv::history {

struct WritableStore {
    Database db;
    // Where a file that was not a database, or a damaged one, was moved; empty when it was not.
    std::string movedAside;
};

// Opens the file for recording, making its folder when missing: WAL journal (the window and a
// scheduled command write at once), a busy timeout, foreign keys, the schema at the current
// version. A corrupt file is moved aside under a dated name and a new one started. Throws Error.
WritableStore openForWriting(const std::string& path);

// Opens an existing file for reading only; throws Error when it is missing or unreadable.
Database openForReading(const std::string& path);

// Removes runs that started before `cutoff`, with their tills and tables.
void removeRunsBefore(Database& db, TimePoint cutoff);

// Marks the runs whose writer is gone without ending them as interrupted, with their open tills.
void markAbandonedRuns(Database& db);

// The dated name a corrupt file at `path` is moved to, at time `when` (local time).
std::string asideName(const std::string& path, TimePoint when);

}  // namespace orv::history
