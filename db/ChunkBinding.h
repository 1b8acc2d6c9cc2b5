#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <mysql.h>

#include "db/ParamArray.h"

namespace orv::db {

// Rows [first, first + rows) of every parameter, laid out as the client library reads bound
// values. Texts are not copied: the bindings point into the parameters' arenas, which must stay
// untouched while the binding is in use.
//
// Each parameter gets one wire type for the chunk: texts go as strings, integers as 64-bit
// integers, dates as DATE (the date part only). A parameter whose rows mix kinds in the chunk goes
// as strings, integers and dates in their SQL text form.
class ChunkBinding {
public:
    ChunkBinding(const ParamArray& params, std::size_t first, std::size_t rows);

    // Column-wise binding of all rows, for one bulk execution (STMT_ATTR_ARRAY_SIZE = rows).
    // `placeholders` maps each '?' to its parameter; `binds` gets one entry per '?'.
    void bindColumns(const std::vector<std::size_t>& placeholders, MYSQL_BIND* binds);
    // Binding of row r (0-based within the chunk) to the placeholders' entries of `binds`.
    void bindRow(std::size_t r, const std::vector<std::size_t>& placeholders, MYSQL_BIND* binds);

private:
    struct Column {
        enum_field_types type = MYSQL_TYPE_STRING;
        std::vector<char> indicator;  // STMT_INDICATOR_NULL or _NONE per row; also the is_null flag
        std::vector<const char*> text;
        std::vector<unsigned long> length;
        std::string converted;  // text forms of integers and dates in a mixed column
        std::vector<long long> integer;
        std::vector<MYSQL_TIME> date;
        std::vector<MYSQL_TIME*> datePointer;
    };
    static void fill(Column& c, const ParamColumn& values, std::size_t first, std::size_t rows);

    std::vector<Column> columns_;
};

}  // namespace orv::db
