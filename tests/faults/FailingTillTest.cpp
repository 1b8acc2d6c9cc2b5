// Tills that fail while a run loads them: killed in the middle of a transfer, silent, out of
// reach, missing a column, refusing the login. Every run goes over three tills and the second one
// fails: the first is fully loaded, the second keeps its complete old or complete new content,
// the third is untouched, the central server is unchanged (checked after each test), and the run
// ends with the message the operator needs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

using load::LoadOptions;
using load::LoadOutcome;
using load::LoadResult;
using std::chrono::seconds;

const LoadOptions kFullLoad{.cargaCompleta = true};

class FailingTillTest : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        arrangeShop();
        snapshot();
    }

    const std::string& first() const { return tillHosts.at(0); }
    const std::string& second() const { return tillHosts.at(1); }
    const std::string& third() const { return tillHosts.at(2); }

    // The run reached the second till and stopped there.
    void expectStoppedAtTheSecond(const LoadResult& result) {
        EXPECT_EQ(result.stoppedAt, std::optional<std::size_t>(1));
        EXPECT_EQ(observer.startedIndexes, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(result.terminalPosition, 2u);
        EXPECT_EQ(tillContent(third()), tillsBefore.at(third())) << "the till after the failed one was touched";
    }
};

// --- killed in the middle of a transfer ---

struct KillCase {
    std::string name;
    LoadOptions options{};
    std::string statement{};  // killed just before this statement reaches the till...
    int occurrence = 1;
    std::string caption{};    // ...or while the record with this caption is being read
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledTillTest : public FailingTillTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledTillTest, TheRunEndsWithTheReportAndTheTillKeepsWholeTables) {
    const KillCase& c = GetParam();
    disturb(second());
    load::LoadRequest r = request({first(), second(), third()}, c.options);
    std::size_t till = 0;
    int seen = 0;
    bool killed = false;
    auto strike = [&] {
        if (++seen != c.occurrence || killed) return;
        killServer(second());
        killed = true;
    };
    observer.onTerminalStarted = [&](std::size_t index) { till = index; };
    r.tillStatementHook = [&](std::string_view sql, std::size_t) {
        if (till == 1 && !c.statement.empty() && sql.starts_with(c.statement)) strike();
    };
    observer.onRecordProgress = [&](std::size_t) {
        if (till == 1 && !c.caption.empty() && !observer.captions.empty() &&
            observer.captions.back().text == c.caption)
            strike();
    };

    const LoadResult result = runAll(r);

    ASSERT_TRUE(killed) << "the till was never killed";
    expectErrorReport(result);
    expectStoppedAtTheSecond(result);
    expectNew(first(), c.options);
    startServer(second());
    expectOldOrNew(second(), tillsBefore.at(second()), c.options);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledTillTest,
    ::testing::Values(
        KillCase{.name = "products_second_batch", .statement = "insert into orvante_carga_cadprod", .occurrence = 2},
        KillCase{.name = "products_just_before_the_swap", .statement = "rename table cadprod"},
        KillCase{.name = "products_swapped_old_table_not_yet_dropped", .statement = "drop table orvante_antiga_cadprod"},
        KillCase{.name = "tax_table", .statement = "insert into orvante_carga_u_cadmercosul"},
        KillCase{.name = "customers_while_their_rows_are_read", .caption = "CLIENTE: João Batista Araújo"},
        KillCase{.name = "employees", .statement = "insert into orvante_carga_cadfunc"},
        KillCase{.name = "users_in_place", .statement = "insert into cadusuario", .occurrence = 3},
        KillCase{.name = "profiles_of_a_full_load", .options = kFullLoad, .statement = "insert into orvante_carga_cadperfil"}),
    [](const auto& param) { return param.param.name; });

// --- silent: the server accepts the connection and then says nothing ---

// A run's client waits at most the connect timeout for the greeting and the read timeout for
// each answer; the client library may retry a read that timed out, so allow three reads, plus
// slack for the connections a run opens on the way.
seconds silentBound(const db::Timeouts& t) { return t.connect + 3 * t.read + seconds(5); }

TEST_F(FailingTillTest, ASilentTillEndsTheRunWithinTheTimeouts) {
    disturb(second());
    load::LoadRequest r = request({first(), second(), third()});
    r.timeouts = {.connect = seconds(2), .read = seconds(2), .write = seconds(2)};
    std::size_t till = 0;
    observer.onTerminalStarted = [&](std::size_t index) {
        till = index;
        if (index == 1) paused.pause(second());
    };

    const LoadResult result = runAll(r, silentBound(r.timeouts));

    expectTillNotLoaded(result, "Não foi possível atualizar esse caixa " + second());
    expectStoppedAtTheSecond(result);
    expectNew(first());
    paused.resume(second());
    EXPECT_EQ(tillContent(second()), tillsBefore.at(second()));
}

TEST_F(FailingTillTest, ATillFallingSilentInTheMiddleOfTheProductsEndsTheRunWithinTheTimeouts) {
    disturb(second());
    load::LoadRequest r = request({first(), second(), third()});
    r.timeouts = {.connect = seconds(2), .read = seconds(2), .write = seconds(2)};
    std::size_t till = 0;
    bool fellSilent = false;
    observer.onTerminalStarted = [&](std::size_t index) { till = index; };
    r.tillStatementHook = [&](std::string_view sql, std::size_t) {
        if (till == 1 && !fellSilent && sql.starts_with("insert into orvante_carga_cadprod")) {
            paused.pause(second());
            fellSilent = true;
        }
    };

    const LoadResult result = runAll(r, silentBound(r.timeouts) + seconds(5));

    ASSERT_TRUE(fellSilent);
    expectErrorReport(result);
    expectStoppedAtTheSecond(result);
    expectNew(first());
    // Woken up, the server may still carry out what reached it before the client gave up.
    paused.resume(second());
    expectOldOrNew(second(), tillsBefore.at(second()));
}

// --- out of reach: every packet to the address is dropped ---

// Runs a command; false when it fails.
bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Firewall rules are made only in a network namespace of the tests' own, never in the machine's.
bool privateNetwork() {
    FILE* links = popen("ip -o link show 2>/dev/null", "r");
    if (!links) return false;
    int lines = 0;
    for (int ch; (ch = std::fgetc(links)) != EOF;) lines += ch == '\n';
    return pclose(links) == 0 && lines == 1;  // the loopback only
}

TEST_F(FailingTillTest, AnAddressWhosePacketsAreDroppedEndsTheRunAfterTheConnectTimeout) {
    const std::string dropped = "127.0.0.77";
    if (!privateNetwork()) GTEST_SKIP() << "not in a private network namespace: no firewall rule is made here";
    if (!shell("iptables -A INPUT -d " + dropped + " -j DROP 2>/dev/null"))
        GTEST_SKIP() << "iptables cannot add a rule in this namespace";
    struct RuleGone {
        std::string address;
        ~RuleGone() { shell("iptables -D INPUT -d " + address + " -j DROP 2>/dev/null"); }
    } rule{dropped};
    load::LoadRequest r = request({first(), dropped, third()});
    r.timeouts = {.connect = seconds(2), .read = seconds(2), .write = seconds(2)};

    const LoadResult result = runAll(r);

    expectTillNotLoaded(result, "Não foi possível atualizar esse caixa " + dropped);
    expectStoppedAtTheSecond(result);
    EXPECT_GE(lastRunTime, r.timeouts.connect) << "the connection was not held up: is the rule in force?";
    EXPECT_LT(lastRunTime, r.timeouts.connect * 2 + seconds(10));
    expectNew(first());
}

// --- a till table without a column the load writes ---

struct MissingColumnCase {
    std::string table;
    std::string column;
};

void PrintTo(const MissingColumnCase& c, std::ostream* os) { *os << c.table << "." << c.column; }

class MissingColumnTest : public FailingTillTest, public ::testing::WithParamInterface<MissingColumnCase> {};

TEST_P(MissingColumnTest, TheServersWordsEndTheRunAndTheTableKeepsItsRows) {
    const MissingColumnCase& c = GetParam();
    disturb(second());
    exec(second(), "alter table " + c.table + " drop column " + c.column);
    const TableRows before = tillContent(second());

    const LoadResult result = runAll(request({first(), second(), third()}));

    expectErrorReport(result);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_NE(result.messages.front().text.find(c.column), std::string::npos) << result.messages.front().text;
    expectStoppedAtTheSecond(result);
    expectNew(first());
    EXPECT_EQ(tillContent(second()).at(c.table), before.at(c.table));
    for (const std::string& name : tillTableNames(second())) EXPECT_FALSE(isLeftover(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Tables, MissingColumnTest,
                         ::testing::Values(MissingColumnCase{"cadprod", "punit"},
                                           MissingColumnCase{"u_cadmercosul", "vigenciafim"},
                                           MissingColumnCase{"cadcliente", "obs"},
                                           MissingColumnCase{"cadfunc", "Senhavendedor"}),
                         [](const auto& param) { return param.param.table + "_" + param.param.column; });

// Users and profiles go row by row, and a row the till refuses twice is skipped without a word:
// a till whose user table lacks a column keeps its users, and the run reports success.
TEST_F(FailingTillTest, AUserTableWithoutAColumnKeepsItsUsersAndTheRunGoesOn) {
    disturb(second());
    exec(second(), "alter table cadusuario drop column liberapreco");
    const TableRows before = tillContent(second());

    const LoadResult result = runAll(request({first(), second(), third()}));

    EXPECT_EQ(result.outcome, LoadOutcome::Success) << describe(result.messages);
    EXPECT_EQ(tillContent(second()).at("cadusuario"), before.at("cadusuario"));
    EXPECT_NE(tillContent(second()).at("cadperfil"), before.at("cadperfil"));
    expectNew(first());
    expectNew(third());
}

// --- the login is refused ---

TEST_F(FailingTillTest, ARefusedLoginEndsTheRunAtThatTillWithItsAddress) {
    disturb(second());
    stopServer(second());
    startServer(second(), "uma-senha-qualquer");

    const LoadResult result = runAll(request({first(), second(), third()}));

    expectTillNotLoaded(result, "Não foi possível atualizar esse caixa " + second());
    expectStoppedAtTheSecond(result);
    expectNew(first());
    stopServer(second());
    startServer(second());
    EXPECT_EQ(tillContent(second()), tillsBefore.at(second()));
}

TEST_F(FailingTillTest, ARefusedLoginOfTheSingleTerminalLoadShowsTheDriversWordsThenTheMessage) {
    disturb(second());
    stopServer(second());
    startServer(second(), "uma-senha-qualquer");

    const LoadResult result = load::loadOneTerminal({second(), "PC"}, request({}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::TillNotLoaded);
    ASSERT_EQ(result.messages.size(), 2u) << describe(result.messages);
    EXPECT_EQ(result.messages[0].kind, load::Message::Kind::Plain);
    EXPECT_EQ(result.messages[0].caption, "ORVANTE");
    EXPECT_NE(result.messages[0].text.find("Access denied"), std::string::npos) << result.messages[0].text;
    EXPECT_EQ(result.messages[0].text.find(password()), std::string::npos);
    EXPECT_EQ(result.messages[1], (load::Message{load::Message::Kind::Error, "Atenção",
                                                 "Não foi possível atualizar esse caixa"}));
    stopServer(second());
    startServer(second());
    EXPECT_EQ(tillContent(second()), tillsBefore.at(second()));
}

}  // namespace
}  // namespace orv::test
