#pragma once

#include <cstddef>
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

// Closes the query, drops its text and parameters and gives it these lines.
void prepare(db::Query& query, std::span<const std::string> lines);

// Sends one statement that returns no rows through `query`.
void send(db::Query& query, std::string statement);

// Points qryLista at `select`, reads it whole and shows the row count; returns the count.
std::size_t openSource(TransferContext& context, std::string_view select);

// Sets row `row` of each column's parameter from the same-named column of the source's current
// record.
void fillRow(db::Query& insert, const db::Query& source, std::span<const Column> columns, std::size_t row);

// The record loop shared by the single-execution transfers (customers, employees): Gauge1 range,
// array sized once, one row per record, then every row in one array execution.
struct RecordLoop {
    std::string_view captionPrefix;  // e.g. "CLIENTE: "
    std::string_view captionColumn;  // the column shown after it
    std::span<const Column> columns;
    bool toggleColourPerRow = false;
};
void fillAndWriteAll(TransferContext& context, db::Query& insert, std::size_t rows, const RecordLoop& loop);

}  // namespace orv::load::detail
