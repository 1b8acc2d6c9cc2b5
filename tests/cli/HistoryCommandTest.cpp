// `orvante history` over a history file written here with fixed times (UTC), read as a person
// and as a script would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cli/HistoryCommand.h"
#include "history/Store.h"
#include "history/Writer.h"
#include "tests/history/TempFolder.h"

namespace orv::cli {
namespace {

using history::TillOutcome;

// Builds a UTC time in December 2026 (tm_mon counts from 0, so 11 is December), cut to
// milliseconds as the history stores it; timegm ignores the local zone.
history::TimePoint utc(int day, int hour, int minute = 0)
{
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(history::Clock::from_time_t(timegm(&parts)));
}

class HistoryCommandTest : public ::testing::Test {
protected:
    // Sets TZ to UTC for the whole suite, so times the command prints in local time match the
    // fixed UTC times written in SetUp.
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    // Each test gets a fresh TempFolder, so every test starts from these same two runs.
    void SetUp() override
    {
        history::WritableStore store = history::openForWriting(path);
        history::Writer writer(store.db);
        // Both runs carry this stamp; the run left without an end is expected to show as
        // interrupted.
        const history::ProcessStamp gone{1, "another boot", 1};
        // 1 December: both tills loaded by the countdown.
        auto run = writer.insertRun(utc(1, 10), history::Origin::Countdown, "balcao", gone);
        auto till = writer.insertTill(run, "10.0.0.2", "CAIXA1", utc(1, 10));
        // The fields are table, rows, bytes, seconds, way and the time the table was done.
        writer.insertTable(till, {"cadprod", 1200, 345678, 1.5, "staging+rename", utc(1, 10, 1)});
        writer.endTill(till, utc(1, 10, 1), TillOutcome::Loaded, "");
        till = writer.insertTill(run, "10.0.0.3", "CAIXA \"2\"", utc(1, 10, 1));
        // The failure message is printed after the till's line in text output and kept as
        // "message" in JSON.
        writer.endTill(till, utc(1, 10, 2), TillOutcome::NotLoaded, "Não foi possível atualizar esse caixa 10.0.0.3");
        writer.endRun(run, utc(1, 10, 2));
        // 3 December: a command-line run whose process died mid-till.
        run = writer.insertRun(utc(3, 2), history::Origin::CommandLine, "servidor", gone);
        // This till and its run are never ended, leaving the 3 December run unfinished.
        writer.insertTill(run, "10.0.0.3", "CAIXA \"2\"", utc(3, 2));
    }

    // Clears both streams so each call is checked on its own output; "now" is fixed at 3 December
    // 12:00 so relative --since values give fixed answers.
    int run(std::vector<std::string> args)
    {
        out.str({});
        err.str({});
        return runHistory(args, {path, utc(3, 12), &out, &err});
    }

    history::testing::TempFolder folder;
    // Declared after folder so the folder exists first; some tests reassign path to other files in
    // the same folder.
    std::string path = folder.file("historico.sqlite");
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(HistoryCommandTest, PrintsRunsNewestFirstWithTillsAndTables)
{
    // Durations come from the stored times: the run took 10:00 to 10:02, shown as 120.0 s, and
    // each till took 60.0 s.
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(out.str(),
              "2026-12-03 02:00:00  Linha de comando  servidor  Interrompida  0 de 1 caixas carregados\n"
              "    10.0.0.3        CAIXA \"2\"    Interrompido\n"
              "2026-12-01 10:00:00  Temporizador  balcao  Concluída  120.0 s  1 de 2 caixas carregados\n"
              "    10.0.0.2        CAIXA1       Carregado  60.0 s\n"
              "        cadprod             1200 linhas        345678 bytes     1.5 s  staging+rename\n"
              "    10.0.0.3        CAIXA \"2\"    Não carregado  60.0 s  Não foi possível atualizar esse caixa 10.0.0.3\n");
    EXPECT_TRUE(err.str().empty());
}

TEST_F(HistoryCommandTest, JsonForScripts)
{
    // --till keeps only the runs and the tills with that address, so run 1 lists one till here
    // although it loaded two.
    ASSERT_EQ(run({"--json", "--till", "10.0.0.2"}), 0);
    EXPECT_EQ(out.str(),
              "[\n"
              " {\"id\": 1, \"started_at\": \"2026-12-01T10:00:00.000Z\", \"ended_at\": \"2026-12-01T10:02:00.000Z\", "
              "\"origin\": \"countdown\", \"machine\": \"balcao\", \"status\": \"ended\", \"tills\": ["
              "{\"address\": \"10.0.0.2\", \"name\": \"CAIXA1\", \"started_at\": \"2026-12-01T10:00:00.000Z\", "
              "\"ended_at\": \"2026-12-01T10:01:00.000Z\", \"outcome\": \"loaded\", \"message\": \"\", \"tables\": ["
              "{\"table\": \"cadprod\", \"rows\": 1200, \"bytes\": 345678, \"seconds\": 1.500, \"way\": \"staging+rename\", "
              "\"done_at\": \"2026-12-01T10:01:00.000Z\"}]}]}\n"
              "]\n");

    // A date-only --since starts at midnight on that day, which drops the 1 December run; the
    // quotes in the till's name must come out escaped.
    ASSERT_EQ(run({"--json", "--since=2026-12-02"}), 0);
    EXPECT_NE(out.str().find("\"status\": \"interrupted\""), std::string::npos);
    EXPECT_NE(out.str().find("\"name\": \"CAIXA \\\"2\\\"\""), std::string::npos);
    EXPECT_EQ(out.str().find("countdown"), std::string::npos);
}

TEST_F(HistoryCommandTest, FiltersBySinceTillAndLimit)
{
    struct Case {
        std::vector<std::string> args;
        std::size_t runs;
    };
    // With now at 3 December 12:00, "12h" reaches back to 00:00 and keeps only the 02:00 run,
    // while "3d" keeps both. "2026-12-01 10:01" falls after run 1 started at 10:00, so it also
    // keeps one.
    const std::vector<Case> cases{
        {{"--since", "12h"}, 1},           {{"--since", "3d"}, 2},
        {{"--since", "2026-12-01 10:01"}, 1}, {{"--till", "10.0.0.2"}, 1},
        {{"--till", "10.0.0.2", "--till", "10.0.0.3"}, 2}, {{"--till", "10.0.0.9"}, 0},
        {{"--limit", "1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        ASSERT_EQ(run(args), 0);
        std::size_t runs = 0;
        // Counts runs by their "id" keys; in the JSON above, tills and tables carry no "id", so
        // each match is one run.
        for (std::size_t at = out.str().find("\"id\""); at != std::string::npos; at = out.str().find("\"id\"", at + 1))
            ++runs;
        EXPECT_EQ(runs, c.runs);
    }
}

TEST_F(HistoryCommandTest, BadUsageAndUnreadableFiles)
{
    // Each misuse should exit with status 1 and a message prefixed with the command name.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--since", "ontem"}, {"--limit", "0"}, {"--till"}, {"--color"}}) {
        EXPECT_EQ(run(bad), 1) << bad.front();
        EXPECT_NE(err.str().find("orvante history: "), std::string::npos);
    }

    // A history file that does not exist is not an error: status 0 and an empty JSON array.
    path = folder.file("nenhum.sqlite");
    EXPECT_EQ(run({"--json"}), 0);
    EXPECT_EQ(out.str(), "[]\n");

    // 4096 bytes of 'x' are not a database the store can open, so status 2 is expected.
    std::ofstream(folder.file("lixo.sqlite")) << std::string(4096, 'x');
    path = folder.file("lixo.sqlite");
    EXPECT_EQ(run({}), 2);
    EXPECT_NE(err.str().find("não pode ser lido"), std::string::npos);
}

TEST_F(HistoryCommandTest, HelpListsEveryOption)
{
    // Help exits 0 and is written to the normal output, not the error stream.
    ASSERT_EQ(run({"--help"}), 0);
    for (const char* option : {"--till", "--since", "--limit", "--json"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace orv::cli
