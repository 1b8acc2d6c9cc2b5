/*
 * Reads runs, tills and tables back from a history opened read-only, turning rows into RunRecord
 * values. Stored millisecond integers become TimePoints through at and optionalAt. runFrom builds
 * each run from the kRunColumns projection. A run with no end time and no interrupted flag is
 * judged by probing whether its writing process is still alive. A till with no outcome then takes
 * Running or Interrupted from its run. lastLoads merges the till_names and last_loads tables by
 * address into one list.
 */
#include "history/Reader.h"

#include <map>

#include "history/ProcessStamp.h"
#include "history/Store.h"

namespace orv::history {

namespace {

// Stored times are already milliseconds since 1970, so this only rewraps the number.
TimePoint at(std::int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }

std::optional<TimePoint> optionalAt(const std::optional<std::int64_t>& ms)
{
    if (!ms)
        return std::nullopt;
    return at(*ms);
}

// runFrom reads these eleven columns by position, so their order must not change. The two
// subqueries give each run's till count and how many tills have the 'loaded' outcome.
constexpr const char* kRunColumns =
    "select r.id, r.started_at, r.ended_at, r.origin, r.machine, r.interrupted, r.pid, r.boot_id, r.process_start,"
    " (select count(*) from tills t where t.run_id = r.id),"
    " (select count(*) from tills t where t.run_id = r.id and t.outcome = 'loaded')"
    " from runs r";

RunRecord runFrom(const Statement& row)
{
    RunRecord run;
    run.id = row.integer(0);
    run.startedAt = at(row.integer(1));
    run.endedAt = optionalAt(row.optionalInteger(2));
    // An origin code this program does not know reads as Button instead of failing the whole read.
    run.origin = originFromCode(row.text(3)).value_or(Origin::Button);
    run.machine = row.text(4);
    // The end time wins over the interrupted flag. The process probe is the last resort, so a run
    // whose writer died reads as interrupted before any recorder has marked it.
    if (run.endedAt) {
        run.status = RunStatus::Ended;
    } else if (row.integer(5) != 0) {
        run.status = RunStatus::Interrupted;
    } else {
        const ProcessStamp writer{row.integer(6), row.text(7), row.integer(8)};
        run.status = writer.alive() ? RunStatus::Running : RunStatus::Interrupted;
    }
    run.tillCount = static_cast<int>(row.integer(9));
    run.tillsLoaded = static_cast<int>(row.integer(10));
    return run;
}

}  // namespace

Reader::Reader(const std::string& path) : db_(openForReading(path)) {}

std::vector<RunRecord> Reader::runs(const RunFilter& filter)
{
    std::string sql = kRunColumns;
    // With no `since`, 0 is bound, which matches every run. The clause therefore stays in the SQL
    // and ?1 is always bound.
    sql += " where r.started_at >= ?1";
    if (filter.till)
        sql += " and r.id in (select run_id from tills where address = ?2)";
    sql += " order by r.started_at desc, r.id desc";
    if (filter.limit > 0)
        sql += " limit " + std::to_string(filter.limit);
    Statement select = db_.prepare(sql);
    select.bind(1, filter.since ? filter.since->time_since_epoch().count() : std::int64_t{0});
    if (filter.till)
        select.bind(2, std::string_view(*filter.till));
    std::vector<RunRecord> result;
    while (select.step())
        result.push_back(runFrom(select));
    return result;
}

std::optional<RunRecord> Reader::run(std::int64_t id)
{
    Statement select = db_.prepare(std::string(kRunColumns) + " where r.id = ?1");
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    RunRecord run = runFrom(select);

    Statement tills = db_.prepare(
        "select id, address, name, started_at, ended_at, outcome, message from tills where run_id = ?1 order by id");
    tills.bind(1, id);
    while (tills.step()) {
        TillRecord till;
        till.id = tills.integer(0);
        till.address = tills.text(1);
        till.name = tills.text(2);
        till.startedAt = at(tills.integer(3));
        till.endedAt = optionalAt(tills.optionalInteger(4));
        if (tills.isNull(5)) {
            // A NULL outcome means the till never ended, so its state follows the run: a till of a
            // dead run reads as interrupted.
            till.outcome = run.status == RunStatus::Running ? TillOutcome::Running : TillOutcome::Interrupted;
        } else {
            // An unknown outcome code reads as Failed.
            till.outcome = outcomeFromCode(tills.text(5)).value_or(TillOutcome::Failed);
        }
        till.message = tills.text(6);
        run.tills.push_back(std::move(till));
    }

    // Prepared once and reused for each till. The reset after each till rewinds the statement and
    // clears ?1 before the next bind.
    Statement tables = db_.prepare("select name, rows, bytes, seconds, way, done_at from till_tables"
                                   " where till_id = ?1 order by id");
    for (TillRecord& till : run.tills) {
        tables.bind(1, till.id);
        while (tables.step())
            till.tables.push_back({tables.text(0), tables.integer(1), tables.integer(2), tables.real(3), tables.text(4),
                                   at(tables.integer(5))});
        tables.reset();
    }
    return run;
}

std::vector<TillLastLoads> Reader::lastLoads()
{
    // std::map keeps the entries sorted, so the result comes out ordered by address.
    std::map<std::string, TillLastLoads> byAddress;
    Statement names = db_.prepare("select address, name from till_names");
    while (names.step()) {
        // operator[] creates the entry on first sight, so the address is set explicitly.
        TillLastLoads& till = byAddress[names.text(0)];
        till.address = names.text(0);
        till.name = names.text(1);
    }
    Statement loads = db_.prepare("select address, name, done_at from last_loads order by address, name");
    while (loads.step()) {
        // An address found only in last_loads still gets an entry, with an empty name.
        TillLastLoads& till = byAddress[loads.text(0)];
        till.address = loads.text(0);
        TableRecord table;
        table.table = loads.text(1);
        // Only the table name and doneAt are known here; rows, bytes, seconds and way stay at
        // their defaults.
        table.doneAt = at(loads.integer(2));
        till.tables.push_back(std::move(table));
    }
    std::vector<TillLastLoads> result;
    for (auto& [address, till] : byAddress)
        result.push_back(std::move(till));
    return result;
}

std::vector<TillDuration> Reader::tillDurations(TimePoint since)
{
    Statement select = db_.prepare("select address, started_at, ended_at from tills"
                                   " where started_at >= ?1 and ended_at is not null order by started_at");
    select.bind(1, since.time_since_epoch().count());
    std::vector<TillDuration> result;
    while (select.step())
        result.push_back({select.text(0), at(select.integer(1)),
                          static_cast<double>(select.integer(2) - select.integer(1)) / 1000.0});
    return result;
}

}  // namespace orv::history
