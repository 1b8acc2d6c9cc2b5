#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {
class Connection;
}

namespace orv::load {

// How a transfer replaces the whole content of one till table. The transfer writes its rows into
// target() and calls clear() at the moment the old rows must go (for the products: just before
// the first batch, and never when there is nothing to write). finish() runs once every row is
// written; when clear() never ran, the table was not replaced and keeps its rows. A replacement
// destroyed without finish() was abandoned by a failure or a stop. The insert naming target() may
// be prepared before clear() runs.
class TableReplacement {
public:
    virtual ~TableReplacement() = default;
    virtual const std::string& target() const = 0;
    virtual void clear() = 0;
    virtual void finish() = 0;
    // Whether the till would still hold every old row of the table, and nothing new, were the
    // replacement abandoned now; for a failure message that tells the operator what the till holds.
    virtual bool abandonKeepsOldRows() const { return false; }
    // How the table is replaced, as the load history names it ("staging+rename", "transaction",
    // "direct", "truncate+insert", "insert-else-update").
    virtual std::string way() const = 0;
};

using TableReplacements = std::vector<std::unique_ptr<TableReplacement>>;

// Chooses how each table is replaced on one till.
class ReplacementStrategy {
public:
    virtual ~ReplacementStrategy() = default;

    virtual std::unique_ptr<TableReplacement> replace(db::Connection& till, std::string_view table) = 0;

    // Tables the till should see change together (users and profiles with a full load): one
    // replacement per table, in the order given. By default each is replaced on its own.
    virtual TableReplacements replaceTogether(db::Connection& till, std::span<const std::string_view> tables);

    // Rows written into the tables themselves, every other row kept (users and profiles without a
    // full load): target() is the table and clear() is never called. By default each write shows
    // at once.
    virtual TableReplacements writeInPlace(db::Connection& till, std::span<const std::string_view> tables);
};

// Writes the table itself: clear() sends "truncate table <table>", finish() has nothing to do.
// The till sees the table empty, then filling, while a load runs, and empty or partial after a
// failure. Kept for tills where nothing better is possible, and selectable.
class PlainReplacement final : public ReplacementStrategy {
public:
    std::unique_ptr<TableReplacement> replace(db::Connection& till, std::string_view table) override;
};

}  // namespace orv::load
