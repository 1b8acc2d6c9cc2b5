/*
 * Builds the list of the till database's tables from three information_schema selects. The first
 * adds one entry per base or system-versioned table; the next two only set flags on entries
 * already found, so triggers or foreign keys on names outside that list are dropped. Table names
 * are matched without regard to ASCII case everywhere, and the staging and retired names are the
 * table name behind a fixed prefix.
 */
#include "load/TillTableInfo.h"

#include <algorithm>
#include <cctype>

#include "db/Query.h"

namespace orv::load {

namespace {

template <typename Each>
void forEachRow(db::Connection& till, const std::string& select, Each&& each) {
    db::Query query(till);
    query.addSql(select);
    query.open();
    // Each row is visited once, from first to eof, on a query of its own that closes when this
    // returns.
    for (query.first(); !query.eof(); query.next()) each(query);
}

// Returns a pointer into the vector. It stays valid because every push_back happens in the first
// select, before any lookup.
TillTable* findIn(std::vector<TillTable>& tables, std::string_view name) {
    auto it = std::find_if(tables.begin(), tables.end(), [&](const TillTable& t) { return sameTableName(t.name, name); });
    return it == tables.end() ? nullptr : &*it;
}

}  // namespace

bool sameTableName(std::string_view a, std::string_view b) {
    // The four-iterator form is false when the lengths differ, so "cadcliente " never matches
    // "cadcliente". Bytes go through unsigned char so tolower gets a valid argument.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The engine name matches in any case, so "innodb" counts too.
bool TillTable::transactional() const { return sameTableName(engine, "InnoDB"); }

TillTables TillTables::read(db::Connection& till) {
    TillTables result;
    std::vector<TillTable>& tables = result.tables_;
    forEachRow(till,
               "select table_name as name, engine, table_type as kind from information_schema.tables"
               " where table_schema = database() and table_type in ('BASE TABLE', 'SYSTEM VERSIONED')",
               [&](const db::Query& row) {
                   tables.push_back({.name = row.fieldText("name"),
                                     .engine = row.fieldText("engine"),
                                     .versioned = row.fieldText("kind") == "SYSTEM VERSIONED"});
               });
    forEachRow(till,
               "select event_object_table as name from information_schema.triggers"
               " where event_object_schema = database()",
               [&](const db::Query& row) {
                   // A table with several triggers is found once per trigger; setting the flag
                   // again changes nothing.
                   if (TillTable* t = findIn(tables, row.fieldText("name"))) t->hasTriggers = true;
               });
    // Both ends of every foreign key that touches this database, also from another database.
    forEachRow(till,
               "select table_name as name from information_schema.referential_constraints"
               " where constraint_schema = database()"
               " union all select referenced_table_name from information_schema.referential_constraints"
               " where unique_constraint_schema = database()",
               [&](const db::Query& row) {
                   // A table on both ends of keys, or in several constraints, comes back more than
                   // once through union all; the repeated flag is harmless.
                   if (TillTable* t = findIn(tables, row.fieldText("name"))) t->hasForeignKeys = true;
               });
    return result;
}

const TillTable* TillTables::find(std::string_view name) const {
    auto it = std::find_if(tables_.begin(), tables_.end(), [&](const TillTable& t) { return sameTableName(t.name, name); });
    return it == tables_.end() ? nullptr : &*it;
}

std::string stagingName(std::string_view table) { return std::string(kStagingPrefix) + std::string(table); }

std::string retiredName(std::string_view table) { return std::string(kRetiredPrefix) + std::string(table); }

}  // namespace orv::load
