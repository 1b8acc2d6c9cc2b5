#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orv::history {

class Statement;

// One SQLite connection. Every failing call throws Error with SQLite's code and text.
class Database {
public:
    enum class Access { ReadWrite, ReadOnly };

    // ReadWrite creates the file when it is missing; ReadOnly never does.
    Database(const std::string& path, Access access);

    // Runs statements that return no rows.
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    std::int64_t lastInsertId() const;

    sqlite3* handle() const { return db_.get(); }
    [[noreturn]] void fail(int code) const;

private:
    struct Close {
        void operator()(sqlite3* db) const noexcept;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// A prepared statement; parameters are numbered from 1, columns from 0.
class Statement {
public:
    Statement(const Database& db, std::string_view sql);

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, std::optional<std::int64_t> value);

    // True when a row is ready to read; false once the statement is done.
    bool step();
    // Runs a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };
    const Database* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// BEGIN IMMEDIATE, so that two writers queue at the start (under the busy timeout) instead of
// failing halfway; rolled back unless commit() ran.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace orv::history
