/*
 * Tests Connection against the rig's central server through CentralFixture. The tests cover how
 * connection settings are read, protocol compression, localhost, the kind and codes of errors from
 * failed connects and refused statements, reconnection after the server kills a session, and the
 * statement hook. Most tests build their own Connection and compare it with the fixture's
 * `connection`. SilentServerTest pauses a till's server so that the timeouts are what end the
 * wait.
 */
#include <string>
#include <utility>

#include "tests/db/CentralFixture.h"

namespace orv::db {
namespace {

using ConnectionTest = CentralFixture;

// Settings for root on the given host, in the varzelo database.
ConnectionParams rootOn(const std::string& host, const std::string& password) {
    return {"Server=" + host, "Database=varzelo", "User_Name=root", "Password=" + password};
}

TEST_F(ConnectionTest, FirstSettingCountsAndEverySessionSpeaksUtf8mb4) {
    Connection c;
    // Every setting appears twice, with a different key case and value. The checks below show that
    // the first occurrence wins whatever its key case, and that CharacterSet=latin1 does not stop
    // both directions speaking utf8mb4.
    c.connect(ConnectionParams{"DriverID=MySQL", "SERVER=" + test::central(), "Server=127.0.0.9",
                               "user_name=root", "PASSWORD=" + test::password(), "Password=wrong",
                               "Database=varzelo", "Database=mysql", "CharacterSet=latin1"});
    ASSERT_TRUE(c.connected());
    Query q(c);
    q.addSql("select database() db, @@character_set_client cs, @@character_set_results rs");
    q.open();
    EXPECT_EQ(q.fieldText("db"), "varzelo");
    EXPECT_EQ(q.fieldText("cs"), "utf8mb4");
    EXPECT_EQ(q.fieldText("rs"), "utf8mb4");

    // connect on a connected Connection is ignored, so the identity stays the central server's and
    // equals the fixture's.
    c.connect(rootOn("127.0.0.9", "whatever"));  // already connected: no effect
    EXPECT_EQ(c.identity(), connection.identity());
}

TEST_F(ConnectionTest, CompressSettingTurnsTheProtocolsCompressionOn) {
    // An empty line adds no setting. "True" and "1" turn compression on; "False" and an empty
    // value leave it off. Key case does not matter.
    const std::pair<std::string, std::string> cases[] = {
        {"", "OFF"}, {"Compress=True", "ON"}, {"compress=1", "ON"}, {"Compress=False", "OFF"}, {"Compress=", "OFF"}};
    for (const auto& [line, expected] : cases) {
        ConnectionParams params = rootOn(test::central(), test::password());
        if (!line.empty()) params.add(line);
        Connection c;
        c.connect(params);
        Query q(c);
        q.addSql("show session status like 'Compression'");
        q.open();
        EXPECT_EQ(q.fieldText("Value"), expected) << line;
        // A compressed session carries rows both ways like any other.
        q.close();
        q.clearSql();
        // A 100000-byte value checks that a large result still arrives whole on a compressed
        // session.
        q.addSql("select repeat('x', 100000) as v");
        q.open();
        EXPECT_EQ(q.fieldText("v").size(), 100000u) << line;
    }
}

TEST_F(ConnectionTest, LocalhostGoesOverTcpToTheSameServer) {
    // localhost can only match the central server's identity when that server is on the loopback
    // address.
    if (test::central() != "127.0.0.1")
        GTEST_SKIP() << "the central server is not on 127.0.0.1";
    Connection c;
    c.connect(rootOn("localhost", test::password()));
    EXPECT_EQ(c.identity(), connection.identity());
    const auto id = c.identity();
    // The identity reports port 3306, which shows the session went over TCP.
    EXPECT_EQ(id.port, 3306u);
    EXPECT_FALSE(id.hostname.empty());
    EXPECT_FALSE(id.datadir.empty());
}

TEST_F(ConnectionTest, NoServerAtTheAddressIsAConnectionError) {
    Connection c;
    const auto e = errorFrom([&] { c.connect(rootOn("127.0.0.9", test::password()), Timeouts{std::chrono::seconds(2)}); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection);
    EXPECT_TRUE(e.code() == 2002 || e.code() == 2003) << e.code() << ' ' << e.what();
    EXPECT_NE(std::string(e.what()).find("127.0.0.9"), std::string::npos) << e.what();
    EXPECT_FALSE(c.connected());
}

TEST_F(ConnectionTest, RefusedLoginIsAConnectionErrorWithoutThePassword) {
    // The wrong password contains the real one, so the two find checks below prove that neither
    // appears in the message.
    const std::string wrong = "Wr0ng-s3cret-" + test::password();
    Connection c;
    const auto e = errorFrom([&] { c.connect(rootOn(test::central(), wrong)); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection);
    EXPECT_EQ(e.code(), 1045u);
    EXPECT_EQ(e.sqlstate(), "28000");
    const std::string text = e.what();
    EXPECT_NE(text.find("Access denied"), std::string::npos) << text;
    EXPECT_EQ(text.find(wrong), std::string::npos) << text;
    EXPECT_EQ(text.find(test::password()), std::string::npos) << text;
    EXPECT_FALSE(c.connected());
}

TEST_F(ConnectionTest, UnknownDatabaseIsAConnectionError) {
    Connection c;
    const auto e = errorFrom([&] {
        c.connect(ConnectionParams{"Server=" + test::central(), "Database=no_such_db", "User_Name=root",
                                   "Password=" + test::password()});
    });
    EXPECT_EQ(e.kind(), ErrorKind::Connection);
    EXPECT_EQ(e.code(), 1049u);
}

TEST_F(ConnectionTest, RefusedStatementCarriesTheServersNumberAndState) {
    struct Case {
        const char* sql;
        unsigned code;
        const char* sqlstate;
    };
    // truncate is included to show it reports through the same Statement path as select.
    for (const auto& c : {Case{"select * from no_such_table", 1146, "42S02"},
                          Case{"selec 1", 1064, "42000"},
                          Case{"truncate table no_such_table", 1146, "42S02"}}) {
        const auto e = errorFrom([&] { connection.execute(c.sql); });
        EXPECT_EQ(e.kind(), ErrorKind::Statement) << c.sql;
        EXPECT_EQ(e.code(), c.code) << c.sql;
        EXPECT_EQ(e.sqlstate(), c.sqlstate) << c.sql;
    }
    // Refused statements leave the session connected and usable.
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(scalar("select 2"), "2");
}

TEST_F(ConnectionTest, KilledSessionIsAConnectionErrorAndTheNextUseReconnects) {
    // The server's id and the local session number are taken before the kill, so both can be
    // compared afterwards.
    const auto id = scalar("select connection_id()");
    const auto session = connection.sessionNumber();
    Connection killer;
    killer.connect(test::params(test::central()));
    killer.execute("kill " + id);

    const auto e = errorFrom([&] { connection.execute("select 1"); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.code() << ' ' << e.what();
    EXPECT_FALSE(connection.connected());

    // scalar opens a new Query, which reconnects; the new session gets a different server id and a
    // different sessionNumber.
    EXPECT_EQ(scalar("select 3"), "3");
    EXPECT_NE(scalar("select connection_id()"), id);
    EXPECT_NE(connection.sessionNumber(), session);
}

TEST_F(ConnectionTest, StatementHookSeesEveryCallOnce) {
    std::vector<std::pair<std::string, std::size_t>> seen;
    connection.setStatementHook([&](std::string_view sql, std::size_t rows) { seen.emplace_back(sql, rows); });
    connection.execute("do 1");
    scalar("select 1");
    errorFrom([&] { connection.execute("select * from no_such_table"); });
    // The hook sees every call once, including the one that failed. It received 1 for each execute
    // and 0 for the open.
    const decltype(seen) expected{{"do 1", 1}, {"select 1", 0}, {"select * from no_such_table", 1}};
    EXPECT_EQ(seen, expected);
}

// A server that accepts connections but never answers (stopped with SIGSTOP) must not hold the
// caller longer than the timeouts.
class SilentServerTest : public CentralFixture {
protected:
    // The fixture may already have skipped; returning then keeps the test from touching the rig's
    // tills.
    void SetUp() override {
        CentralFixture::SetUp();
        if (IsSkipped())
            return;
        if (!test::rigControls() || !std::getenv("ORVANTE_TEST_TILLS"))
            GTEST_SKIP() << "needs the rig's controls and a till";
        till_ = test::tills().front();
    }
    void TearDown() override {
        // A till is resumed only if this test paused it, so a paused server never outlives its
        // test.
        if (paused_)
            test::resumeServer(till_);
        CentralFixture::TearDown();
    }
    void pause() {
        test::pauseServer(till_);
        paused_ = true;
    }

    std::string till_;
    bool paused_ = false;
    // All three timeouts are 2 seconds.
    const Timeouts shortTimeouts{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};
};

TEST_F(SilentServerTest, ConnectGivesUp) {
    pause();
    Connection c;
    // The server is paused before the connect, so the handshake itself never gets an answer.
    const auto e = errorFrom([&] { c.connect(test::params(till_), shortTimeouts); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
    EXPECT_FALSE(c.connected());
}

TEST_F(SilentServerTest, StatementGivesUp) {
    Connection c;
    // The connect happens while the server runs; only the statement that follows meets the pause.
    c.connect(test::params(till_), shortTimeouts);
    pause();
    const auto e = errorFrom([&] { c.execute("select 1"); });
    EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
    EXPECT_FALSE(c.connected());
}

}  // namespace
}  // namespace orv::db
