/*
 * Unit tests for KeyRanges and RowHash. KeyRanges groups integer keys into ranges of a fixed width
 * and keeps a value per range built from the row hashes added to it. differing() compares two such
 * sets and returns the ranges whose values differ, merging neighbours; rowsIn() counts the rows
 * inside given intervals. bytes() and fromBytes() store and reload a set, refusing damaged input.
 * keyOf() decides which column texts count as keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "load/KeyRanges.h"

namespace orv::load {
namespace {

// The hash of a row made of one text value.
std::uint64_t hashOf(std::string_view text) {
    RowHash row;
    row.add(text);
    return row.value();
}

TEST(KeyRangesTest, OnlyTheRangesWhoseRowsDifferAreReportedJoinedWhereAdjacent) {
    KeyRanges before(5), after(5);
    for (long long key = -7; key <= 40; ++key) {
        before.add(key, hashOf(std::to_string(key)));
        // Key 12 changed, 13 gone (both in 10..14), 15 changed (next range), 33 changed, 60 added.
        if (key == 13) continue;
        after.add(key, hashOf(std::to_string(key) + (key == 12 || key == 15 || key == 33 || key == -6 ? "x" : "")));
    }
    after.add(60, hashOf("60"));
    EXPECT_EQ(after.differing(before),
              (std::vector<KeyInterval>{{-10, -6}, {10, 19}, {30, 34}, {60, 64}}));
    // Keys 10..19 without 13 leave 9 rows.
    EXPECT_EQ(after.rowsIn({{10, 19}}), 9u);
    EXPECT_TRUE(before.differing(before).empty());
}

// The result must not depend on the order the rows are added in.
TEST(KeyRangesTest, RowsInAnotherOrderSumToTheSameRanges) {
    KeyRanges forward(4), backward(4);
    for (long long key = 0; key < 100; ++key) forward.add(key, hashOf(std::to_string(key)));
    for (long long key = 99; key >= 0; --key) backward.add(key, hashOf(std::to_string(key)));
    EXPECT_TRUE(forward.differing(backward).empty());
}

// A round trip must keep the width and every range value.
TEST(KeyRangesTest, KeptBytesReadBackAndDamagedOnesAreRefused) {
    KeyRanges ranges(3);
    for (long long key : {2LL, 9LL, 30LL}) ranges.add(key, hashOf(std::to_string(key)));
    const auto back = KeyRanges::fromBytes(ranges.bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_TRUE(back->differing(ranges).empty());
    // A width of 2 to the 40th is refused when read back.
    KeyRanges tooWide(1LL << 40);
    tooWide.add(0, 1);
    std::string farAway = ranges.bytes();
    farAway.replace(8, 8, "\xff\xff\xff\xff\xff\xff\xff\x7f");  // the first range's number
    // Empty bytes, one stray byte, a truncated store, an over-wide store and one range moved far
    // off must all be refused.
    for (std::string damaged : {std::string(), std::string("x"), ranges.bytes().substr(0, 20), tooWide.bytes(), farAway})
        EXPECT_FALSE(KeyRanges::fromBytes(damaged)) << damaged.size();
}

// With width 1, a key more than kMaxRanges away from 0 would need more ranges than are allowed, so
// add() reports failure.
TEST(KeyRangesTest, AKeyTooFarAwayMakesTheRangesUnusable) {
    KeyRanges ranges(1);
    EXPECT_TRUE(ranges.add(0, 1));
    EXPECT_FALSE(ranges.add(static_cast<long long>(KeyRanges::kMaxRanges) + 5, 1));
}

TEST(KeyRangesTest, RowHashesKeepNullApartFromEmptyAndValuesApartFromTheirJoin) {
    auto rowOf = [](std::initializer_list<std::optional<std::string_view>> values) {
        RowHash row;
        for (const auto& v : values) row.add(v);
        return row.value();
    };
    EXPECT_NE(rowOf({std::nullopt}), rowOf({""}));
    EXPECT_NE(rowOf({"ab", "c"}), rowOf({"a", "bc"}));
    EXPECT_EQ(rowOf({"ab", std::nullopt}), rowOf({"ab", std::nullopt}));
}

// 3000000000 is above the largest signed 32-bit int, so it is refused as a key, as are decimals
// and trailing letters.
TEST(KeyRangesTest, OnlyWholeNumbersOfAnIntColumnAreKeys) {
    EXPECT_EQ(keyOf("42"), 42);
    EXPECT_EQ(keyOf("-3"), -3);
    for (auto text : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                      std::optional<std::string_view>{"4.5"}, std::optional<std::string_view>{"12a"},
                      std::optional<std::string_view>{"3000000000"}})
        EXPECT_FALSE(keyOf(text));
}

}  // namespace
}  // namespace orv::load
