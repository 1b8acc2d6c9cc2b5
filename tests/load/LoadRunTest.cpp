/*
 * Drives loadAllTerminals and loadOneTerminal against the fixture's central server and tills, then
 * checks the LoadResult, what the RecordingObserver saw, the statements logged in `sent` and the
 * rows each till ends up with. Each test arranges rows through Sql sessions before the run and
 * reads the servers afterwards. The fixture's pdv row reads dtcarga "2000-01-01" and hrcarga
 * "01:02:03" until a load writes the stamp, so a till that was skipped can be told from one that
 * was loaded. Tests that alter a till's schema call resetTill at their end, so later tests start
 * again from the fixture schema.
 */
#include <stop_token>

#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

using Kind = Message::Kind;

// Nothing listens on this loopback address: connecting fails at once, as with a till switched off.
const std::string kDownTill = "127.0.0.250";

class LoadRunTest : public LoadFixture {
protected:
    // One product for resale (revenda 'S'), five customers and one cadfunc row; the counts checked
    // on loaded tills below (1 in cadprod, 5 in cadcliente, 1 in cadfunc) come from these rows.
    void addCentralData() {
        Sql central(centralHost());
        central.run("insert into cadprod (codprod, descricao, revenda) values (1, 'ARROZ', 'S')");
        central.run("insert into cadcliente (codcli, cliente) values (1, 'JOSE'), (2, 'MARIA'), (3, 'ANA'),"
                    " (4, 'RUI'), (5, 'LIA')");
        central.run("insert into cadfunc (codfunc, nome) values ('1', 'PEDRO')");
    }

    // Rows that exist only on the till, so a test can tell a replaced table (VELHO and ANTIGO
    // gone) from one left untouched.
    void addOldTillRows(const std::string& host) {
        Sql till(host);
        till.run("insert into cadprod (codprod, descricao) values (9, 'VELHO')");
        till.run("insert into cadcliente (codcli, cliente) values (99, 'ANTIGO')");
    }

    // Every row of every master table, concatenated in kMasterTables order; comparing it before
    // and after a run proves that the run wrote nothing to the central server.
    std::vector<std::vector<std::string>> centralSnapshot() {
        Sql central(centralHost());
        std::vector<std::vector<std::string>> all;
        for (const std::string& table : kMasterTables) {
            for (auto& row : central.rows("select * from " + table)) all.push_back(row);
        }
        return all;
    }
};

// The middle till is down, so till 0 is loaded, the run stops at index 1 and till 2 keeps VELHO
// and its 2000-01-01 stamp. The bar stands at 2 because it moved once, after till 0, and by the
// min(index + 2, count) rule seen in the four-till test that gives min(0 + 2, 3) = 2. The down
// till's label was shown before the failure.
TEST_F(LoadRunTest, StopsAtAnUnreachableTillAndKeepsTheOperatorsChoice) {
    addCentralData();
    addOldTillRows(till(2));
    const LoadOptions choice{.produtos = true, .clientes = false, .usuarios = false};

    const LoadResult result = loadAllTerminals(request({till(0), kDownTill, till(2)}, choice), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::TillNotLoaded);
    EXPECT_EQ(result.messages,
              (std::vector<Message>{{Kind::Error, "Atenção", "Não foi possível atualizar esse caixa " + kDownTill}}));
    // A failed run leaves tickOptionsAgain false, whereas the successful runs below set it.
    EXPECT_FALSE(result.tickOptionsAgain);
    EXPECT_EQ(result.stoppedAt, 1u);
    EXPECT_EQ(result.terminalCount, 3u);
    EXPECT_EQ(result.terminalPosition, 2u);
    EXPECT_EQ(observer.terminalRanges, std::vector<std::size_t>{3});
    EXPECT_EQ(observer.terminalPositions, std::vector<std::size_t>{2});
    EXPECT_EQ(observer.terminalLabels,
              (std::vector<std::string>{" ATUALIZANDO CAIXA: " + till(0) + " - PC-" + till(0),
                                        " ATUALIZANDO CAIXA: " + kDownTill + " - PC-" + kDownTill}));
    EXPECT_EQ(Sql(till(0)).column("select descricao from cadprod"), std::vector<std::string>{"ARROZ"});
    EXPECT_EQ(Sql(till(2)).column("select descricao from cadprod"), std::vector<std::string>{"VELHO"});
    EXPECT_EQ(Sql(till(2)).value("select dtcarga from pdv"), "2000-01-01");
}

// The central server is read only when a transfer needs it, and only after the till answered:
// a till that is down is reported as such, and a run with nothing to copy needs no central server.
TEST_F(LoadRunTest, CentralServerIsOpenedOnlyWhenATransferNeedsIt) {
    // A central server that cannot be reached, so any case that has to open it fails there.
    const db::ConnectionParams unreachable{"Server=127.0.0.251", "User_Name=root", "Password=" + password()};
    const LoadOptions nothing{.produtos = false, .clientes = false, .usuarios = false};
    struct Case {
        const char* name;
        std::vector<std::string> tills;
        LoadOptions options;
        LoadOutcome outcome;
        Kind kind;
    };
    // A down till is reported as TillNotLoaded with an Error, not as a central failure, so the
    // till is tried first. With nothing chosen, both tills succeed without the central server.
    // Choosing customers needs the central server, so that case ends as TransferFailed with an
    // ErrorReport.
    const Case cases[] = {
        {"a down till", {till(0), kDownTill}, nothing, LoadOutcome::TillNotLoaded, Kind::Error},
        {"nothing to copy", {till(0), till(1)}, nothing, LoadOutcome::Success, Kind::Information},
        {"customers to copy", {till(0)}, {.produtos = false, .clientes = true, .usuarios = false},
         LoadOutcome::TransferFailed, Kind::ErrorReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRequest r = request(c.tills, c.options);
        // Set after request() so that it replaces the central parameters the fixture filled in.
        r.central = unreachable;
        const LoadResult result = loadAllTerminals(r, observer);
        EXPECT_EQ(result.outcome, c.outcome);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].kind, c.kind) << result.messages[0].text;
    }
}

// till(0) is listed twice and is visited twice (four started indexes). After row i the bar reads
// min(i + 2, 4): 2, 3, 4, 4, one step ahead of the rows and capped at the count.
TEST_F(LoadRunTest, FourTillsMoveTheBarAsTheGridWould) {
    LoadOptions nothing{.produtos = false, .clientes = false, .usuarios = false};
    const LoadResult result = loadAllTerminals(request({till(0), till(1), till(2), till(0)}, nothing), observer);
    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(observer.terminalPositions, (std::vector<std::size_t>{2, 3, 4, 4}));
    EXPECT_EQ(observer.startedIndexes, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// With no terminals and an unreachable central server, the run still succeeds with the plural
// message. The range is set to 0 and there is no progress call, so neither a till nor the central
// server is opened.
TEST_F(LoadRunTest, AnEmptyTerminalListSucceedsWithoutConnecting) {
    LoadRequest empty = request({});
    empty.central = {"Server=127.0.0.251", "User_Name=root", "Password=" + password()};

    const LoadResult result = loadAllTerminals(empty, observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(result.messages, (std::vector<Message>{{Kind::Information, "Atenção", "Caixas atualizados com sucesso"}}));
    EXPECT_TRUE(result.tickOptionsAgain);
    EXPECT_EQ(observer.terminalRanges, std::vector<std::size_t>{0});
    EXPECT_TRUE(observer.terminalPositions.empty());
}

// With every option cleared, both tills are still visited and the bar moves twice (min(0 + 2, 2) =
// 2, then min(1 + 2, 2) = 2). Yet nothing is logged and the old rows and the stamp stay.
TEST_F(LoadRunTest, WithEveryOptionClearedTheTillsAreVisitedButNothingIsWritten) {
    addCentralData();
    addOldTillRows(till(0));
    addOldTillRows(till(1));

    const LoadResult result =
        loadAllTerminals(request({till(0), till(1)}, {.produtos = false, .clientes = false, .usuarios = false}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_TRUE(result.tickOptionsAgain);
    EXPECT_EQ(observer.terminalPositions, (std::vector<std::size_t>{2, 2}));
    // gtest evaluates the streamed message only when the check fails, that is only when `sent` is
    // non-empty, so front() is never called on an empty vector.
    EXPECT_TRUE(sent.empty()) << sent.front().sql;
    for (std::size_t i : {0, 1}) {
        Sql t(till(i));
        EXPECT_EQ(t.column("select descricao from cadprod"), std::vector<std::string>{"VELHO"});
        EXPECT_EQ(t.column("select cliente from cadcliente"), std::vector<std::string>{"ANTIGO"});
        EXPECT_EQ(t.value("select dtcarga from pdv"), "2000-01-01");
    }
}

// A customers-only load replaces cadcliente with the five central rows but leaves cadprod and both
// stamp columns as they were.
TEST_F(LoadRunTest, OnlyCustomersLeavesTheLoadStampAlone) {
    addCentralData();
    addOldTillRows(till(0));

    const LoadResult result =
        loadAllTerminals(request({till(0)}, {.produtos = false, .clientes = true, .usuarios = false}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    Sql t(till(0));
    EXPECT_EQ(t.count("cadcliente"), 5u);
    EXPECT_EQ(t.column("select descricao from cadprod"), std::vector<std::string>{"VELHO"});
    EXPECT_EQ(t.rows("select dtcarga, hrcarga from pdv"), (std::vector<std::vector<std::string>>{{"2000-01-01", "01:02:03"}}));
}

// The select yields "1" only when dtcarga is the server's current date and hrcarga has moved off
// the fixture's 01:02:03.
TEST_F(LoadRunTest, ProductsAreFollowedByTheLoadStamp) {
    addCentralData();
    loadAllTerminals(request({till(0)}, {.produtos = true, .clientes = false, .usuarios = false}), observer);
    Sql t(till(0));
    EXPECT_EQ(t.value("select dtcarga = current_date and hrcarga <> '01:02:03' from pdv"), "1");
}

// Without hrcarga, the stamp update cannot run on till 0. The run with default options still
// succeeds, and both tills get their cadprod row and till 0 its cadfunc row. resetTill then
// restores the dropped column.
TEST_F(LoadRunTest, AStampTheTillCannotTakeIsIgnored) {
    addCentralData();
    Sql(till(0)).run("alter table pdv drop column hrcarga");

    const LoadResult result = loadAllTerminals(request({till(0), till(1)}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(Sql(till(0)).count("cadprod"), 1u);
    EXPECT_EQ(Sql(till(0)).count("cadfunc"), 1u);
    EXPECT_EQ(Sql(till(1)).count("cadprod"), 1u);
    resetTill(till(0));
}

// A single load of a down till yields two messages: first the driver's text under "ORVANTE", then
// the error without the address appended, unlike the message from loadAllTerminals. The terminal
// bar and labels are never touched.
TEST_F(LoadRunTest, SingleLoadOfAnUnreachableTillShowsTheDriverTextThenTheMessage) {
    const LoadResult result = loadOneTerminal({kDownTill, "PC"}, request({}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::TillNotLoaded);
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].kind, Kind::Plain);
    EXPECT_EQ(result.messages[0].caption, "ORVANTE");
    EXPECT_FALSE(result.messages[0].text.empty());
    // The driver's text must not contain the password the session was opened with.
    EXPECT_EQ(result.messages[0].text.find(password()), std::string::npos);
    EXPECT_EQ(result.messages[1], (Message{Kind::Error, "Atenção", "Não foi possível atualizar esse caixa"}));
    EXPECT_FALSE(result.tickOptionsAgain);
    EXPECT_TRUE(observer.terminalRanges.empty());
    EXPECT_TRUE(observer.terminalLabels.empty());
}

TEST_F(LoadRunTest, SingleLoadLoadsOnlyThatTill) {
    addCentralData();

    // The terminal row passed in decides which till is loaded; the request's own address list is
    // empty.
    const LoadResult result = loadOneTerminal({till(1), "PC"}, request({}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Success);
    EXPECT_EQ(result.messages, (std::vector<Message>{{Kind::Information, "Atenção", "Caixa atualizado com sucesso"}}));
    EXPECT_TRUE(result.tickOptionsAgain);
    EXPECT_TRUE(observer.terminalPositions.empty());
    EXPECT_EQ(Sql(till(1)).count("cadcliente"), 5u);
    // till 0 was not in this run and keeps the empty cadcliente left by the fixture.
    EXPECT_EQ(Sql(till(0)).count("cadcliente"), 0u);
}

// Loading the central server as a till would empty the shop's own tables.
TEST_F(LoadRunTest, ARowThatLeadsBackToTheCentralServerIsNeverLoaded) {
    addCentralData();
    const auto before = centralSnapshot();
    struct Case {
        std::string address;
        std::string message;
    };
    const std::string centralReason = ": esse endereço leva ao servidor central, não a um caixa.";
    const Case cases[] = {
        {"localhost", "Não foi possível atualizar esse caixa localhost" + centralReason},
        {"127.0.0.1", "Não foi possível atualizar esse caixa 127.0.0.1" + centralReason},
        {centralHost(), "Não foi possível atualizar esse caixa " + centralHost() + centralReason},
        {"", "Não foi possível atualizar esse caixa: o endereço do caixa está em branco."},
        {"   ", "Não foi possível atualizar esse caixa: o endereço do caixa está em branco."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("address '" + c.address + "'");
        // Cleared for each case, so the check at the end of the loop covers only this case's two
        // runs.
        sent.clear();
        const LoadResult all = loadAllTerminals(request({c.address, till(0)}), observer);
        EXPECT_EQ(all.outcome, LoadOutcome::TillNotLoaded);
        EXPECT_EQ(all.messages, (std::vector<Message>{{Kind::Error, "Atenção", c.message}}));
        // The bar never moved, because the run stopped at the first row.
        EXPECT_EQ(all.terminalPosition, 0u);

        const LoadResult one = loadOneTerminal({c.address, "PC"}, request({}), observer);
        EXPECT_EQ(one.outcome, LoadOutcome::TillNotLoaded);
        EXPECT_EQ(one.messages, (std::vector<Message>{{Kind::Error, "Atenção", c.message}}));

        EXPECT_TRUE(sent.empty()) << sent.front().sql;
        EXPECT_EQ(centralSnapshot(), before);
    }
    // till(0) comes second in every list and is never loaded, because each run stops at the
    // refused first row.
    EXPECT_EQ(Sql(till(0)).count("cadprod"), 0u);
}

// till 0 has no cadfunc table, so its transfer fails with the server's own text naming the table,
// and the run stops at index 0 with no terminal progress. Customers are copied before cadfunc,
// which is why till 0 already holds five of them.
TEST_F(LoadRunTest, AFailedTransferEndsTheRunWithTheServersMessage) {
    addCentralData();
    Sql(till(0)).run("drop table cadfunc");
    addOldTillRows(till(1));

    const LoadResult result = loadAllTerminals(request({till(0), till(1)}), observer);

    EXPECT_EQ(result.outcome, LoadOutcome::TransferFailed);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].kind, Kind::ErrorReport);
    EXPECT_EQ(result.messages[0].caption, "ORVANTE");
    EXPECT_NE(result.messages[0].text.find("cadfunc"), std::string::npos) << result.messages[0].text;
    EXPECT_FALSE(result.tickOptionsAgain);
    EXPECT_EQ(result.stoppedAt, 0u);
    EXPECT_TRUE(observer.terminalPositions.empty());
    // What was written before the failure stays; the next till is not touched.
    EXPECT_EQ(Sql(till(0)).count("cadcliente"), 5u);
    EXPECT_EQ(Sql(till(1)).column("select cliente from cadcliente"), std::vector<std::string>{"ANTIGO"});
    // Recreates the cadfunc table dropped above.
    resetTill(till(0));
}

TEST_F(LoadRunTest, AStopRequestEndsTheRunBetweenRecords) {
    addCentralData();
    addOldTillRows(till(1));
    std::stop_source stop;
    // The bar stands at 2 after the first record (the cursor is on the second), at 3 after the
    // second: the stop comes before the third.
    observer.onRecordProgress = [&](std::size_t position) {
        // Requested inside the second progress call, so the run sees the stop before a third
        // record.
        if (position == 3) stop.request_stop();
    };
    LoadRequest r = request({till(0), till(1)}, {.produtos = false, .clientes = true, .usuarios = true});
    r.stop = stop.get_token();

    const LoadResult result = loadAllTerminals(r, observer);

    EXPECT_EQ(result.outcome, LoadOutcome::Stopped);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_FALSE(result.tickOptionsAgain);
    EXPECT_EQ(observer.recordProgressCalls, 2u);
    ASSERT_FALSE(sent.empty());
    // The cadcliente truncate is the last statement logged, and no cadcliente insert follows it.
    // till 1 is never reached and keeps ANTIGO.
    EXPECT_EQ(sent.back().sql, "truncate table cadcliente");
    EXPECT_EQ(Sql(till(1)).column("select cliente from cadcliente"), std::vector<std::string>{"ANTIGO"});
}

TEST_F(LoadRunTest, OptionsAreReadAgainForEveryTill) {
    addCentralData();
    LoadOptions boxes{.produtos = false, .clientes = true, .usuarios = true};
    // The operator clears "Clientes" while the first till is being loaded.
    observer.onTerminalStarted = [&](std::size_t index) {
        // Changed when till 1 starts. Till 1 then loads without customers but still gets cadfunc,
        // so readOptions is called for each till after terminalStarted.
        if (index == 1) boxes.clientes = false;
    };
    LoadRequest r = request({till(0), till(1)});
    r.readOptions = [&] { return boxes; };

    ASSERT_EQ(loadAllTerminals(r, observer).outcome, LoadOutcome::Success);

    EXPECT_EQ(Sql(till(0)).count("cadcliente"), 5u);
    EXPECT_EQ(Sql(till(1)).count("cadcliente"), 0u);
    EXPECT_EQ(Sql(till(1)).count("cadfunc"), 1u);
}

}  // namespace
}  // namespace orv::load::testing
