/*
 * Shared helpers and the base fixture for the fault tests: it reads central and till contents into
 * comparable forms, prepares a shop whose tills hold rows of their own, runs loads under a time
 * bound and checks how a run ended. A test calls SetUp, then arrangeShop and snapshot, then runs a
 * load through runAll, then calls the expect helpers. TearDown resumes paused servers, brings a
 * disturbed central server back, compares the central checksum with the snapshot and resets every
 * till the test marked as disturbed.
 */
#include "tests/faults/FaultFixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/support/Watchdog.h"

namespace orv::test {

// tillContent keys its map by these names, arrangeShop truncates exactly these tables on each
// till, and expectOldOrNew checks them one by one, so a table added here is covered by all three.
const std::vector<std::string> kMasterTables{"cadprod", "u_cadmercosul", "cadcliente",
                                             "cadfunc", "cadusuario",    "cadperfil"};

// Each CHECKSUM TABLE row becomes its values separated by spaces, with NULL written as "NULL". The
// schema's sorted table list is appended, so a table created or dropped on the central server
// changes the text even when no checksum does. "extended" makes the server read every row instead
// of using a stored checksum.
std::string centralChecksum() {
    std::string text;
    for (const Row& row : rows(central(), "checksum table PDV, cadprod, u_cadmercosul, cadcliente, cadfunc,"
                                          " cadusuario, cadperfil extended")) {
        for (const auto& value : row) text += value.value_or("NULL") + " ";
        text += "\n";
    }
    for (const Row& row : rows(central(), "select table_name from information_schema.tables"
                                          " where table_schema = 'varzelo' order by 1")) {
        text += row.at(0).value_or("") + "\n";
    }
    return text;
}

TableRows tillContent(const std::string& host) {
    TableRows content;
    for (const std::string& table : kMasterTables) {
        // Rows are sorted so that two reads of the same content compare equal whatever order the
        // server returns them in.
        Rows all = rows(host, "select * from " + table);
        std::sort(all.begin(), all.end());
        content[table] = std::move(all);
    }
    return content;
}

std::set<std::string> tillTableNames(const std::string& host) {
    std::set<std::string> names;
    for (const Row& row : rows(host, "select table_name from information_schema.tables where table_schema = database()"))
        names.insert(row.at(0).value_or(""));
    return names;
}

std::string describe(const std::vector<load::Message>& messages) {
    std::ostringstream text;
    for (const load::Message& m : messages) text << "[" << m.caption << "] " << m.text << "\n";
    return text.str();
}

void FaultTest::SetUp() {
    // Without both variables or the rig controls the test is skipped rather than failed, so the
    // suite can run on a machine without servers.
    if (!std::getenv("ORVANTE_TEST_CENTRAL") || !std::getenv("ORVANTE_TEST_TILLS"))
        GTEST_SKIP() << "ORVANTE_TEST_CENTRAL / ORVANTE_TEST_TILLS are not set: no servers to fail";
    if (!rigControls()) GTEST_SKIP() << "the fault scenarios stop and start servers: they need ORVANTE_TEST_RIG";
    centralHost = central();
    tillHosts = tills();
    // Fewer than three tills fails the test, because every scenario needs a first, a second and a
    // third till.
    ASSERT_GE(tillHosts.size(), 3u) << "the fault scenarios need three tills";
}

void FaultTest::TearDown() {
    // Paused servers are resumed first, so the queries below and resetTill do not hang on a server
    // that is still paused.
    paused.resumeAll();
    if (centralHost.empty()) return;
    if (centralDisturbed_) {
        // A killed central server comes back with its data, unless the test brought it back.
        try {
            // A failing probe is taken to mean the central server is down, and it is started
            // again.
            scalar(centralHost, "select 1");
        } catch (const std::exception&) {
            startServer(centralHost);
        }
    }
    // centralBefore stays empty when a test never called snapshot, and then no comparison is made.
    if (!centralBefore.empty()) {
        EXPECT_EQ(centralChecksum(), centralBefore) << "the central tables changed";
    }
    for (const std::string& host : disturbed_) resetTill(host);
}

void FaultTest::arrangeShop(int extraProducts) {
    resetCentral();
    loadFixture(centralHost, "sample_shop");
    // Extra products get codes 100001 to 100000+N and the price seq/100; with N = 250 the last one
    // is 100250 at 2.50. The default of 6000 makes the products go in several batches.
    if (extraProducts > 0) {
        exec(centralHost, "insert into cadprod (codprod, descricao, punit, revenda) select 100000 + seq,"
                          " concat('PRODUTO EXTRA ', seq), seq / 100, 'S' from seq_1_to_" +
                              std::to_string(extraProducts));
    }
    // Each till is truncated and then given the same few rows, so every test starts from identical
    // old content whatever an earlier test left behind.
    for (const std::string& host : tillHosts) {
        for (const std::string& table : kMasterTables) exec(host, "truncate table " + table);
        exec(host, "insert into cadprod (codprod, descricao, punit) values (900001, 'VELHO 1', 1.5), (900002, 'VELHO 2', 2.5)");
        exec(host, "insert into u_cadmercosul (CodNCM, NomeNCM) values ('99999999', 'VELHA')");
        exec(host, "insert into cadcliente (codcli, cliente) values (90001, 'CLIENTE VELHO')");
        exec(host, "insert into cadfunc (codfunc, nome) values ('901', 'FUNCIONARIO VELHO')");
        exec(host, "insert into cadusuario (codusur, login) values (901, 'USUARIO VELHO')");
        exec(host, "insert into cadperfil (codperfil, perfil) values (901, 'PERFIL VELHO')");
    }
}

void FaultTest::snapshot() {
    centralBefore = centralChecksum();
    for (const std::string& host : tillHosts) tillsBefore[host] = tillContent(host);
}

load::LoadRequest FaultTest::request(const std::vector<std::string>& addresses, load::LoadOptions options) {
    load::LoadRequest r;
    for (const std::string& address : addresses) r.terminals.push_back({address, "PC-" + address});
    r.options = options;
    r.central = params(centralHost);
    // The till password is set here, and expectErrorReport checks that this same value never
    // appears in a report.
    r.tillPassword = password();
    return r;
}

load::LoadResult FaultTest::runAll(const load::LoadRequest& r, std::chrono::seconds bound) {
    // lastRunTime covers the whole run, including any time a paused server held it up; the
    // dropped-address test bounds it from both sides.
    const auto started = std::chrono::steady_clock::now();
    load::LoadResult result = watched([&] { return load::loadAllTerminals(r, observer); }, bound);
    lastRunTime = std::chrono::steady_clock::now() - started;
    return result;
}

load::LoadResult FaultTest::watched(const std::function<load::LoadResult()>& run, std::chrono::seconds bound) {
    // If the bound passes, a failure is recorded and every paused server is resumed, so that run()
    // can return and the test can finish its checks.
    Watchdog watchdog("the load run", bound, [&] {
        ADD_FAILURE() << "the load run outlasted its bound of " << bound.count()
                      << " s; the paused servers are resumed so that it can end";
        paused.resumeAll();
    });
    return run();
}

void FaultTest::expectOldOrNew(const std::string& host, const TableRows& before, load::LoadOptions options) {
    SCOPED_TRACE("till " + host);
    // The content left by the fault is read before the reload, because the reload overwrites it.
    const TableRows afterFault = tillContent(host);
    load::testing::RecordingObserver quiet;
    // A separate observer keeps the fixture's observer holding only what the run under test
    // recorded.
    const load::LoadResult reload = watched([&] { return load::loadAllTerminals(request({host}, options), quiet); });
    ASSERT_EQ(reload.outcome, load::LoadOutcome::Success) << describe(reload.messages);
    const TableRows fresh = tillContent(host);
    for (const std::string& table : kMasterTables) {
        const Rows& now = afterFault.at(table);
        // A table passes when it equals its old content or the content a clean reload gives, so a
        // mix of old and new rows fails.
        const bool old = now == before.at(table);
        const bool complete = now == fresh.at(table);
        EXPECT_TRUE(old || complete) << table << " holds " << now.size() << " rows: neither its old "
                                     << before.at(table).size() << " nor the new " << fresh.at(table).size();
    }
    // Staging tables are checked only after the reload, which must have removed anything the
    // failed run left.
    for (const std::string& name : tillTableNames(host)) EXPECT_FALSE(isLeftover(name)) << name;
}

void FaultTest::expectNew(const std::string& host, load::LoadOptions options) {
    SCOPED_TRACE("till " + host);
    const TableRows loaded = tillContent(host);
    load::testing::RecordingObserver quiet;
    const load::LoadResult reload = watched([&] { return load::loadAllTerminals(request({host}, options), quiet); });
    ASSERT_EQ(reload.outcome, load::LoadOutcome::Success) << describe(reload.messages);
    // If the reload changes nothing the till was already complete; the inequality that follows
    // also fails a till that was never loaded at all.
    EXPECT_EQ(loaded, tillContent(host));
    EXPECT_NE(loaded, tillsBefore.at(host));
}

void FaultTest::expectErrorReport(const load::LoadResult& result) {
    EXPECT_EQ(result.outcome, load::LoadOutcome::TransferFailed) << describe(result.messages);
    ASSERT_EQ(result.messages.size(), 1u) << describe(result.messages);
    const load::Message& m = result.messages.front();
    EXPECT_EQ(m.kind, load::Message::Kind::ErrorReport);
    EXPECT_EQ(m.caption, "ORVANTE");
    EXPECT_FALSE(m.text.empty());
    // The report is searched for the till password, which must not show.
    EXPECT_EQ(m.text.find(password()), std::string::npos) << "the password shows in the report";
    EXPECT_FALSE(result.tickOptionsAgain);
}

void FaultTest::expectTillNotLoaded(const load::LoadResult& result, const std::string& text) {
    EXPECT_EQ(result.outcome, load::LoadOutcome::TillNotLoaded) << describe(result.messages);
    ASSERT_EQ(result.messages.size(), 1u) << describe(result.messages);
    const load::Message& m = result.messages.front();
    EXPECT_EQ(m.kind, load::Message::Kind::Error);
    EXPECT_EQ(m.caption, "Atenção");
    EXPECT_EQ(m.text, text);
    EXPECT_FALSE(result.tickOptionsAgain);
}

}  // namespace orv::test
