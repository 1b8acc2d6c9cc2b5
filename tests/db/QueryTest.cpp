/*
 * Tests Query against a scratch table, dbtest_query. It has three rows: one with every column
 * filled, one with only the key, and one with edge values for conversions. The tests cover the
 * buffered open against openForward, cursor movement and recNo, the typed field readers and their
 * treatment of NULL, Usage errors against Statement errors, reopening a disconnected Connection,
 * and one execution of a statement with named parameters.
 */
#include "tests/db/CentralFixture.h"

#include <tuple>

namespace orv::db {
namespace {

class QueryTest : public CentralFixture {
protected:
    void SetUp() override {
        CentralFixture::SetUp();
        if (IsSkipped())
            return;
        createTable("dbtest_query",
                    "Codigo int primary key, Nome varchar(40), Preco decimal(10,2), Quando date, "
                    "Momento datetime, Hora time, Texto varchar(20)");
        // Row 3 holds a zero date, a negative fraction and text that is not a number, for the
        // conversion-error test.
        connection.execute(
            "insert into dbtest_query values "
            "(1, 'Caf\xC3\xA9', 12.50, '2024-02-29', '2024-02-29 13:14:15', '08:30:00', '42'),"
            "(2, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(3, 'x', -0.05, '0000-00-00', '1999-12-31 23:59:59', '23:59:59', 'A-12')");
    }

    // Returns the opened Query by value; the tests read its rows from the returned object.
    Query select(const std::string& sql) {
        Query q(connection);
        q.addSql(sql);
        q.open();
        return q;
    }
};

TEST_F(QueryTest, OpenFetchesEverythingAndTheCursorStaysOnTheLastRow) {
    auto q = select("select Codigo from dbtest_query order by Codigo");
    EXPECT_TRUE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 3u);
    std::vector<std::pair<std::size_t, long long>> walked;
    while (!q.eof()) {
        // recNo counts from 1.
        walked.emplace_back(q.recNo(), q.fieldInt("Codigo"));
        q.next();
    }
    EXPECT_EQ(walked, (std::vector<std::pair<std::size_t, long long>>{{1, 1}, {2, 2}, {3, 3}}));
    // After the last next, eof is true, but recNo and the fields still show row 3.
    EXPECT_EQ(q.recNo(), 3u);
    EXPECT_EQ(q.fieldInt("Codigo"), 3);
    // A further next at the end stays at eof on row 3.
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 3u);

    q.first();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recNo(), 1u);
    EXPECT_EQ(q.fieldInt("codigo"), 1);

    q.close();
    EXPECT_FALSE(q.isOpen());
    // Moving or reading on a closed Query is a Usage error.
    EXPECT_EQ(errorFrom([&] { q.next(); }).kind(), ErrorKind::Usage);
    EXPECT_EQ(errorFrom([&] { q.fieldText("Codigo"); }).kind(), ErrorKind::Usage);
}

TEST_F(QueryTest, ForwardResultGivesTheSameRowsAndLeavesTheSessionUsable) {
    Query q(connection);
    q.addSql("select Codigo, Nome, Preco from dbtest_query order by Codigo");
    q.openForward();
    EXPECT_TRUE(q.isOpen());
    // A forward result reports no count until it has been read.
    EXPECT_EQ(q.recordCount(), 0u);  // unknown until read
    q.first();                       // still on the first row: allowed
    std::vector<std::tuple<std::size_t, long long, std::string, bool>> walked;
    while (!q.eof()) {
        walked.emplace_back(q.recNo(), q.fieldInt("codigo"), q.fieldText("Nome"), q.fieldIsNull("Preco"));
        q.next();
    }
    EXPECT_EQ(walked, (std::vector<std::tuple<std::size_t, long long, std::string, bool>>{
                          {1, 1, "Caf\xC3\xA9", false}, {2, 2, "", true}, {3, 3, "x", false}}));
    EXPECT_EQ(q.recNo(), 3u);
    // first is refused once the cursor has moved past row 1.
    EXPECT_EQ(errorFrom([&] { q.first(); }).kind(), ErrorKind::Usage);

    // Closed after one row of three: the rest is drained and the session runs the next statement.
    q.openForward();
    EXPECT_EQ(q.fieldInt("Codigo"), 1);
    q.close();
    EXPECT_EQ(scalar("select count(*) from dbtest_query"), "3");

    q.clearSql();
    q.addSql("select Codigo from dbtest_query where Codigo < 0");
    q.openForward();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(connection.connected());
}

TEST_F(QueryTest, EmptyResultIsAtItsEndAtOnce) {
    auto q = select("select Codigo, Nome from dbtest_query where Codigo < 0");
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0u);
    EXPECT_EQ(q.recNo(), 0u);
    // Field names come from an empty result, and fieldText gives "" when there is no row.
    EXPECT_EQ(q.fieldNames(), (std::vector<std::string>{"Codigo", "Nome"}));
    EXPECT_EQ(q.fieldText("Nome"), "");
    EXPECT_EQ(errorFrom([&] { q.fieldText("Missing"); }).kind(), ErrorKind::Usage);
}

TEST_F(QueryTest, FieldsReadInTheServersOwnTextForm) {
    auto q = select("select * from dbtest_query where Codigo = 1");
    EXPECT_EQ(q.fieldText("Nome"), "Caf\xC3\xA9");
    EXPECT_EQ(q.fieldText("Preco"), "12.50");
    EXPECT_EQ(q.fieldText("Quando"), "2024-02-29");
    EXPECT_EQ(q.fieldText("Momento"), "2024-02-29 13:14:15");
    EXPECT_EQ(q.fieldDate("Quando"), (DateTime{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(q.fieldDate("MOMENTO"), (DateTime{2024, 2, 29, 13, 14, 15}));
    // A time column reads as a date on the default DateTime's day.
    EXPECT_EQ(q.fieldDate("Hora"), (DateTime{1899, 12, 30, 8, 30, 0}));
    // Text holding "42" converts to an integer.
    EXPECT_EQ(q.fieldInt("Texto"), 42);
    EXPECT_EQ(q.fieldNames().at(2), "Preco");
}

TEST_F(QueryTest, NullReadsAsEmptyZeroOrDayZero) {
    auto q = select("select * from dbtest_query where Codigo = 2");
    EXPECT_TRUE(q.fieldIsNull("Nome"));
    EXPECT_FALSE(q.fieldIsNull("Codigo"));
    EXPECT_EQ(q.fieldText("Nome"), "");
    EXPECT_EQ(q.fieldText("Preco"), "");
    EXPECT_EQ(q.fieldInt("Preco"), 0);
    // A NULL date column reads as the default DateTime's day; the datetime column equals
    // DateTime{}.
    EXPECT_EQ(q.fieldDate("Quando"), (DateTime{1899, 12, 30, 0, 0, 0}));
    EXPECT_EQ(q.fieldDate("Momento"), DateTime{});
}

TEST_F(QueryTest, ValuesThatDoNotConvertAreErrorsNamingTheField) {
    auto q = select("select * from dbtest_query where Codigo = 3");
    // A zero date reads as all zeros rather than as an error.
    EXPECT_EQ(q.fieldDate("Quando"), (DateTime{0, 0, 0, 0, 0, 0}));
    const auto notWhole = errorFrom([&] { q.fieldInt("Texto"); });
    EXPECT_EQ(notWhole.kind(), ErrorKind::Statement);
    EXPECT_NE(std::string(notWhole.what()).find("'Texto'"), std::string::npos) << notWhole.what();
    EXPECT_NE(std::string(notWhole.what()).find("A-12"), std::string::npos) << notWhole.what();
    // -0.05 is not a whole number, so fieldInt refuses it.
    EXPECT_EQ(errorFrom([&] { q.fieldInt("Preco"); }).kind(), ErrorKind::Statement);
    EXPECT_EQ(errorFrom([&] { q.fieldDate("Nome"); }).kind(), ErrorKind::Statement);
    // A misspelled field name is a Usage error, not a Statement error.
    EXPECT_EQ(errorFrom([&] { q.fieldText("Nom"); }).kind(), ErrorKind::Usage);
}

TEST_F(QueryTest, OpenConnectsAClosedConnectionWithItsSettings) {
    // After disconnect, open connects again with the settings kept from the fixture's connect.
    connection.disconnect();
    auto q = select("select count(*) n from dbtest_query");
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(q.fieldInt("n"), 3);
}

TEST_F(QueryTest, RefusedOpenIsAStatementErrorAndLeavesTheQueryClosed) {
    Query q(connection);
    q.addSql("select * from dbtest_no_such_table");
    const auto e = errorFrom([&] { q.open(); });
    EXPECT_EQ(e.kind(), ErrorKind::Statement);
    EXPECT_EQ(e.code(), 1146u);
    EXPECT_FALSE(q.isOpen());
}

TEST_F(QueryTest, SingleExecutionWithParametersUsesRowZero) {
    Query q(connection);
    // Nome appears twice; both places take the same row-0 value.
    q.addSql("insert into dbtest_query set  Codigo=:Codigo, Nome=:Nome,");
    q.addSql(" Quando=:Quando, Texto=:Nome");
    // execute before setArraySize is a Usage error.
    EXPECT_EQ(errorFrom([&] { q.execute(); }).kind(), ErrorKind::Usage);
    q.setArraySize(1);
    q.setInt("Codigo", 0, 10);
    // The quotes go in as data; the check shows both columns hold the text unchanged.
    q.setText("Nome", 0, "x', Texto='injected");
    q.setDate("Quando", 0, DateTime{2001, 2, 3, 4, 5, 6});
    q.execute();

    auto check = select("select Nome, Texto, Quando from dbtest_query where Codigo = 10");
    EXPECT_EQ(check.fieldText("Nome"), "x', Texto='injected");
    EXPECT_EQ(check.fieldText("Texto"), "x', Texto='injected");
    EXPECT_EQ(check.fieldText("Quando"), "2001-02-03");

    // Codigo 10 again hits the key of the row just inserted.
    q.setInt("Codigo", 0, 10);
    const auto duplicate = errorFrom([&] { q.execute(); });
    EXPECT_EQ(duplicate.kind(), ErrorKind::Statement);
    EXPECT_EQ(duplicate.code(), 1062u);
    EXPECT_EQ(duplicate.sqlstate(), "23000");
}

TEST_F(QueryTest, OpenRefusesWhatItCannotServe) {
    Query withParameter(connection);
    withParameter.addSql("select * from dbtest_query where Codigo = :c");
    // open refuses SQL with parameters, and SQL that returns no rows, and in the second case stays
    // closed.
    EXPECT_EQ(errorFrom([&] { withParameter.open(); }).kind(), ErrorKind::Usage);
    Query noRows(connection);
    noRows.addSql("do 1");
    EXPECT_EQ(errorFrom([&] { noRows.open(); }).kind(), ErrorKind::Usage);
    EXPECT_FALSE(noRows.isOpen());
}

}  // namespace
}  // namespace orv::db
