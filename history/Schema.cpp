#include "history/Schema.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

#include "history/Database.h"
#include "history/Error.h"

namespace orv::history {

namespace {

// Times are milliseconds since 1970 (UTC). last_loads and till_names are kept by the recorder as
// it goes, so that the history window reads them without going through a year of tables.
constexpr std::string_view kVersion1 = R"sql(
create table runs (
    id integer primary key,
    started_at integer not null,
    ended_at integer,
    origin text not null,
    machine text not null,
    pid integer not null,
    boot_id text not null,
    process_start integer not null,
    interrupted integer not null default 0
);
create index runs_started on runs(started_at);
create table tills (
    id integer primary key,
    run_id integer not null references runs(id) on delete cascade,
    address text not null,
    name text not null,
    started_at integer not null,
    ended_at integer,
    outcome text,
    message text not null default ''
);
create index tills_run on tills(run_id);
create index tills_address on tills(address, run_id);
create index tills_started on tills(started_at);
create table till_tables (
    id integer primary key,
    till_id integer not null references tills(id) on delete cascade,
    name text not null,
    rows integer not null,
    bytes integer not null,
    seconds real not null,
    way text not null,
    done_at integer not null
);
create index till_tables_till on till_tables(till_id);
create table last_loads (
    address text not null,
    name text not null,
    done_at integer not null,
    primary key (address, name)
) without rowid;
create table till_names (
    address text primary key,
    name text not null
) without rowid;
)sql";

// A new version is added by appending a script. Existing scripts must stay as they are, because
// files already past them never run them again.
constexpr std::array<std::string_view, 1> kSteps{kVersion1};
constexpr int kCurrentVersion = static_cast<int>(kSteps.size());

int version(Database& db)
{
    Statement read = db.prepare("pragma user_version");
    read.step();
    return static_cast<int>(read.integer(0));
}

[[noreturn]] void tooNew(int found)
{
    // SQLITE_CANTOPEN is not one of the corrupt codes, so openForWriting rethrows instead of
    // setting the newer file aside.
    throw Error(SQLITE_CANTOPEN, "the history file has schema version " + std::to_string(found) +
                                     ", newer than this program's " + std::to_string(kCurrentVersion));
}

}  // namespace

void migrate(Database& db)
{
    // This check outside any transaction avoids taking the write lock on every open of an
    // up-to-date file.
    if (version(db) == kCurrentVersion)
        return;
    // Under the write lock, so that two programs opening a new file at once migrate it once.
    Transaction transaction(db);
    // Read again under the lock, because another program may have migrated the file since the
    // first check.
    const int found = version(db);
    if (found > kCurrentVersion)
        tooNew(found);
    for (int step = found; step < kCurrentVersion; ++step)
        db.exec(kSteps[static_cast<std::size_t>(step)]);
    // Setting the version inside the same transaction means a failed step leaves both the tables
    // and the version unchanged.
    db.exec("pragma user_version = " + std::to_string(kCurrentVersion));
    transaction.commit();
}

void checkReadable(Database& db)
{
    const int found = version(db);
    if (found > kCurrentVersion)
        tooNew(found);
    if (found < kCurrentVersion)
        throw Error(SQLITE_EMPTY, "the history file holds no load history yet");
}

}  // namespace orv::history
