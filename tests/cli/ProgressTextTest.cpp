/*
 * Checks the Portuguese text helpers used for load progress. These cover numbers with dot
 * thousands separators, seconds with a decimal comma, and rounded wait times. They also cover the
 * one-line journal messages for each till event, the column summary of a run, the table order for
 * the chosen options, and the LiveBoard lines each till shows while loading.
 */
#include <gtest/gtest.h>

#include "cli/ProgressText.h"

namespace orv::cli {
namespace {

using load::TillOutcome;
using std::chrono::milliseconds;

const load::TerminalRow kFirst{"10.0.0.2", "PDV-01"};
// The empty computer name drops the parenthesised name from this till's lines.
const load::TerminalRow kSecond{"10.0.0.3", ""};

load::TillReport report(load::TerminalRow terminal, TillOutcome outcome, unsigned attempts, std::string message = {}) {
    load::TillReport r;
    r.terminal = std::move(terminal);
    r.outcome = outcome;
    r.attempts = attempts;
    r.message = std::move(message);
    return r;
}

load::TillReport loaded() {
    load::TillReport r = report(kFirst, TillOutcome::Loaded, 1);
    r.seconds = 2.04;
    // The tables add up to 1200 + 34 = 1,234 rows, the total finishedLine prints.
    r.tables = {{"cadprod", 1200, 0, 1.0, "staging+rename"}, {"cadcliente", 34, 0, 0.1, "transaction"}};
    return r;
}

load::TillReport failed(unsigned attempts) {
    return report(kSecond, TillOutcome::NotLoaded, attempts, "Não foi possível atualizar esse caixa 10.0.0.3: Can't connect");
}

TEST(ProgressTextTest, NumbersAndTimesReadAsInPortuguese) {
    EXPECT_EQ(thousands(0), "0");
    EXPECT_EQ(thousands(999), "999");
    EXPECT_EQ(thousands(1000), "1.000");
    EXPECT_EQ(thousands(1234567), "1.234.567");
    // One decimal place, rounded: 2.04 gives "2,0" and 0.06 rounds up to "0,1".
    EXPECT_EQ(secondsText(2.04), "2,0 s");
    EXPECT_EQ(secondsText(0.06), "0,1 s");
    // Waits round to the nearest unit: 4.5 s gives 5 s and 90 s gives 2 min. 3,900 s is 65 min,
    // shown as "1 h 5 min", while a whole 2 h shows no minutes.
    EXPECT_EQ(waitText(milliseconds(4500)), "5 s");
    EXPECT_EQ(waitText(milliseconds(90'000)), "2 min");
    EXPECT_EQ(waitText(milliseconds(3'900'000)), "1 h 5 min");
    EXPECT_EQ(waitText(milliseconds(7'200'000)), "2 h");
}

TEST(ProgressTextTest, JournalLinesNameTheTillAndWhatHappened) {
    EXPECT_EQ(startedLine(kFirst, 1), "caixa 10.0.0.2 (PDV-01): carga iniciada (tentativa 1)");
    EXPECT_EQ(tableLine(kFirst, loaded().tables[0]),
              "caixa 10.0.0.2 (PDV-01): cadprod 1.200 linhas em 1,0 s (staging+rename)");
    EXPECT_EQ(finishedLine(loaded()), "caixa 10.0.0.2 (PDV-01): carregado em 2,0 s (1.234 linhas)");
    EXPECT_EQ(deferredLine(failed(2), milliseconds(8000)),
              "caixa 10.0.0.3: falhou na tentativa 2: Não foi possível atualizar esse caixa 10.0.0.3: Can't connect; "
              "nova tentativa em 8 s");
    // Three attempts take the plural; the loaded report with one attempt uses the singular.
    EXPECT_EQ(finishedLine(failed(3)),
              "caixa 10.0.0.3: não carregado (3 tentativas): Não foi possível atualizar esse caixa 10.0.0.3: Can't "
              "connect");
    // A till in a sale shows no attempt count, either while deferred or at the end.
    const load::TillReport busy = report(kSecond, TillOutcome::InSale, 4);
    EXPECT_EQ(deferredLine(busy, milliseconds(5000)), "caixa 10.0.0.3: em venda; nova tentativa em 5 s");
    EXPECT_EQ(finishedLine(busy), "caixa 10.0.0.3: não carregado: continua em venda");
}

TEST(ProgressTextTest, SummaryListsEveryTillInColumnsAndNamesTheOnesNotLoaded) {
    load::UnattendedResult result;
    // A stopped till shows "-" for both rows and time, while a failed one shows "-" rows but 0,0
    // s. Each column is padded to its widest entry plus two spaces.
    result.tills = {loaded(), failed(3), report({"10.0.0.4", "PDV-03"}, TillOutcome::Stopped, 0)};
    EXPECT_EQ(summaryText(result),
              "CAIXA     COMPUTADOR  RESULTADO      TENTATIVAS  LINHAS  TEMPO  MOTIVO\n"
              "10.0.0.2  PDV-01      carregado      1           1.234   2,0 s\n"
              "10.0.0.3              não carregado  3           -       0,0 s  Não foi possível atualizar esse caixa "
              "10.0.0.3: Can't connect\n"
              "10.0.0.4  PDV-03      interrompido   0           -       -\n"
              "1 de 3 caixas carregados; não carregados: 10.0.0.3, 10.0.0.4\n");

    EXPECT_EQ(summaryText({}), "CAIXA  COMPUTADOR  RESULTADO  TENTATIVAS  LINHAS  TEMPO  MOTIVO\n0 de 0 caixas carregados\n");
}

TEST(ProgressTextTest, TableOrderFollowsTheChosenTables) {
    // By default all six tables come in this order; choosing only customers leaves cadcliente
    // alone.
    EXPECT_EQ(tableOrder({}), (std::vector<std::string>{"cadprod", "u_cadmercosul", "cadcliente", "cadfunc",
                                                        "cadusuario", "cadperfil"}));
    EXPECT_EQ(tableOrder({.produtos = false, .clientes = true, .usuarios = false}),
              std::vector<std::string>{"cadcliente"});
}

TEST(LiveBoardTest, ShowsEachTillsTableRowsAndRate) {
    LiveBoard board({kFirst, kSecond}, tableOrder({}));
    EXPECT_EQ(board.lines(0), (std::vector<std::string>{"10.0.0.2 (PDV-01)  aguardando", "10.0.0.3           aguardando"}));

    // The arguments are till index, attempt number and start time in seconds.
    board.started(0, 1, 10.0);
    EXPECT_EQ(board.lines(10.0)[0], "10.0.0.2 (PDV-01)  cadprod");
    board.recordRange(0, 20000, 10.0);
    board.recordProgress(0, 5000);
    // 5,000 rows in the 2 s from 10.0 to 12.0 give 2,500 rows/s.
    EXPECT_EQ(board.lines(12.0)[0], "10.0.0.2 (PDV-01)  cadprod  5.000/20.000 linhas  2.500 linhas/s");

    // The tax table's rows, then a table reported done without rows of its own (nothing changed).
    board.tableDone(0);
    board.recordRange(0, 30, 13.0);
    // With no rows done yet, no rate is shown.
    EXPECT_EQ(board.lines(13.0)[0], "10.0.0.2 (PDV-01)  u_cadmercosul  0/30 linhas");
    board.tableDone(0);
    // The second and third tableDone move past u_cadmercosul and cadcliente to cadfunc; only the
    // first 30 characters are checked.
    board.tableDone(0);
    EXPECT_EQ(board.lines(13.0)[0].substr(0, 30), "10.0.0.2 (PDV-01)  cadfunc  0/");

    board.deferred(1, failed(1), milliseconds(5000));
    EXPECT_EQ(board.lines(13.0)[1], "10.0.0.3           falhou (1 tentativa), nova tentativa em 5 s: Não foi "
                                    "possível atualizar esse caixa 10.0.0.3: Can't connect");
    board.started(1, 2, 18.0);
    // A retry shows its attempt number after the current table.
    EXPECT_EQ(board.lines(18.0)[1], "10.0.0.3           cadprod  (tentativa 2)");

    board.finished(0, loaded());
    // A finished till shows the same text as finishedLine.
    EXPECT_EQ(board.lines(20.0)[0], "10.0.0.2 (PDV-01)  carregado em 2,0 s (1.234 linhas)");
}

}  // namespace
}  // namespace orv::cli
