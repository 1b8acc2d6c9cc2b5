/*
 * Copies central rows into a till table through an array insert. NullValues reads the till table's
 * column types from information_schema once per transfer. For each text-kind column it decides
 * what a NULL source value becomes. fillRow then fills one parameter row from the source's current
 * record using those choices. prepare and send reset a query before new statement text is given to
 * it. When no text-kind column has a numeric, date or time type, NullValues stays empty and
 * fillRow makes no per-value NULL test.
 */
#include "load/ArrayInsert.h"

#include <algorithm>
#include <array>

#include "db/Query.h"
#include "load/TillTableInfo.h"

namespace orv::load::detail {

namespace {

// Matched exactly against data_type; any type not listed here or below, such as a text type, gets
// '' from zeroOf.
constexpr std::array<std::string_view, 11> kNumericTypes{"tinyint", "smallint", "mediumint", "int",  "integer", "bigint",
                                                          "decimal", "numeric",  "float",     "double", "year"};
constexpr std::array<std::string_view, 3> kDateTypes{"date", "datetime", "timestamp"};

// information_schema gives the type in lower case.
bool oneOf(std::string_view type, std::span<const std::string_view> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The zero of a till column's type, or "" for a type that takes an empty text.
std::string zeroOf(std::string_view type) {
    if (oneOf(type, kNumericTypes)) return "0";
    if (oneOf(type, kDateTypes)) return "1899-12-30";
    if (type == "time") return "00:00:00";
    return {};
}

}  // namespace

NullValues NullValues::forTill(db::Connection& till, std::string_view table, std::span<const Column> columns) {
    db::Query described(till);
    // The table's name is one of the load's own, never data.
    described.addSql("select column_name as name, data_type as type, is_nullable as nullable"
                     " from information_schema.columns where table_schema = database() and table_name = '" +
                     std::string(table) + "'");
    described.open();
    NullValues result;
    bool anyOther = false;
    // Every column starts at '', so columns the server does not describe keep the old behaviour.
    std::vector<std::optional<std::string>> perColumn(columns.size(), std::string());
    for (described.first(); !described.eof(); described.next()) {
        const std::string name = described.fieldText("name");
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const Column& c) { return sameTableName(c.name, name); });
        // Date- and integer-kind columns keep their own NULL values and are left at ''.
        if (column == columns.end() || column->kind != ValueKind::Text) continue;
        std::string zero = zeroOf(described.fieldText("type"));
        // A text-typed till column keeps '' for a NULL.
        if (zero.empty()) continue;
        std::optional<std::string>& value = perColumn[static_cast<std::size_t>(column - columns.begin())];
        // A column that takes NULL gets SQL NULL (nullopt); otherwise it gets its type's zero. For
        // example, a non-nullable decimal price gives "0", and a nullable one gives nullopt.
        if (described.fieldText("nullable") == "YES") {
            value.reset();
        } else {
            value = std::move(zero);
        }
        anyOther = true;
    }
    // Kept only when some column differs from ''; otherwise perColumn_ stays empty and
    // allEmptyText() is true.
    if (anyOther) result.perColumn_ = std::move(perColumn);
    return result;
}

const std::optional<std::string>& NullValues::forColumn(std::size_t i) const {
    // Static, so the reference returned for the all-'' case outlives the call.
    static const std::optional<std::string> kEmpty{std::string()};
    // at() throws for an index past the column list that forTill was given.
    return perColumn_.empty() ? kEmpty : perColumn_.at(i);
}

void prepare(db::Query& query, std::span<const std::string> lines) {
    query.close();
    query.clearSql();
    for (const std::string& line : lines) query.addSql(line);
}

void send(db::Query& query, std::string statement) {
    query.close();
    query.clearSql();
    query.addSql(std::move(statement));
    query.execute();
}

std::size_t fillRow(db::Query& insert, const db::Query& source, std::span<const Column> columns,
                    const NullValues& nulls, std::size_t row) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        switch (column.kind) {
            case ValueKind::Text:
                // With no per-column choices, the source's text is taken as it is, without asking
                // whether it is NULL.
                if (!nulls.allEmptyText() && source.fieldIsNull(column.name)) {
                    const std::optional<std::string>& value = nulls.forColumn(i);
                    if (value) {
                        insert.setText(column.name, row, *value);
                        // SQL NULL adds nothing to the byte count.
                        bytes += value->size();
                    } else {
                        insert.setNull(column.name, row);
                    }
                } else {
                    const std::string text = source.fieldText(column.name);
                    insert.setText(column.name, row, text);
                    bytes += text.size();
                }
                break;
            case ValueKind::Date:
                insert.setDate(column.name, row, source.fieldDate(column.name));
                // Dates and integers count a fixed 8 bytes, whatever their value.
                bytes += 8;
                break;
            case ValueKind::Integer:
                insert.setInt(column.name, row, source.fieldInt(column.name));
                bytes += 8;
                break;
        }
    }
    return bytes;
}

}  // namespace orv::load::detail
