#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::db {
class Connection;
}

namespace orv::load {

// What the till's server reports about one of its tables, as far as choosing how to replace it
// goes.
struct TillTable {
    std::string name;
    std::string engine;          // as the server names it, e.g. "InnoDB", "MyISAM"
    bool hasTriggers = false;
    bool hasForeignKeys = false;  // referencing another table or referenced by one
    bool versioned = false;       // system-versioned: its history lives in the table itself

    bool transactional() const;  // InnoDB
};

// The tables of the till session's database, read from information_schema in three selects.
class TillTables {
public:
    static TillTables read(db::Connection& till);

    // The named table (compared without regard to case, as a Windows till stores names), or null
    // when the database has no such table.
    const TillTable* find(std::string_view name) const;
    const std::vector<TillTable>& all() const { return tables_; }

private:
    std::vector<TillTable> tables_;
};

// The names the load gives its own tables on a till: the new content is written into the staging
// table and swapped in; the old content sits under the retired name until it is dropped. Both are
// leftovers of a killed load when seen at the start of the next one.
std::string stagingName(std::string_view table);  // "orvante_carga_" + table
std::string retiredName(std::string_view table);  // "orvante_antiga_" + table
inline constexpr std::string_view kStagingPrefix = "orvante_carga_";
inline constexpr std::string_view kRetiredPrefix = "orvante_antiga_";

bool sameTableName(std::string_view a, std::string_view b);

}  // namespace orv::load
