/*
 * Checks Query::executeArray, which sends many rows of one parameterised statement. Each ArrayTest
 * runs over MariaDB bulk binding and over multi-row INSERTs. The tests cover cutting by row and
 * byte limits, counts of server executions, NULLs, dates and mixed kinds, text kept byte for byte,
 * repeated parameters, errors and recovery, the statement hook, and the default packet limit.
 * ArrayFallbackTest covers the multi-row path alone: an INSERT without a VALUES list, and the
 * placeholder cap.
 */
#include <string>

#include "tests/db/CentralFixture.h"

namespace orv::db {
namespace {

enum class Path { Bulk, MultiRow };

std::string pathName(const ::testing::TestParamInfo<Path>& info) {
    return info.param == Path::Bulk ? "Bulk" : "MultiRow";
}

// Every array test runs twice: with MariaDB's bulk binding and with the multi-row INSERTs that
// serve servers without it.
class ArrayTest : public CentralFixture, public ::testing::WithParamInterface<Path> {
protected:
    // Rows per chunk; SetUp makes it the row limit, with a 1 MiB byte limit large enough that only
    // row counts cut chunks here.
    static constexpr std::size_t kChunk = 250;

    void SetUp() override {
        CentralFixture::SetUp();
        if (IsSkipped())
            return;
        // Bulk binding is allowed only for Path::Bulk, and bulkBindingAvailable must follow that
        // setting, so MultiRow really uses multi-row INSERTs.
        connection.setBulkBindingAllowed(GetParam() == Path::Bulk);
        if (GetParam() == Path::Bulk)
            ASSERT_TRUE(connection.bulkBindingAvailable()) << "the rig's MariaDB offers bulk binding";
        else
            ASSERT_FALSE(connection.bulkBindingAvailable());
        connection.setArrayLimits({kChunk, 1u << 20});
        createTable("dbtest_array",
                    "id int primary key, t varchar(255) null, n bigint null, d date null, "
                    "price decimal(10,2) null");
    }

    void prepareInsert(Query& q) {
        q.clearSql();
        q.addSql("insert into dbtest_array ");
        q.addSql("(id, t, n, d, price)");
        q.addSql(" values ");
        q.addSql("(:id, :t, :n, :d, :price)");
    }

    // Fills rows with id = row and a text naming it.
    void fillNumbered(Query& q, std::size_t rows) {
        q.setArraySize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            q.setInt("id", r, static_cast<long long>(r));
            q.setText("t", r, "row " + std::to_string(r));
        }
    }

    // "count|min|max|sum" of the ids on the server, and a checksum of the texts.
    std::string summary() {
        // The last field counts rows whose text is exactly "row <id>", compared through crc32.
        return scalar("select concat_ws('|', count(*), min(id), max(id), sum(id), "
                      "sum(crc32(t) = crc32(concat('row ', id)))) from dbtest_array");
    }

    static std::string expectedSummary(std::size_t first, std::size_t count) {
        if (count == 0)
            return "0|0";  // concat_ws skips the NULL min, max and sums
        // For first 120 and count 300: last is 419, and the id sum is (120 + 419) × 300 / 2 =
        // 80,850.
        const auto last = first + count - 1;
        return std::to_string(count) + '|' + std::to_string(first) + '|' + std::to_string(last) + '|' +
               std::to_string((first + last) * count / 2) + '|' + std::to_string(count);
    }
};

TEST_P(ArrayTest, WritesExactlyTheRowsAskedForInChunks) {
    // Zero rows, one row, exactly one chunk, one row over, and many; the executions must equal
    // ceil(rows / kChunk), for example 2 for 251 and 40 for 10,000.
    for (const std::size_t rows : {std::size_t{0}, std::size_t{1}, kChunk, kChunk + 1, std::size_t{10'000}}) {
        SCOPED_TRACE(rows);
        connection.execute("truncate table dbtest_array");
        Query q(connection);
        prepareInsert(q);
        fillNumbered(q, rows);
        // The difference in server executions counts only what executeArray sent.
        const auto before = serverExecutions();
        q.executeArray(0, rows);
        const auto executions = serverExecutions() - before;
        EXPECT_EQ(summary(), rows ? expectedSummary(0, rows) : "0");
        EXPECT_EQ(executions, static_cast<long long>((rows + kChunk - 1) / kChunk));
    }
}

TEST_P(ArrayTest, WritesAMiddleRangeOnly) {
    Query q(connection);
    prepareInsert(q);
    fillNumbered(q, 700);
    // Sends only rows 120 to 419 of the 700 filled.
    q.executeArray(120, 300);
    EXPECT_EQ(summary(), expectedSummary(120, 300));
    // 600 + 101 runs past the 700 rows, and a start of 701 is past the end even with no rows, so
    // both are usage errors.
    EXPECT_EQ(errorFrom([&] { q.executeArray(600, 101); }).kind(), ErrorKind::Usage);
    EXPECT_EQ(errorFrom([&] { q.executeArray(701, 0); }).kind(), ErrorKind::Usage);
}

TEST_P(ArrayTest, BytesAlsoCutChunks) {
    // The row limit is far above 3,000, so only the 64 KiB byte limit cuts chunks.
    connection.setArrayLimits({100'000, 64u << 10});
    Query q(connection);
    prepareInsert(q);
    const std::size_t rows = 3000;
    fillNumbered(q, rows);
    for (std::size_t r = 0; r < rows; ++r)
        q.setText("t", r, "row " + std::to_string(r) + std::string(200, ' '));
    const auto before = serverExecutions();
    q.executeArray(0, rows);
    const auto executions = serverExecutions() - before;
    EXPECT_EQ(scalar("select count(*) from dbtest_array where t = concat('row ', id, space(200))"), "3000");
    // About 650 KB of values in 64 KB chunks.
    EXPECT_GE(executions, 10);
    EXPECT_LE(executions, 40);
}

TEST_P(ArrayTest, NullDateAndIntegerKinds) {
    Query q(connection);
    prepareInsert(q);
    // Columns not set in a row are expected to arrive as NULL.
    q.setArraySize(4);
    for (std::size_t r = 0; r < 4; ++r)
        q.setInt("id", r, static_cast<long long>(r));
    q.setText("t", 0, "");
    // This value is 2^53 + 1, which a double cannot hold, so it has to reach the server exactly as
    // an integer.
    q.setInt("n", 0, -9'007'199'254'740'993LL);
    // The time part is dropped by the date column.
    q.setDate("d", 0, DateTime{2024, 2, 29, 13, 14, 15});
    q.setText("price", 0, "12.5");
    q.setText("t", 1, "later set to NULL");
    // setNull after setText leaves the value NULL.
    q.setNull("t", 1);
    // A default DateTime is stored as 1899-12-30.
    q.setDate("d", 1, DateTime{});
    q.setInt("price", 2, 7);  // a column mixing kinds goes as text
    q.setText("price", 3, "0.10");
    q.setText("n", 2, "123");
    q.executeArray(0, 4);

    const auto rows = test::rows(test::central(), "select id, t, n, d, price from dbtest_array order by id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (test::Row{"0", "", "-9007199254740993", "2024-02-29", "12.50"}));
    EXPECT_EQ(rows[1], (test::Row{"1", std::nullopt, std::nullopt, "1899-12-30", std::nullopt}));
    EXPECT_EQ(rows[2], (test::Row{"2", std::nullopt, "123", std::nullopt, "7.00"}));
    EXPECT_EQ(rows[3], (test::Row{"3", std::nullopt, std::nullopt, std::nullopt, "0.10"}));
}

TEST_P(ArrayTest, TextArrivesByteForByte) {
    // Quotes, backslashes, embedded NUL bytes, non-ASCII bytes, text that looks like placeholders
    // or LIKE wildcards, control characters and a full 255-character value must all be stored
    // unchanged.
    const std::string values[] = {
        "D'\xC3\x81vila",
        "it''s",
        "ends in a backslash\\",
        "\\",
        "\\'; drop table dbtest_array; --",
        std::string("nul\0inside", 10),
        std::string(1, '\0'),
        "\"quoted\" `ticked`",
        "S\xC3\xA3o Jo\xC3\xA3o \xC3\x87" "A\xC3\x87" "\xC3\x83O",
        "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x87\xA7\xF0\x9F\x87\xB7",
        "\xE4\xB8\xAD\xE6\x96\x87 \xD0\xBA\xD0\xB8\xD1\x80",
        "50% off_now",
        ":not_a_param ? ?",
        "line\r\nbreak\ttab",
        std::string(255, 'x'),
    };
    // The NUL-bearing values were built with explicit lengths, so size() includes their NUL bytes.
    const std::size_t n = std::size(values);
    Query q(connection);
    prepareInsert(q);
    q.setArraySize(n);
    for (std::size_t r = 0; r < n; ++r) {
        q.setInt("id", r, static_cast<long long>(r));
        q.setText("t", r, values[r]);
    }
    q.executeArray(0, n);

    Query back(connection);
    back.addSql("select id, t, length(t) bytes from dbtest_array order by id");
    back.open();
    ASSERT_EQ(back.recordCount(), n);
    for (; !back.eof(); back.next()) {
        const auto r = static_cast<std::size_t>(back.fieldInt("id"));
        EXPECT_EQ(back.fieldText("t"), values[r]) << r;
        // length(t) counts bytes, so it shows no byte was added, escaped or cut.
        EXPECT_EQ(back.fieldInt("bytes"), static_cast<long long>(values[r].size())) << r;
    }
}

TEST_P(ArrayTest, RepeatedParameterAndUpdatesByRow) {
    Query q(connection);
    // :id appears twice and fills both id and n, so "1v01" is id 1, text v0, n 1.
    q.addSql("insert into dbtest_array (id, t, n) values (:id, :v, :id)");
    q.setArraySize(3);
    for (std::size_t r = 0; r < 3; ++r) {
        q.setInt("id", r, static_cast<long long>(r + 1));
        q.setText("v", r, "v" + std::to_string(r));
    }
    q.executeArray(0, 3);
    EXPECT_EQ(scalar("select group_concat(id, t, n order by id) from dbtest_array"), "1v01,2v12,3v23");

    Query update(connection);
    update.addSql("update dbtest_array set t = concat(t, :suffix) where id = :id");
    update.setArraySize(3);
    for (std::size_t r = 0; r < 3; ++r) {
        update.setInt("id", r, static_cast<long long>(r + 1));
        update.setText("suffix", r, "+" + std::to_string(r));
    }
    // Updates only the rows at index 1 and 2 (ids 2 and 3), so id 1 keeps "v0".
    update.executeArray(1, 2);
    EXPECT_EQ(scalar("select group_concat(t order by id) from dbtest_array"), "v0,v1+1,v2+2");
}

TEST_P(ArrayTest, RefusedRowIsAStatementErrorWithTheServersNumber) {
    // The existing id 5 clashes with a filled row, so the server refuses it: 1062 and SQLSTATE
    // 23000 are its duplicate-key codes.
    connection.execute("insert into dbtest_array (id) values (5)");
    Query q(connection);
    prepareInsert(q);
    fillNumbered(q, 10);
    const auto e = errorFrom([&] { q.executeArray(0, 10); });
    EXPECT_EQ(e.kind(), ErrorKind::Statement);
    EXPECT_EQ(e.code(), 1062u);
    EXPECT_EQ(e.sqlstate(), "23000");
    // A refused row must leave the connection open.
    EXPECT_TRUE(connection.connected());

    connection.execute("truncate table dbtest_array");
    q.executeArray(0, 10);  // the same query recovers
    EXPECT_EQ(summary(), expectedSummary(0, 10));
}

TEST_P(ArrayTest, LostSessionFailsTheCallAndTheNextCallPreparesAfresh) {
    Query q(connection);
    prepareInsert(q);
    // Sending 251 rows uses one full chunk and a one-row remainder.
    fillNumbered(q, 2 * kChunk + 1);  // the multi-row path then holds a full and a remainder statement
    q.executeArray(0, kChunk + 1);
    connection.execute("truncate table dbtest_array");

    Connection killer;
    killer.connect(test::params(test::central()));
    // A second connection kills the first one's session on the server.
    killer.execute("kill " + scalar("select connection_id()"));
    const auto e = errorFrom([&] { q.executeArray(0, kChunk + 1); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.code() << ' ' << e.what();

    // Rows 251 to 500 must go through once the query prepares again.
    q.executeArray(kChunk + 1, kChunk);
    EXPECT_EQ(summary(), expectedSummary(kChunk + 1, kChunk));
}

TEST_P(ArrayTest, StatementWithoutParametersRunsOncePerRow) {
    createTable("dbtest_counter", "id int auto_increment primary key, at int");
    Query q(connection);
    q.addSql("insert into dbtest_counter (at) values (7)");
    // Without parameters, each of the 252 rows runs the same statement, so 252 rows of 7 are
    // expected.
    q.setArraySize(kChunk + 2);
    q.executeArray(0, kChunk + 2);
    EXPECT_EQ(scalar("select concat(count(*), '|', sum(at)) from dbtest_counter"),
              std::to_string(kChunk + 2) + '|' + std::to_string(7 * (kChunk + 2)));
    Query update(connection);
    update.addSql("update dbtest_counter set at = at + 1");
    update.setArraySize(3);
    // Three updates add 3 to every row: 7 + 3 = 10.
    update.executeArray(0, 3);
    EXPECT_EQ(scalar("select min(at) from dbtest_counter"), "10");
}

TEST_P(ArrayTest, HookSeesOneCallWithItsRowCount) {
    std::vector<std::pair<std::string, std::size_t>> seen;
    connection.setStatementHook([&](std::string_view sql, std::size_t rows) { seen.emplace_back(sql, rows); });
    Query q(connection);
    q.addSql("insert into dbtest_array (id)");
    q.addSql("values (:id)");
    q.setArraySize(2 * kChunk + 3);
    for (std::size_t r = 0; r < q.arraySize(); ++r)
        q.setInt("id", r, static_cast<long long>(r));
    // A call with no rows must not reach the hook at all.
    q.executeArray(0, 0);
    q.executeArray(0, q.arraySize());
    // The hook sees the joined SQL, with its pieces separated by a newline, and the whole row
    // count, not one call per chunk.
    const decltype(seen) expected{{"insert into dbtest_array (id)\nvalues (:id)", 2 * kChunk + 3}};
    EXPECT_EQ(seen, expected);
}

// The largest load of a till: 90,000 products of about 200 bytes come to some 18 MB, more than
// the server's default 16 MB packet, so one call must be cut into chunks.
TEST_P(ArrayTest, PacketSizedLoadFitsTheDefaultPacketLimit) {
    // 16,777,216 bytes is 16 MiB; the test depends on the server keeping that default.
    EXPECT_EQ(scalar("select @@max_allowed_packet"), "16777216");
    // Default ArrayLimits, so the chunking under test is the program's own default.
    connection.setArrayLimits(ArrayLimits{});
    createTable("dbtest_products",
                "codprod varchar(20) primary key, descricao varchar(200), punit varchar(20), "
                "ean13 varchar(20), und varchar(4), dtcadastro varchar(20)");
    Query q(connection);
    q.addSql("insert into dbtest_products (codprod, descricao, punit, ean13, und, dtcadastro)");
    q.addSql(" values (:codprod, :descricao, :punit, :ean13, :und, :dtcadastro)");
    const std::size_t rows = 90'000;
    q.setArraySize(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto code = std::to_string(100000 + r);
        q.setText("codprod", r, code);
        q.setText("descricao", r, "PRODUTO " + code + " " + std::string(140, 'D'));
        q.setText("punit", r, "12.50");
        q.setText("ean13", r, "789" + code + "0000");
        q.setText("und", r, "UN");
        q.setText("dtcadastro", r, "2024-02-29 00:00:00");
    }
    q.executeArray(0, rows);
    EXPECT_EQ(scalar("select count(*) from dbtest_products"), "90000");
    // Each descricao is "PRODUTO " (8) + six-digit code + space + 140 × 'D' = 155 bytes.
    EXPECT_EQ(scalar("select sum(length(descricao)) from dbtest_products"), std::to_string(rows * 155));
}

// pathName makes the test names end in Bulk or MultiRow.
INSTANTIATE_TEST_SUITE_P(BothPaths, ArrayTest, ::testing::Values(Path::Bulk, Path::MultiRow), pathName);

using ArrayFallbackTest = CentralFixture;

// Without a VALUES list the rows cannot be merged into one statement, so the call is refused with
// nothing written; bulk binding then accepts the same SQL.
TEST_F(ArrayFallbackTest, InsertWithoutAValuesListIsRefusedRatherThanSentRowByRow) {
    createTable("dbtest_array", "id int primary key");
    connection.setBulkBindingAllowed(false);
    Query q(connection);
    q.addSql("insert into dbtest_array set id = :id");
    q.setArraySize(2);
    q.setInt("id", 0, 1);
    q.setInt("id", 1, 2);
    EXPECT_EQ(errorFrom([&] { q.executeArray(0, 2); }).kind(), ErrorKind::Usage);
    EXPECT_EQ(scalar("select count(*) from dbtest_array"), "0");

    connection.setBulkBindingAllowed(true);
    q.executeArray(0, 2);
    EXPECT_EQ(scalar("select count(*) from dbtest_array"), "2");
}

TEST_F(ArrayFallbackTest, PlaceholderLimitCapsRowsPerStatement) {
    // 300 parameters a row: at most 218 rows fit under 65,535 placeholders.
    std::string columns = "id int primary key", names = "id", params = ":id";
    for (int c = 1; c < 300; ++c) {
        columns += ", c" + std::to_string(c) + " tinyint";
        names += ", c" + std::to_string(c);
        params += ", :c" + std::to_string(c);
    }
    createTable("dbtest_wide", columns);
    connection.setBulkBindingAllowed(false);
    // High row and byte limits leave the placeholder count as the only limit that applies.
    connection.setArrayLimits({5000, 16u << 20});
    Query q(connection);
    q.addSql("insert into dbtest_wide (" + names + ") values (" + params + ")");
    const std::size_t rows = 1000;
    q.setArraySize(rows);
    for (std::size_t r = 0; r < rows; ++r)
        q.setInt("id", r, static_cast<long long>(r));
    const auto before = serverExecutions();
    q.executeArray(0, rows);
    EXPECT_EQ(serverExecutions() - before, 5);  // 4 x 218 + 128
    EXPECT_EQ(scalar("select count(*) from dbtest_wide"), "1000");
}

}  // namespace
}  // namespace orv::db
