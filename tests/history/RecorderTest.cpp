/*
 * Runs the history store end to end: a Recorder writes runs, tills and per-table figures into a
 * SQLite file inside a TempFolder, and a Reader, or a raw Database handle, reads them back.
 * Warnings reach a sink closure instead of being thrown, so each test can count them and check
 * their text. A run is recorded as runStarted, then tillStarted, tableDone and tillEnded per till,
 * then runEnded. Some tests fork a child to leave a run killed mid-write or to write as another
 * user, and the parent then inspects the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/Error.h"
#include "history/Reader.h"
#include "history/Recorder.h"
#include "history/Store.h"
#include "history/Writer.h"
#include "tests/history/TempFolder.h"

namespace orv::history {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Keeps every message passed to a Recorder's warning callback, in order, so tests can check both
// how many arrived and what they say.
struct Warnings {
    std::vector<std::string> seen;
    Recorder::Warn sink()
    {
        // The closure captures this, so the Warnings object must outlive every Recorder given the
        // sink; each fixture member and local here does.
        return [this](const std::string& message) { seen.push_back(message); };
    }
};

class RecorderTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder, so folder is built first and file() already has a path to join onto.
    std::string path = folder.file("historico.sqlite");
    Warnings warnings;

    // One run over two tills: the first loaded with two tables, the second unreachable.
    void recordTwoTillRun()
    {
        // The second argument is the number of days of history kept, which the pruning test below
        // relies on.
        Recorder recorder(path, 365, warnings.sink());
        recorder.runStarted({Origin::Countdown, "balcao"});
        const TillId first = recorder.tillStarted("10.0.0.2", "CAIXA1");
        recorder.tableDone(first, {"cadprod", 1200, 345678, 1.5, "staging+rename"});
        recorder.tableDone(first, {"cadcliente", 40, 9000, 0.25, "transaction"});
        // A loaded till ends with an empty message; the unreachable one below carries its error
        // text.
        recorder.tillEnded(first, TillOutcome::Loaded, {});
        const TillId second = recorder.tillStarted("10.0.0.3", "CAIXA2");
        recorder.tillEnded(second, TillOutcome::NotLoaded, "Não foi possível atualizar esse caixa 10.0.0.3");
        recorder.runEnded();
    }
};

TEST_F(RecorderTest, ARunReadsBackWithItsTillsAndTables)
{
    // Taken before the run, so startedAt can be bounded from below without assuming any clock
    // value.
    const TimePoint before = now();
    recordTwoTillRun();
    EXPECT_TRUE(warnings.seen.empty());

    Reader reader(path);
    const auto runs = reader.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, RunStatus::Ended);
    EXPECT_EQ(runs[0].origin, Origin::Countdown);
    EXPECT_EQ(runs[0].machine, "balcao");
    EXPECT_EQ(runs[0].tillCount, 2);
    // Only the till that ended as Loaded counts toward tillsLoaded, so two tills give a count of
    // 1.
    EXPECT_EQ(runs[0].tillsLoaded, 1);
    EXPECT_GE(runs[0].startedAt, before);
    ASSERT_TRUE(runs[0].endedAt);
    EXPECT_GE(*runs[0].endedAt, runs[0].startedAt);

    // run() gives the detailed record with tills and tables; an unknown id yields empty, as
    // checked with id + 1 below.
    const auto run = reader.run(runs[0].id);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->tills.size(), 2u);
    const TillRecord& loaded = run->tills[0];
    EXPECT_EQ(loaded.address, "10.0.0.2");
    EXPECT_EQ(loaded.name, "CAIXA1");
    EXPECT_EQ(loaded.outcome, TillOutcome::Loaded);
    ASSERT_EQ(loaded.tables.size(), 2u);
    EXPECT_EQ(loaded.tables[0].table, "cadprod");
    EXPECT_EQ(loaded.tables[0].rows, 1200);
    EXPECT_EQ(loaded.tables[0].bytes, 345678);
    EXPECT_DOUBLE_EQ(loaded.tables[0].seconds, 1.5);
    EXPECT_EQ(loaded.tables[0].way, "staging+rename");
    EXPECT_EQ(loaded.tables[1].table, "cadcliente");
    const TillRecord& unreachable = run->tills[1];
    EXPECT_EQ(unreachable.outcome, TillOutcome::NotLoaded);
    EXPECT_EQ(unreachable.message, "Não foi possível atualizar esse caixa 10.0.0.3");
    EXPECT_TRUE(unreachable.tables.empty());
    // The id after the only run does not exist, so run() answers empty instead of throwing.
    EXPECT_FALSE(reader.run(runs[0].id + 1));

    // One entry per till address, with its latest tables; they come back with cadcliente first,
    // unlike the recording order kept in the run record.
    const auto last = reader.lastLoads();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].address, "10.0.0.2");
    ASSERT_EQ(last[0].tables.size(), 2u);
    EXPECT_EQ(last[0].tables[0].table, "cadcliente");
    EXPECT_EQ(last[1].name, "CAIXA2");
    EXPECT_TRUE(last[1].tables.empty());

    // Both tills started at or after before, so both durations are returned.
    EXPECT_EQ(reader.tillDurations(before).size(), 2u);
}

TEST_F(RecorderTest, RunsFilterByTillAndStartNewestFirst)
{
    recordTwoTillRun();
    {
        Recorder recorder(path, 365, warnings.sink());
        // The machine name is passed empty, yet it reads back non-empty: the recorder supplies
        // one.
        recorder.runStarted({Origin::ContextMenu, ""});
        recorder.tillEnded(recorder.tillStarted("10.0.0.3", "CAIXA2"), TillOutcome::Loaded, "");
        recorder.runEnded();
    }
    Reader reader(path);
    const auto all = reader.runs();
    ASSERT_EQ(all.size(), 2u);
    // Newest first: the second, ContextMenu run comes back ahead of the earlier Countdown one.
    EXPECT_EQ(all[0].origin, Origin::ContextMenu);
    EXPECT_FALSE(all[0].machine.empty());

    auto forTill = [](std::string address) {
        RunFilter filter;
        filter.till = std::move(address);
        return filter;
    };
    auto since = [](TimePoint start) {
        RunFilter filter;
        filter.since = start;
        return filter;
    };
    EXPECT_EQ(reader.runs(forTill("10.0.0.2")).size(), 1u);
    EXPECT_EQ(reader.runs(forTill("10.0.0.3")).size(), 2u);
    EXPECT_TRUE(reader.runs(forTill("10.0.0.9")).empty());
    RunFilter newest;
    newest.limit = 1;
    EXPECT_EQ(reader.runs(newest).at(0).id, all[0].id);
    // Both runs may start within the same clock tick; then a since filter at the newer start
    // matches both, so the expected count becomes 2 instead of 1.
    EXPECT_EQ(reader.runs(since(all[0].startedAt)).size(), all[0].startedAt == all[1].startedAt ? 2u : 1u);
    EXPECT_TRUE(reader.runs(since(now() + std::chrono::hours(1))).empty());
}

// A process killed mid-run leaves a run with no end: it reads as interrupted, and the next
// recorder writes that down.
TEST_F(RecorderTest, AKilledRunShowsAsInterrupted)
{
    // The pipe lets the child tell the parent that its table row is written before the parent
    // reads the file and kills it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns from pause, so the recorder's destructor never runs and the run
        // stays open in the file.
        Recorder recorder(path, 365, {});
        recorder.runStarted({Origin::CommandLine, ""});
        const TillId till = recorder.tillStarted("10.0.0.2", "CAIXA1");
        recorder.tableDone(till, {"cadprod", 10, 100, 0.1, "staging+rename"});
        char done = 1;
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    // Blocks until the child's single byte arrives, so the run, till and table are already stored.
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    {
        Reader whileAlive(path);
        // While the writing process is alive, its open run reads as Running, so the Reader tells a
        // live writer from a dead one.
        EXPECT_EQ(whileAlive.runs().at(0).status, RunStatus::Running);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    Reader reader(path);
    const auto run = reader.run(reader.runs().at(0).id);
    ASSERT_TRUE(run);
    // After SIGKILL no end was stored, so the run reads Interrupted with no end time, and its open
    // till reads Interrupted while keeping its one table.
    EXPECT_EQ(run->status, RunStatus::Interrupted);
    EXPECT_FALSE(run->endedAt);
    ASSERT_EQ(run->tills.size(), 1u);
    EXPECT_EQ(run->tills[0].outcome, TillOutcome::Interrupted);
    EXPECT_EQ(run->tills[0].tables.size(), 1u);

    // Opening a new Recorder writes the interruption down in the stored rows; the raw query checks
    // the interrupted flag and the till outcome text directly.
    Recorder next(path, 365, warnings.sink());
    Database db(path, Database::Access::ReadOnly);
    Statement marked = db.prepare("select interrupted, (select outcome from tills) from runs");
    ASSERT_TRUE(marked.step());
    EXPECT_EQ(marked.integer(0), 1);
    EXPECT_EQ(marked.text(1), "interrupted");
}

TEST_F(RecorderTest, ARunItsRecorderDroppedUnendedIsInterrupted)
{
    {
        // Unlike the killed case, the recorder is destroyed normally, but with its run and till
        // still open.
        Recorder recorder(path, 365, warnings.sink());
        recorder.runStarted({Origin::Button, ""});
        recorder.tillStarted("10.0.0.2", "CAIXA1");
    }
    Reader reader(path);
    EXPECT_EQ(reader.runs().at(0).status, RunStatus::Interrupted);
}

TEST_F(RecorderTest, RunsOlderThanTheKeptDaysAreRemovedWithTheirTills)
{
    {
        // Runs go straight through the Writer so their start times can be backdated: one 400 days
        // old, one 30.
        WritableStore store = openForWriting(path);
        Writer writer(store.db);
        const auto day = std::chrono::days(1);
        for (const auto age : {400 * day, 30 * day}) {
            const TimePoint started = now() - age;
            const auto run = writer.insertRun(started, Origin::Countdown, "balcao", ProcessStamp::current());
            const auto till = writer.insertTill(run, "10.0.0.2", "CAIXA1", started);
            writer.insertTable(till, {"cadprod", 1, 1, 0.1, "staging+rename", started});
            writer.endTill(till, started, TillOutcome::Loaded, "");
            writer.endRun(run, started);
        }
    }
    { Recorder recorder(path, 365, warnings.sink()); }

    // Opening a Recorder with 365 kept days removes the 400-day run and keeps the 30-day one.
    Reader reader(path);
    const auto runs = reader.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LT(now() - runs[0].startedAt, std::chrono::days(31));
    Database db(path, Database::Access::ReadOnly);
    // One till and one table row remain, so the removed run's till and table rows went with it.
    Statement counts = db.prepare("select (select count(*) from tills), (select count(*) from till_tables)");
    ASSERT_TRUE(counts.step());
    EXPECT_EQ(counts.integer(0), 1);
    EXPECT_EQ(counts.integer(1), 1);
    EXPECT_TRUE(warnings.seen.empty());
}

// Whatever is wrong with the file, a run goes on: one warning, and no call throws.
void recordQuietly(const std::string& path, Warnings& warnings)
{
    // Every call here must return normally even when the file cannot be used.
    Recorder recorder(path, 365, warnings.sink());
    recorder.runStarted({Origin::Button, ""});
    const TillId till = recorder.tillStarted("10.0.0.2", "CAIXA1");
    recorder.tableDone(till, {"cadprod", 1, 1, 0.1, "staging+rename"});
    recorder.tillEnded(till, TillOutcome::Loaded, "");
    recorder.runEnded();
    // After runEnded, or when the file never opened, the recorder is no longer recording.
    EXPECT_FALSE(recorder.recording());
}

TEST_F(RecorderTest, AFileThatCannotBeMadeWarnsOnce)
{
    // A plain file where a folder should be makes the nested path impossible; a directory sitting
    // at the file's own path is the second bad case.
    std::ofstream(folder.file("not-a-folder")) << "x";
    fs::create_directory(folder.file("a-folder"));
    for (const std::string& bad : {folder.file("not-a-folder/historico.sqlite"), folder.file("a-folder")}) {
        SCOPED_TRACE(bad);
        Warnings seen;
        recordQuietly(bad, seen);
        ASSERT_EQ(seen.seen.size(), 1u);
        // The single warning must contain the bad path.
        EXPECT_NE(seen.seen[0].find(bad), std::string::npos) << seen.seen[0];
    }
}

TEST_F(RecorderTest, AMissingFolderIsMade)
{
    // Two parent folders are missing; the recorder creates them and raises no warning.
    const std::string nested = folder.file("dados/orvante/historico.sqlite");
    { Recorder recorder(nested, 365, warnings.sink()); recorder.runStarted({}); recorder.runEnded(); }
    EXPECT_TRUE(warnings.seen.empty());
    EXPECT_EQ(Reader(nested).runs().size(), 1u);
}

// Root writes to any file, so the read-only case runs as the unprivileged user where it can.
TEST_F(RecorderTest, AReadOnlyFileWarnsOnceAndKeepsItsRecords)
{
    recordTwoTillRun();
    // Only the owner keeps write access to the folder, and the file itself becomes read-only for
    // everyone.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Running as root, the child switches to uid and gid 65534 so the read-only permissions
        // take effect; exit code 3 marks a failed switch.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        Warnings seen;
        recordQuietly(path, seen);
        ::_exit(seen.seen.size() == 1 && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 0 means exactly one warning and no failed expectation inside the child.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The run recorded before is still readable, and no new run was added.
    EXPECT_EQ(Reader(path).runs().size(), 1u);
}

TEST_F(RecorderTest, ACorruptFileIsMovedAsideAndANewOneStarted)
{
    // Eight KiB of a single repeated byte, which is not a database.
    const std::string garbage(8192, '\x5a');
    std::ofstream(path, std::ios::binary) << garbage;

    recordTwoTillRun();
    ASSERT_EQ(warnings.seen.size(), 1u);
    EXPECT_NE(warnings.seen[0].find("danificado"), std::string::npos) << warnings.seen[0];

    // The damaged file is renamed with a historico.corrompido- prefix beside the new one; exactly
    // one such file must exist, be named in the warning and keep its bytes unchanged.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("historico.corrompido-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(warnings.seen[0].find(aside[0].string()), std::string::npos);
    std::ifstream kept(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
    // The two-till run still went into a fresh file at the original path.
    EXPECT_EQ(Reader(path).runs().size(), 1u);
}

TEST_F(RecorderTest, ReadingAMissingOrForeignFileFails)
{
    // Unlike a Recorder, a Reader throws on a missing file instead of creating it.
    EXPECT_THROW(Reader(folder.file("none.sqlite")), Error);
    { Database other(path, Database::Access::ReadWrite); other.exec("create table x (y)"); }
    // A SQLite file with an unrelated schema is refused as well.
    EXPECT_THROW(Reader{path}, Error);
}

}  // namespace
}  // namespace orv::history
