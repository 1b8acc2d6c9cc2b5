#pragma once

namespace orv::history {

class Database;

// The schema's version lives in PRAGMA user_version; each step brings a file one version
// forward, inside one transaction. A file from a newer program is refused, never changed.
void migrate(Database& db);

// Throws Error when the file is not a history this program can read.
void checkReadable(Database& db);

}  // namespace orv::history
