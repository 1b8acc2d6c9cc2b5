/*
 * Stores a parameter's values for many rows compactly and reads them back for binding. Each
 * ParamColumn keeps one 4-byte cell per row, which is either the kNull mark or the offset of a
 * record in a byte arena. Writing a row appends a fresh record (a kind byte, then the payload) and
 * points the cell at it. The getters decode that record again, and wireSize bounds its packet size
 * for the chunking of an array execution. ParamArray keeps the columns in the order of the
 * statement's parameter names and finds them by name through a NameIndex.
 */
#include "db/ParamArray.h"

#include <cstring>

#include "db/Ascii.h"
#include "db/Error.h"
#include "db/Varint.h"

namespace orv::db {
namespace {

// Widths of the fixed payloads: a long long, and a date of a 2-byte year plus five 1-byte fields.
constexpr std::size_t kIntBytes = 8;
constexpr std::size_t kDateBytes = 7;

}  // namespace

void ParamColumn::reset(std::size_t rows) {
    // Every row becomes NULL and the memory of earlier values is released, however many rows there
    // were before.
    cells_.assign(rows, kNull);
    cells_.shrink_to_fit();
    arena_.clear();
    arena_.shrink_to_fit();
}

char* ParamColumn::append(std::size_t row, ValueKind kind, std::size_t payload) {
    const std::size_t offset = arena_.size();
    // This keeps the arena below kNull bytes, so no record offset can ever equal the NULL mark;
    // the check is written as a subtraction so it cannot overflow.
    if (payload >= kNull - 1 - offset)
        throw Error(ErrorKind::Usage, 0, "HY000", "Too much parameter data for one array (4 GB per parameter)");
    arena_.resize(offset + 1 + payload);
    // The cell points at the kind byte, and the payload starts one byte later.
    cells_[row] = static_cast<std::uint32_t>(offset);
    char* p = arena_.data() + offset;
    *p = static_cast<char>(kind);
    return p + 1;
}

void ParamColumn::setText(std::size_t row, std::string_view value) {
    // The length goes in as a varint before the bytes, so text() can find the end without a
    // terminator.
    char* p = append(row, ValueKind::Text, varint::size(value.size()) + value.size());
    p = varint::put(p, value.size());
    // An empty view may carry a null data pointer, which memcpy must not receive.
    if (!value.empty())
        std::memcpy(p, value.data(), value.size());
}

void ParamColumn::setInt(std::size_t row, long long value) {
    // Copied in the machine's own byte order and read back the same way by integer().
    std::memcpy(append(row, ValueKind::Int, kIntBytes), &value, kIntBytes);
}

void ParamColumn::setDate(std::size_t row, const DateTime& value) {
    char* p = append(row, ValueKind::Date, kDateBytes);
    // The year is kept in 16 bits and the other fields in one byte each; date() reads them back as
    // unsigned values.
    const auto year = static_cast<std::uint16_t>(value.year);
    std::memcpy(p, &year, 2);
    p[2] = static_cast<char>(value.month);
    p[3] = static_cast<char>(value.day);
    p[4] = static_cast<char>(value.hour);
    p[5] = static_cast<char>(value.minute);
    p[6] = static_cast<char>(value.second);
}

ValueKind ParamColumn::kind(std::size_t row) const noexcept {
    const auto cell = cells_[row];
    // The cell holds kNull for NULL; otherwise it gives the offset of the kind byte.
    return cell == kNull ? ValueKind::Null : static_cast<ValueKind>(arena_[cell]);
}

std::string_view ParamColumn::text(std::size_t row) const noexcept {
    std::size_t n = 0;
    // Skips the kind byte, then reads the varint length that setText wrote.
    const char* p = varint::get(arena_.data() + cells_[row] + 1, n);
    return {p, n};
}

long long ParamColumn::integer(std::size_t row) const noexcept {
    long long v = 0;
    std::memcpy(&v, arena_.data() + cells_[row] + 1, kIntBytes);
    return v;
}

DateTime ParamColumn::date(std::size_t row) const noexcept {
    const char* p = arena_.data() + cells_[row] + 1;
    std::uint16_t year = 0;
    std::memcpy(&year, p, 2);
    const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(p[i])); };
    return DateTime{year, byte(2), byte(3), byte(4), byte(5), byte(6)};
}

std::size_t ParamColumn::wireSize(std::size_t row) const noexcept {
    // One byte of NULL bitmap or indicator, plus the value: a text carries a length prefix of up
    // to 9 bytes, a date its length byte and up to 7 bytes.
    switch (kind(row)) {
    case ValueKind::Null: return 1;
    // Example: the text "abc" counts as 1 + 9 + 3 = 13 bytes.
    case ValueKind::Text: return 1 + 9 + text(row).size();
    case ValueKind::Int: return 1 + 8;
    case ValueKind::Date: return 1 + 1 + 7;
    }
    return 1;
}

// Each new name takes over the column of an old parameter of the same name, found in any case,
// before names_ and the index are replaced. Example: going from (a, b) to (b, c), b keeps its
// values and c starts with rows_ NULL rows, while a is dropped.
void ParamArray::rename(const std::vector<std::string>& names) {
    std::vector<ParamColumn> columns(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto old = find(names[i]);
        if (old < columns_.size())
            columns[i] = std::move(columns_[old]);
        else
            columns[i].reset(rows_);
    }
    names_ = names;
    // The index must be rebuilt over the new names, or later finds would return old positions.
    index_.assign(names_);
    columns_ = std::move(columns);
}

void ParamArray::clear() {
    names_.clear();
    index_.assign(names_);
    columns_.clear();
    rows_ = 0;
}

void ParamArray::resize(std::size_t rows) {
    // Every column is reset, so all values are lost, even when the row count grows.
    rows_ = rows;
    for (auto& column : columns_)
        column.reset(rows);
}

std::size_t ParamArray::find(std::string_view name) const {
    const auto i = index_.find(names_, name);
    // Maps the index's npos to size(), the convention that callers test for.
    return i == NameIndex::npos ? names_.size() : i;
}

}  // namespace orv::db
