/*
 * Records runs, the tills under each run and the tables each till loaded into the history, through
 * statements prepared once in the constructor and rebound on every call. A run is inserted first,
 * then its tills, then each till's tables; the end and abandon calls close them later by id. The
 * ids come from the database's last insert id, read right after each insert. Two calls add a
 * second statement: insertTill keeps the till's latest name per address, and insertTable keeps the
 * latest load time per address and table.
 */
#include "history/Writer.h"

namespace orv::history {

namespace {

// The stored time: the time point's tick count since its clock's epoch.
std::int64_t ms(TimePoint t) { return t.time_since_epoch().count(); }

}  // namespace

// Every statement is prepared here on `db`, which the writer keeps by reference, so the database
// has to outlive the writer.
Writer::Writer(Database& db)
    : db_(db),
      insertRun_(db.prepare("insert into runs (started_at, origin, machine, pid, boot_id, process_start)"
                            " values (?1, ?2, ?3, ?4, ?5, ?6)")),
      endRun_(db.prepare("update runs set ended_at = ?2 where id = ?1")),
      abandonRun_(db.prepare("update runs set interrupted = 1 where id = ?1 and ended_at is null")),
      abandonTills_(db.prepare("update tills set outcome = 'interrupted' where run_id = ?1 and outcome is null")),
      insertTill_(db.prepare("insert into tills (run_id, address, name, started_at) values (?1, ?2, ?3, ?4)")),
      tillName_(db.prepare("insert into till_names (address, name) values (?1, ?2)"
                           " on conflict (address) do update set name = excluded.name")),
      endTill_(db.prepare("update tills set ended_at = ?2, outcome = ?3, message = ?4 where id = ?1")),
      insertTable_(db.prepare("insert into till_tables (till_id, name, rows, bytes, seconds, way, done_at)"
                              " values (?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
      lastLoad_(db.prepare("insert into last_loads (address, name, done_at)"
                           " select address, ?2, ?3 from tills where id = ?1"
                           " on conflict (address, name) do update set done_at = max(done_at, excluded.done_at)"))
{
}

std::int64_t Writer::insertRun(TimePoint startedAt, Origin origin, std::string_view machine,
                               const ProcessStamp& writer)
{
    insertRun_.bind(1, ms(startedAt))
        .bind(2, code(origin))
        .bind(3, machine)
        .bind(4, writer.pid)
        .bind(5, std::string_view(writer.bootId))
        .bind(6, writer.startTicks)
        .run();
    // Read at once, before any other insert on this database can replace it.
    return db_.lastInsertId();
}

void Writer::endRun(std::int64_t run, TimePoint endedAt) { endRun_.bind(1, run).bind(2, ms(endedAt)).run(); }

void Writer::abandonRun(std::int64_t run)
{
    // The `ended_at is null` condition leaves a run that has already ended as it was.
    abandonRun_.bind(1, run).run();
    // Only this run's tills that have no outcome yet are marked; ended tills keep theirs. The two
    // updates are separate statements, so only a caller's transaction makes them one.
    abandonTills_.bind(1, run).run();
}

std::int64_t Writer::insertTill(std::int64_t run, std::string_view address, std::string_view name,
                                TimePoint startedAt)
{
    insertTill_.bind(1, run).bind(2, address).bind(3, name).bind(4, ms(startedAt)).run();
    // Taken before the name upsert, which could itself insert a row and change the last insert id.
    const std::int64_t id = db_.lastInsertId();
    tillName_.bind(1, address).bind(2, name).run();
    return id;
}

void Writer::endTill(std::int64_t till, TimePoint endedAt, TillOutcome outcome, std::string_view message)
{
    endTill_.bind(1, till).bind(2, ms(endedAt)).bind(3, code(outcome)).bind(4, message).run();
}

void Writer::insertTable(std::int64_t till, const TableRecord& table)
{
    insertTable_.bind(1, till)
        .bind(2, std::string_view(table.table))
        .bind(3, table.rows)
        .bind(4, table.bytes)
        .bind(5, table.seconds)
        .bind(6, std::string_view(table.way))
        .bind(7, ms(table.doneAt))
        .run();
    // The address comes from the till's own row, so an unknown till id selects nothing and writes
    // nothing. max() keeps the later time when an older record arrives after a newer one.
    lastLoad_.bind(1, till).bind(2, std::string_view(table.table)).bind(3, ms(table.doneAt)).run();
}

}  // namespace orv::history
