#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/DateTime.h"
#include "db/NameIndex.h"

namespace orv::db {

enum class ValueKind : std::uint8_t { Null, Text, Int, Date };

// The rows of one parameter. A load holds 100,000 products x 28 columns at once, so values are
// not one std::string per cell: each row is a 4-byte offset into one byte arena per parameter,
// where the value is stored as a kind byte followed by its payload (a length-prefixed text, an
// 8-byte integer or a 7-byte date). Overwriting a row appends; the old bytes stay until the array
// is resized.
class ParamColumn {
public:
    void reset(std::size_t rows);
    std::size_t rows() const noexcept { return cells_.size(); }

    void setText(std::size_t row, std::string_view value);
    void setInt(std::size_t row, long long value);
    void setDate(std::size_t row, const DateTime& value);
    void setNull(std::size_t row) { cells_[row] = kNull; }

    ValueKind kind(std::size_t row) const noexcept;
    std::string_view text(std::size_t row) const noexcept;  // kind Text only
    long long integer(std::size_t row) const noexcept;      // kind Int only
    DateTime date(std::size_t row) const noexcept;          // kind Date only

    // An upper bound of the bytes the value takes in a prepared statement's packet.
    std::size_t wireSize(std::size_t row) const noexcept;

private:
    static constexpr std::uint32_t kNull = UINT32_MAX;
    char* append(std::size_t row, ValueKind kind, std::size_t payload);

    std::vector<std::uint32_t> cells_;
    std::string arena_;
};

// Named parameters of a statement, all with the same number of rows.
class ParamArray {
public:
    // Takes the names of a new statement text. Parameters whose name stays keep their rows; new
    // ones get the current number of rows, all NULL.
    void rename(const std::vector<std::string>& names);
    void clear();

    void resize(std::size_t rows);
    std::size_t rows() const noexcept { return rows_; }
    std::size_t size() const noexcept { return columns_.size(); }

    // Index of the parameter of that name (any case), or size() when there is none.
    std::size_t find(std::string_view name) const;
    const std::string& name(std::size_t index) const { return names_[index]; }
    ParamColumn& operator[](std::size_t index) { return columns_[index]; }
    const ParamColumn& operator[](std::size_t index) const { return columns_[index]; }

private:
    std::vector<std::string> names_;
    NameIndex index_;  // over names_
    std::vector<ParamColumn> columns_;
    std::size_t rows_ = 0;
};

}  // namespace orv::db
