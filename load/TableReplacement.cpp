#include "load/TableReplacement.h"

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
    }

    void finish() override {}

private:
    db::Connection& till_;
    std::string table_;
};

}  // namespace

std::unique_ptr<TableReplacement> PlainReplacement::replace(db::Connection& till, std::string_view table) {
    return std::make_unique<TruncateFirst>(till, table);
}

}  // namespace orv::load
