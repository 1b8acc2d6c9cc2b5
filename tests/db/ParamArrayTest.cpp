/*
 * Tests ParamColumn's per-row storage of value kinds and values across overwrites and reset. It
 * also tests that a Query parameter array of 100,000 rows of 28 text columns stays within a bound
 * on resident memory. The memory test uses a Connection that is never connected, since filling
 * parameters needs no server.
 */
#include "db/Connection.h"
#include "db/ParamArray.h"
#include "db/Query.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace orv::db {
namespace {

TEST(ParamColumn, KeepsEachRowsKindAndValueThroughOverwrites) {
    ParamColumn c;
    c.reset(5);
    // Five bytes including a zero byte, a backslash and a quote; they must come back byte for
    // byte.
    const std::string withNul("a\0b\\'", 5);
    c.setText(0, withNul);
    // This is -(2^53 + 1), which a double cannot hold, so the round trip shows the integer is kept
    // exactly.
    c.setInt(1, -9007199254740993LL);
    c.setDate(2, DateTime{2024, 2, 29, 13, 14, 15});
    c.setText(3, std::string(300, 'x'));  // a length prefix of two bytes
    c.setText(4, "first");
    // setNull after setText replaces the kind of row 4.
    c.setNull(4);

    EXPECT_EQ(c.kind(0), ValueKind::Text);
    EXPECT_EQ(c.text(0), withNul);
    EXPECT_EQ(c.kind(1), ValueKind::Int);
    EXPECT_EQ(c.integer(1), -9007199254740993LL);
    EXPECT_EQ(c.kind(2), ValueKind::Date);
    EXPECT_EQ(c.date(2), (DateTime{2024, 2, 29, 13, 14, 15}));
    EXPECT_EQ(c.text(3), std::string(300, 'x'));
    EXPECT_EQ(c.kind(4), ValueKind::Null);

    // Empty text over row 1's integer gives Text with an empty value and leaves row 0's text
    // untouched.
    c.setText(1, "");
    EXPECT_EQ(c.kind(1), ValueKind::Text);
    EXPECT_EQ(c.text(1), "");
    EXPECT_EQ(c.text(0), withNul);

    // reset gives every row the Null kind again.
    c.reset(2);
    EXPECT_EQ(c.kind(0), ValueKind::Null);
    EXPECT_EQ(c.kind(1), ValueKind::Null);
}

// The second field of /proc/self/statm is resident pages; times the page size this gives bytes.
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A load holds the whole product table in one array: 100,000 rows of 28 text columns (about 200
// bytes a row) must not cost more than a small multiple of the text itself.
TEST(ParamArray, HundredThousandProductsStayCompact) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory makes resident size meaningless";
#endif
    constexpr std::size_t kRows = 100'000;
    constexpr std::size_t kColumns = 28;
    Connection never;
    Query q(never);
    std::string values = "(";
    for (std::size_t c = 0; c < kColumns; ++c)
        values += (c ? ",:c" : ":c") + std::to_string(c);
    q.addSql("insert into cadprod values " + values + ")");
    std::vector<std::string> names;
    for (std::size_t c = 0; c < kColumns; ++c)
        names.push_back("c" + std::to_string(c));

    const long before = residentBytes();
    q.setArraySize(kRows);
    std::string value;
    for (std::size_t r = 0; r < kRows; ++r)
        for (std::size_t c = 0; c < kColumns; ++c) {
            // The length is 4 + (r + c) % 6, from 4 to 9; for example r = 0, c = 5 gives nine 'f'.
            value.assign(4 + (r + c) % 6, static_cast<char>('a' + c % 26));  // 4..9 bytes, ~180 a row
            q.setText(names[c], r, value);
        }
    const long grown = residentBytes() - before;
    // Growth must stay under 48 MB (48L << 20).
    EXPECT_LT(grown, 48L << 20) << "resident memory grew by " << (grown >> 20) << " MB";
}

}  // namespace
}  // namespace orv::db
