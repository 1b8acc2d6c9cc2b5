#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "load/Transfers.h"

namespace orv::load::detail {

// How a central column's value is stored in the parameter array.
enum class ValueKind {
    Text,     // the central query's text form; NULL -> ""
    Date,     // the date-time value, of which the till keeps the date; NULL -> 30 Dec 1899
    Integer,  // a whole number; NULL -> 0, anything else that is not whole is an error
};

struct Column {
    std::string_view name;
    ValueKind kind = ValueKind::Text;
};

// What a till receives for a NULL central value of a text-kind column. The load has always sent
// '' for it, which a till in strict SQL mode refuses for a number, a date or a time column, so
// one NULL price failed the whole load. Those columns get SQL NULL where the till's column takes
// it, else the zero of the column's type ('0', the NULL date 1899-12-30, '00:00:00'); text
// columns keep ''. Date- and integer-kind columns keep their own NULL values (1899-12-30, 0).
class NullValues {
public:
    // '' for every text-kind column: a till table the till's server does not describe.
    NullValues() = default;
    // Reads the types of `table`'s columns on the till, once per transfer.
    static NullValues forTill(db::Connection& till, std::string_view table, std::span<const Column> columns);

    // The value for a NULL in columns[i]: a text, or nullopt for SQL NULL.
    const std::optional<std::string>& forColumn(std::size_t i) const;
    // Every column gets '' for a NULL: nothing to look at per row.
    bool allEmptyText() const { return perColumn_.empty(); }

private:
    std::vector<std::optional<std::string>> perColumn_;  // empty: '' for every column
};

// Closes the query, drops its text and parameters and gives it these lines.
void prepare(db::Query& query, std::span<const std::string> lines);

// Sends one statement that returns no rows through `query`.
void send(db::Query& query, std::string statement);

// Sets row `row` of each column's parameter from the same-named column of the source's current
// record; a NULL in a text-kind column becomes what `nulls` gives for it. Returns the bytes of the
// values set (8 for a date or a number).
std::size_t fillRow(db::Query& insert, const db::Query& source, std::span<const Column> columns, const NullValues& nulls,
             std::size_t row);

}  // namespace orv::load::detail
