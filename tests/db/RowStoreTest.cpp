/*
 * Checks that RowStore keeps rows of nullable byte strings exactly as written. The helpers turn
 * optional strings into the pointer-and-length arrays that append reads and decode fills, and a
 * null pointer stands for NULL. One test mixes NULL, empty values, embedded zero bytes and
 * multibyte text. The other writes twenty thousand rows plus one row of over 3 MB, reads every row
 * back by index, then clears the store and reuses it.
 */
#include "db/RowStore.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::db {
namespace {

using Row = std::vector<std::optional<std::string>>;

void append(RowStore& store, const Row& row) {
    std::vector<const char*> values;
    std::vector<unsigned long> lengths;
    for (const auto& v : row) {
        // A null pointer with length 0 marks NULL, while an empty string passes a non-null data()
        // pointer with length 0; that difference is the only thing that keeps the two apart.
        values.push_back(v ? v->data() : nullptr);
        lengths.push_back(v ? static_cast<unsigned long>(v->size()) : 0);
    }
    store.append(values.data(), lengths.data(), row.size());
}

Row decode(const RowStore& store, std::size_t r, std::size_t fields) {
    std::vector<const char*> values(fields);
    std::vector<unsigned long> lengths(fields);
    store.decode(r, fields, values.data(), lengths.data());
    Row row;
    for (std::size_t i = 0; i < fields; ++i)
        row.push_back(values[i] ? std::optional<std::string>(std::string(values[i], lengths[i])) : std::nullopt);
    return row;
}

TEST(RowStore, KeepsNullApartFromEmptyAndEveryByte) {
    RowStore store;
    const Row rows[] = {
        {std::string("Caf\xC3\xA9"), std::nullopt, std::string(), std::string("a\0b\\'\n", 6)},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::string(127, 'x'), std::string(128, 'y'), std::string(16384, 'z'), std::string("\xF0\x9F\x98\x80")},
    };
    for (const auto& row : rows) append(store, row);
    ASSERT_EQ(store.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(decode(store, r, 4), rows[r]) << "row " << r;
}

// Rows fill blocks of 1 MB; a row bigger than a block gets one of its own, and rows written
// before and after it stay where they were.
TEST(RowStore, RowsAcrossBlocksAndARowBiggerThanABlock) {
    RowStore store;
    std::vector<Row> rows;
    for (int r = 0; r < 20'000; ++r) {
        // The second field's length r % 300 runs from 0 to 299 bytes, so row 0 carries an empty
        // value that is not NULL.
        rows.push_back({std::to_string(r), std::string(static_cast<std::size_t>(r % 300), 'a' + r % 26)});
        // 3u << 20 gives 3 MB of 'B', more than a block, placed right after row 7000 so that rows
        // on both sides must still decode.
        if (r == 7'000) rows.push_back({std::string("big"), std::string(3u << 20, 'B')});
    }
    for (const auto& row : rows) append(store, row);
    ASSERT_EQ(store.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(decode(store, r, 2), rows[r]) << "row " << r;

    store.clear();
    EXPECT_EQ(store.size(), 0u);
    // After clear, indexes start again at 0.
    append(store, rows[5]);
    EXPECT_EQ(decode(store, 0, 2), rows[5]);
}

}  // namespace
}  // namespace orv::db
