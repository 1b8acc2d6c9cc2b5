/*
 * Wraps one SQLite connection and its prepared statements in owners that release them, and turns
 * every result other than success into an Error carrying SQLite's extended code and message.
 * Database opens the file and hands out Statements. Each Statement keeps a pointer back to its
 * Database for error text, so it must not outlive that Database. A statement is used by binding
 * parameters, stepping through rows, reading columns, then resetting it. Transaction begins a
 * write transaction when built and rolls it back when destroyed unless commit succeeded.
 */
#include "history/Database.h"

#include <sqlite3.h>

#include "history/Error.h"

namespace orv::history {

void Database::Close::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

Database::Database(const std::string& path, Access access)
{
    // Without SQLITE_OPEN_CREATE, opening a missing file read-only fails instead of creating an
    // empty one.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's locking of the connection, so each Database must be used by only
    // one thread at a time.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned before the check because SQLite can hand back a handle even when the
    // open fails. If the constructor then throws, the member still closes it.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        // When no handle was allocated there is no connection message, only the generic text for
        // the code.
        const std::string text = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw Error(rc, path + ": " + text);
    }
    // Extended codes keep the primary code in their low byte, which is what Error::corrupt masks
    // out.
    sqlite3_extended_result_codes(raw, 1);
}

// The message is the connection's latest one, so fail must run right after the failing call,
// before any other call replaces it.
void Database::fail(int code) const
{
    throw Error(code, sqlite3_errmsg(db_.get()));
}

void Database::exec(std::string_view sql)
{
    // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise, and it
    // runs every statement in the text in turn.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

Statement Database::prepare(std::string_view sql) { return Statement(*this, sql); }

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

Statement::Statement(const Database& db, std::string_view sql) : db_(&db)
{
    sqlite3_stmt* raw = nullptr;
    // Passing the length means the SQL needs no terminator. Only the first statement is compiled,
    // and any text after it is ignored.
    const int rc = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    stmt_.reset(raw);
    if (rc != SQLITE_OK)
        db.fail(rc);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (const int rc = sqlite3_bind_int64(stmt_.get(), index, value); rc != SQLITE_OK)
        db_->fail(rc);
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (const int rc = sqlite3_bind_double(stmt_.get(), index, value); rc != SQLITE_OK)
        db_->fail(rc);
    return *this;
}

Statement& Statement::bind(int index, std::string_view value)
{
    // An empty view may have no data at all, which SQLite would take for NULL.
    const char* text = value.data() ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may go away as soon as
    // bind returns.
    const int rc = sqlite3_bind_text64(stmt_.get(), index, text, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        db_->fail(rc);
    return *this;
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value)
{
    if (value)
        return bind(index, *value);
    if (const int rc = sqlite3_bind_null(stmt_.get(), index); rc != SQLITE_OK)
        db_->fail(rc);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own code, before a reset could hide it.
    const int code = sqlite3_extended_errcode(db_->handle());
    const std::string text = sqlite3_errmsg(db_->handle());
    // Resetting leaves the statement reusable after the throw.
    sqlite3_reset(stmt_.get());
    throw Error(code, text);
}

void Statement::run()
{
    while (step()) {
    }
    // reset also clears the bindings, so every later run must bind all its parameters again; any
    // left unbound read as NULL.
    reset();
}

void Statement::reset()
{
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

// The column readers are only meaningful after step has returned true and before the next step or
// reset.
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_.get(), column); }

std::string Statement::text(int column) const
{
    // The text is fetched before the byte count, so the count describes the UTF-8 form just
    // produced. A NULL column gives a null pointer, which this turns into an empty string.
    const auto* bytes = sqlite3_column_text(stmt_.get(), column);
    const int size = sqlite3_column_bytes(stmt_.get(), column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

// IMMEDIATE takes the write lock at once. If the lock is not freed within the busy timeout, the
// constructor throws and no rollback follows.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("begin immediate"); }

Transaction::~Transaction()
{
    // Any failed rollback is ignored because a destructor must not throw.
    if (open_)
        sqlite3_exec(db_.handle(), "rollback", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    db_.exec("commit");
    // This flag is cleared only after commit succeeds; if commit throws, the destructor still
    // rolls back.
    open_ = false;
}

}  // namespace orv::history
