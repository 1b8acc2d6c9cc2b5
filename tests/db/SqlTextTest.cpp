/*
 * Checks parseSql, which swaps named parameters for ? placeholders, and the Query and
 * ConnectionParams code built on it, none of which needs a server. Each parse case gives the text
 * that is sent, the distinct names in first-seen order, and, for each placeholder, its index into
 * those names. The Query tests check that every addSql or clearSql rebuilds the parameter list,
 * and which misuse raises a Usage error. The last tests cover setting lookup and the refusal of a
 * missing or blank Server before any connection is tried.
 */
#include "db/Connection.h"
#include "db/ConnectionParams.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SqlText.h"

#include <gtest/gtest.h>

namespace orv::db {
namespace {

struct ParseCase {
    std::string in;
    std::string sent;
    std::vector<std::string> names;
    // placeholders[i] is the index into names of the i-th ?; for "(:x, :X, :y, :x)" it is {0, 0,
    // 1, 0}, so names match without case and the first spelling is kept.
    std::vector<std::size_t> placeholders;
};

TEST(ParseSql, FindsParametersOnlyOutsideQuotesAndComments) {
    // A backslash escapes a quote inside '...' but not inside backticks, and doubled quotes stay
    // inside their string. "--:a" still yields a parameter while "-- :a" hides it. An unclosed
    // comment hides the rest of the text, and "::", ":=" and ": x" are never parameters.
    const ParseCase cases[] = {
        {"select :a, :b", "select ?, ?", {"a", "b"}, {0, 1}},
        {"select ':a', \":b\", `:c`", "select ':a', \":b\", `:c`", {}, {}},
        {"select 'it''s :x', \"say \"\":y\"\"\"", "select 'it''s :x', \"say \"\":y\"\"\"", {}, {}},
        {"select 'a\\' :y', :z", "select 'a\\' :y', ?", {"z"}, {0}},
        {"select 'ends in \\\\', :p", "select 'ends in \\\\', ?", {"p"}, {0}},
        {"select `a\\`, :p", "select `a\\`, ?", {"p"}, {0}},
        {"select `a``:b`, :c", "select `a``:b`, ?", {"c"}, {0}},
        {"select 1 -- :a\n, :b", "select 1 -- :a\n, ?", {"b"}, {0}},
        {"select 1 --:a", "select 1 --?", {"a"}, {0}},
        {"select 1 # :a\n, :b", "select 1 # :a\n, ?", {"b"}, {0}},
        {"select /* :a\n :b */ :c", "select /* :a\n :b */ ?", {"c"}, {0}},
        {"select /* never closed :a", "select /* never closed :a", {}, {}},
        {"select a::b, :c", "select a::b, ?", {"c"}, {0}},
        {"set @v:=1, @w := :x", "set @v:=1, @w := ?", {"x"}, {0}},
        {"values (:x, :X, :y, :x)", "values (?, ?, ?, ?)", {"x", "y"}, {0, 0, 1, 0}},
        {"select :a_1,:b$2", "select ?,?", {"a_1", "b$2"}, {0, 1}},
        {"select :a\xC3\xA7\xC3\xA3o", "select ?", {"a\xC3\xA7\xC3\xA3o"}, {0}},
        {"select ': not', : x", "select ': not', : x", {}, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSql(c.in);
        EXPECT_EQ(parsed.text, c.sent) << c.in;
        EXPECT_EQ(parsed.names, c.names) << c.in;
        EXPECT_EQ(parsed.placeholders, c.placeholders) << c.in;
    }
}

struct ValuesCase {
    std::string in;
    std::string twoRows;  // empty: the statement cannot be repeated
};

TEST(ParseSql, RepeatsTheValuesListOfAnInsertOnly) {
    // Only the VALUE or VALUES list of an insert or replace repeats, and text after the list
    // appears once; two tuples become four with repeatedValues(2). An :a used again outside the
    // list, a SET or SELECT insert, an update or an unclosed list all make the statement
    // unrepeatable.
    const ValuesCase cases[] = {
        {"insert into t (a, b) values (:a, :b)", "insert into t (a, b) values (?, ?),(?, ?)"},
        {"INSERT INTO t VALUE(:a)", "INSERT INTO t VALUE(?),(?)"},
        {"replace into t values (:a)", "replace into t values (?),(?)"},
        {"insert into t (`values`) values (:a) -- done", "insert into t (`values`) values (?),(?) -- done"},
        {"insert into t values (:a, 1), (:b, 2)", "insert into t values (?, 1), (?, 2),(?, 1), (?, 2)"},
        {"insert into t values (:a) on duplicate key update a = values(a)",
         "insert into t values (?),(?) on duplicate key update a = values(a)"},
        {"insert into t values (f(:a, ')'))", "insert into t values (f(?, ')')),(f(?, ')'))"},
        {"insert into t values (:a) on duplicate key update a = :a", ""},
        {"insert into t set a = :a", ""},
        {"insert into t (a) select :a", ""},
        {"update t set a = :a", ""},
        {"insert into t values (:a", ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parseSql(c.in);
        EXPECT_EQ(parsed.canRepeatValues(), !c.twoRows.empty()) << c.in;
        if (parsed.canRepeatValues()) {
            EXPECT_EQ(parsed.repeatedValues(2), c.twoRows) << c.in;
        }
    }
    // isInsert looks past a leading comment and ignores case, and an 'insert' inside quotes does
    // not count.
    EXPECT_TRUE(parseSql("/* lead */ Insert into t values (:a)").isInsert);
    EXPECT_FALSE(parseSql("select 'insert'").isInsert);
}

TEST(QueryText, JoinsLinesAndRebuildsParametersOnEveryChange) {
    // The Connection is never connected, since parsing and parameter handling need no server.
    Connection never;
    Query q(never);
    q.addSql("insert into t ");
    q.addSql("(a, b) -- :commented");
    q.addSql(" values ");
    EXPECT_TRUE(q.paramNames().empty());
    q.addSql("(:a, :B)");
    // addSql joins the pieces with "\n", so the "-- :commented" comment ends at the line break and
    // the parameters after it are still found.
    EXPECT_EQ(q.sql(), "insert into t \n(a, b) -- :commented\n values \n(:a, :B)");
    EXPECT_EQ(q.paramNames(), (std::vector<std::string>{"a", "B"}));

    q.setArraySize(2);
    // The name "A" reaches the parameter "a", because lookup ignores case.
    q.setText("A", 1, "kept");
    q.addSql("on duplicate key update c = :c");
    EXPECT_EQ(q.paramNames(), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(q.arraySize(), 2u);
    // The rebuild keeps the array size of 2, so the new parameter :c already accepts row 1.
    q.setText("c", 1, "new rows exist too");

    q.clearSql();
    EXPECT_TRUE(q.paramNames().empty());
    // clearSql resets the array size to 0 as well as the parameters.
    EXPECT_EQ(q.arraySize(), 0u);
    q.addSql("values (:a)");
    q.setArraySize(1);
    // :b is not in the new text, so setting it throws.
    EXPECT_THROW(q.setText("b", 0, "x"), Error);
}

TEST(QueryText, ParameterMisuseIsAUsageError) {
    Connection never;
    Query q(never);
    q.addSql("insert into t values (:a)");
    q.setArraySize(3);
    // kindOf runs the action and returns the kind of the Error it throws; if nothing is thrown it
    // records a failure and returns Statement, which no check below expects.
    const auto kindOf = [](auto&& action) {
        try {
            action();
        } catch (const Error& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no error";
        return ErrorKind::Statement;
    };
    // With an array size of 3 the rows are 0 to 2, so row 3 is out of range.
    EXPECT_EQ(kindOf([&] { q.setText("a", 3, "x"); }), ErrorKind::Usage);
    EXPECT_EQ(kindOf([&] { q.setInt("nope", 0, 1); }), ErrorKind::Usage);
    EXPECT_EQ(kindOf([&] { q.executeArray(2, 2); }), ErrorKind::Usage);
    EXPECT_EQ(kindOf([&] { q.first(); }), ErrorKind::Usage);
    EXPECT_EQ(kindOf([&] { q.fieldText("a"); }), ErrorKind::Usage);
    EXPECT_EQ(kindOf([&] { q.open(); }), ErrorKind::Usage);  // never configured, and parameters
}

TEST(ConnectionParams, FirstLineNamingASettingCountsWhateverItsCase) {
    ConnectionParams p{"DriverID=MySQL", "SERVER=10.0.0.5", "Server=10.0.0.6", "Password=a=b ", "port = 3307",
                       "no equals sign", "User_Name="};
    EXPECT_EQ(p.value("server"), "10.0.0.5");
    EXPECT_EQ(p.value("Password"), "a=b ");
    EXPECT_EQ(p.value("Port"), " 3307");
    // An empty value after '=' differs from a setting that is absent, which gives nullopt, and the
    // line without '=' sets nothing.
    EXPECT_EQ(p.value("user_name"), "");
    EXPECT_EQ(p.value("Database"), std::nullopt);
    p.clear();
    EXPECT_EQ(p.value("Server"), std::nullopt);
}

TEST(ConnectionRefusesBeforeTouchingTheNetwork, EmptyOrBlankServer) {
    // An empty Server, a blank Server and no Server at all must each raise a Connection error that
    // mentions Server and leave connected() false.
    for (const auto* server : {"Server=", "Server=   ", "Database=varzelo"}) {
        Connection c;
        try {
            c.connect(ConnectionParams{server, "User_Name=root", "Password=secret"});
            ADD_FAILURE() << server;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Connection) << server;
            EXPECT_NE(std::string(e.what()).find("Server"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c.connected());
    }
}

}  // namespace
}  // namespace orv::db
