#include "history/Store.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "history/Error.h"
#include "history/ProcessStamp.h"
#include "history/Schema.h"

namespace orv::history {

namespace {

namespace fs = std::filesystem;

// A writer waits this long for another writer (the window and a scheduled load) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

void prepareForWriting(Database& db)
{
    sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
    // The first statement that reads the file: a file that is not a database fails here.
    db.exec("pragma journal_mode=wal");
    // In WAL mode a commit need not reach the disk at once; a power cut loses at most the last
    // records, never the file.
    db.exec("pragma synchronous=normal");
    db.exec("pragma foreign_keys=on");
    migrate(db);
}

void makeFolder(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error(SQLITE_CANTOPEN, folder.string() + ": " + error.message());
}

void moveAside(const std::string& path, const std::string& aside)
{
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        const fs::path from = path + suffix;
        if (!fs::exists(from, error))
            continue;
        fs::rename(from, aside + suffix, error);
        if (error)
            throw Error(SQLITE_CANTOPEN, "could not move " + from.string() + " aside: " + error.message());
    }
}

}  // namespace

std::string asideName(const std::string& path, TimePoint when)
{
    const std::time_t t = Clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path file(path);
    const fs::path stem = file.parent_path() / file.stem();
    std::string name = stem.string() + ".corrompido-" + stamp + file.extension().string();
    // Two in the same second keep both.
    for (int n = 2; fs::exists(name); ++n)
        name = stem.string() + ".corrompido-" + stamp + "-" + std::to_string(n) + file.extension().string();
    return name;
}

WritableStore openForWriting(const std::string& path)
{
    makeFolder(path);
    try {
        Database db(path, Database::Access::ReadWrite);
        prepareForWriting(db);
        return {std::move(db), {}};
    } catch (const Error& error) {
        if (!error.corrupt())
            throw;
    }
    const std::string aside = asideName(path, now());
    moveAside(path, aside);
    Database db(path, Database::Access::ReadWrite);
    prepareForWriting(db);
    return {std::move(db), aside};
}

Database openForReading(const std::string& path)
{
    Database db(path, Database::Access::ReadOnly);
    sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
    checkReadable(db);
    return db;
}

void removeRunsBefore(Database& db, TimePoint cutoff)
{
    Transaction transaction(db);
    // last_loads keeps only what the remaining tables still show.
    db.prepare("delete from runs where started_at < ?1").bind(1, cutoff.time_since_epoch().count()).run();
    db.prepare("delete from last_loads where done_at < ?1").bind(1, cutoff.time_since_epoch().count()).run();
    transaction.commit();
}

void markAbandonedRuns(Database& db)
{
    std::vector<std::int64_t> abandoned;
    {
        Statement open = db.prepare(
            "select id, pid, boot_id, process_start from runs where ended_at is null and interrupted = 0");
        while (open.step()) {
            const ProcessStamp writer{open.integer(1), open.text(2), open.integer(3)};
            if (!writer.alive())
                abandoned.push_back(open.integer(0));
        }
    }
    if (abandoned.empty())
        return;
    Transaction transaction(db);
    Statement run = db.prepare("update runs set interrupted = 1 where id = ?1");
    Statement tills = db.prepare("update tills set outcome = 'interrupted' where run_id = ?1 and outcome is null");
    for (const std::int64_t id : abandoned) {
        run.bind(1, id).run();
        tills.bind(1, id).run();
    }
    transaction.commit();
}

}  // namespace orv::history
