// Odd addresses in the terminal table: blank, the central server under any of its names, IPv6,
// no address at all. Each ends the run at that row with a message of its own, within the connect
// timeout, and none of them ever loads the central server: its tables are checked unchanged after
// every case, and the tills are untouched.
#include <unistd.h>

#include <string>

#include "tests/faults/FaultFixture.h"

namespace orv::test {
namespace {

using std::chrono::seconds;

// CentralOrUnreachable: the client library may read such an address in its own way. The one
// here takes "127.0.0.2'; drop ..." to the central server's 127.0.0.1, where the identity check
// refuses it.
enum class Ending { Blank, Central, Unreachable, CentralOrUnreachable };

struct OddRow {
    std::string name;
    std::string ip;
    Ending ending;
};

void PrintTo(const OddRow& c, std::ostream* os) { *os << c.name; }

std::string unreachable(const std::string& ip) { return "Não foi possível atualizar esse caixa " + ip; }

std::string expectedText(const OddRow& c) {
    switch (c.ending) {
        case Ending::Blank: return "Não foi possível atualizar esse caixa: o endereço do caixa está em branco.";
        case Ending::Central:
            return "Não foi possível atualizar esse caixa " + c.ip + ": esse endereço leva ao servidor central, não a um caixa.";
        case Ending::Unreachable: return unreachable(c.ip);
        case Ending::CentralOrUnreachable: break;
    }
    return {};
}

class OddTerminalRowTest : public FaultTest, public ::testing::WithParamInterface<OddRow> {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        arrangeShop(0);
        snapshot();
    }

    void expectTillsUntouched() {
        for (const std::string& host : tillHosts) EXPECT_EQ(tillContent(host), tillsBefore.at(host)) << host;
    }

    const db::Timeouts timeouts{.connect = seconds(2), .read = seconds(5), .write = seconds(5)};
};

TEST_P(OddTerminalRowTest, TheRunStopsThereWithItsOwnMessage) {
    const OddRow& c = GetParam();
    load::LoadRequest r = request({c.ip, tillHosts.at(0)});
    r.timeouts = timeouts;

    const load::LoadResult result = runAll(r);

    if (c.ending == Ending::CentralOrUnreachable) {
        EXPECT_EQ(result.outcome, load::LoadOutcome::TillNotLoaded) << describe(result.messages);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_TRUE(result.messages[0].text == unreachable(c.ip) ||
                    result.messages[0].text == expectedText({c.name, c.ip, Ending::Central}))
            << result.messages[0].text;
    } else {
        expectTillNotLoaded(result, expectedText(c));
    }
    EXPECT_EQ(result.stoppedAt, std::optional<std::size_t>(0));
    EXPECT_EQ(result.terminalPosition, 0u);
    // A name goes to the system's resolver first, whose wait the connect timeout does not bound
    // (here about 4 s without a reachable name server).
    EXPECT_LT(lastRunTime, timeouts.connect + seconds(8));
    expectTillsUntouched();
}

TEST_P(OddTerminalRowTest, TheSingleTerminalLoadEndsWithTheMessageAndWritesNothing) {
    const OddRow& c = GetParam();
    if (c.ending == Ending::CentralOrUnreachable) GTEST_SKIP() << "told apart by the all-terminals case";
    load::LoadRequest r = request({});
    r.timeouts = timeouts;

    const load::LoadResult result = load::loadOneTerminal({c.ip, "PC"}, r, observer);

    EXPECT_EQ(result.outcome, load::LoadOutcome::TillNotLoaded) << describe(result.messages);
    ASSERT_FALSE(result.messages.empty());
    const std::string last = c.ending == Ending::Unreachable ? "Não foi possível atualizar esse caixa" : expectedText(c);
    EXPECT_EQ(result.messages.back(), (load::Message{load::Message::Kind::Error, "Atenção", last}));
    if (c.ending == Ending::Unreachable) {
        // First the driver's own words, as the single-terminal load always showed them.
        ASSERT_EQ(result.messages.size(), 2u) << describe(result.messages);
        EXPECT_EQ(result.messages[0].kind, load::Message::Kind::Plain);
        EXPECT_FALSE(result.messages[0].text.empty());
        EXPECT_EQ(result.messages[0].text.find(password()), std::string::npos);
    } else {
        EXPECT_EQ(result.messages.size(), 1u) << describe(result.messages);
    }
    expectTillsUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OddTerminalRowTest,
    ::testing::Values(OddRow{"empty", "", Ending::Blank},
                      OddRow{"blanks", "   ", Ending::Blank},
                      OddRow{"tab_and_line_end", "\t\r\n", Ending::Blank},
                      OddRow{"localhost", "localhost", Ending::Central},
                      OddRow{"localhost_in_capitals", "LOCALHOST", Ending::Central},
                      OddRow{"central_address", "127.0.0.1", Ending::Central},
                      OddRow{"central_address_short_form", "127.1", Ending::Central},
                      OddRow{"central_address_as_a_number", "2130706433", Ending::Central},
                      OddRow{"central_address_with_blanks", " 127.0.0.1 ", Ending::Unreachable},
                      OddRow{"central_address_with_port", "127.0.0.1:3306", Ending::Unreachable},
                      OddRow{"ipv6_loopback", "::1", Ending::Unreachable},
                      OddRow{"ipv6_elsewhere", "2001:db8::1", Ending::Unreachable},
                      OddRow{"octet_out_of_range", "300.1.1.1", Ending::Unreachable},
                      OddRow{"very_long_text", std::string(2000, 'x') + ".caixa", Ending::Unreachable},
                      OddRow{"name_that_does_not_resolve", "caixa-inexistente.invalid", Ending::Unreachable},
                      OddRow{"sql_in_the_address", "127.0.0.2'; drop table cadprod; --", Ending::CentralOrUnreachable}),
    [](const auto& param) { return param.param.name; });

// The machine's own name leads to this machine, where the central server may or may not answer:
// the run is refused either way, never loaded.
TEST_F(FaultTest, TheMachinesOwnNameIsNeverLoaded) {
    arrangeShop(0);
    snapshot();
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    load::LoadRequest r = request({name, tillHosts.at(0)});
    r.timeouts = {.connect = seconds(2), .read = seconds(5), .write = seconds(5)};

    const load::LoadResult result = runAll(r);

    EXPECT_EQ(result.outcome, load::LoadOutcome::TillNotLoaded) << describe(result.messages);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_TRUE(result.messages[0].text.starts_with(unreachable(name))) << result.messages[0].text;
    for (const std::string& host : tillHosts) EXPECT_EQ(tillContent(host), tillsBefore.at(host)) << host;
}

}  // namespace
}  // namespace orv::test
