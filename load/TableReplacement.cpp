/*
 * Defines two replacements. TruncateFirst writes straight into the till table and empties it with
 * a truncate when clear() runs. WriteDirectly also writes into the table but refuses clear().
 * ReplacementStrategy's default methods build one replacement per table, in the order given:
 * replaceTogether asks the strategy's own replace() for each table, while writeInPlace makes a
 * WriteDirectly for each. PlainReplacement's replace() yields TruncateFirst.
 */
#include "load/TableReplacement.h"

#include <stdexcept>

#include "db/Query.h"

namespace orv::load {

namespace {

class TruncateFirst final : public TableReplacement {
public:
    TruncateFirst(db::Connection& till, std::string_view table) : till_(till), table_(table) {}

    const std::string& target() const override { return table_; }

    // A query of its own, so that a prepared insert and its filled rows stay untouched.
    void clear() override {
        db::Query emptying(till_);
        emptying.addSql("truncate table " + table_);
        emptying.execute();
        cleared_ = true;
    }

    void finish() override {}
    // Before the truncate has run, the till still holds every old row and nothing new. After it,
    // an abandoned load leaves the table empty or partly filled, so this turns false.
    bool abandonKeepsOldRows() const override { return !cleared_; }
    std::string way() const override { return "truncate+insert"; }

private:
    db::Connection& till_;
    std::string table_;
    bool cleared_ = false;
};

class WriteDirectly final : public TableReplacement {
public:
    explicit WriteDirectly(std::string_view table) : table_(table) {}
    const std::string& target() const override { return table_; }
    // Under the writeInPlace contract clear() is never called, so a call here is a caller's error
    // and throws at once instead of emptying the table.
    void clear() override { throw std::logic_error("rows written in place keep the others: nothing to clear"); }
    void finish() override {}
    std::string way() const override { return "insert-else-update"; }

private:
    std::string table_;
};

}  // namespace

TableReplacements ReplacementStrategy::replaceTogether(db::Connection& till, std::span<const std::string_view> tables) {
    TableReplacements result;
    // Each table gets its own replacement from replace(), so by default the till sees them change
    // one by one, not together.
    for (std::string_view table : tables) result.push_back(replace(till, table));
    return result;
}

TableReplacements ReplacementStrategy::writeInPlace(db::Connection&, std::span<const std::string_view> tables) {
    TableReplacements result;
    for (std::string_view table : tables) result.push_back(std::make_unique<WriteDirectly>(table));
    return result;
}

std::unique_ptr<TableReplacement> PlainReplacement::replace(db::Connection& till, std::string_view table) {
    return std::make_unique<TruncateFirst>(till, table);
}

}  // namespace orv::load
