/*
 * Runs the load command against real central and till servers named by environment variables, and
 * checks exit statuses, till contents, printed lines and the recorded history. Before each test,
 * SetUp resets the central tables, registers every till in PDV with one old product, and writes
 * sys.txt into a test folder. It also points ORVANTE_HISTORY at a file in that same folder. Tests
 * stop and start till servers through stop and start, and TearDown brings back any server still
 * stopped. InterruptedLoadTest forks the built program and signals it while products are being
 * sent.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/ExitStatus.h"
#include "cli/LoadCommand.h"
#include "history/Reader.h"
#include "tests/support/Rig.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three tills registered in the central PDV, each holding an old product; the central server
// has new products, customers and users. `orvante load` finds the central server through a
// sys.txt in a folder of the test's own.
class LoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the rig's servers there is nothing to load, so the test is skipped instead of
        // failing.
        if (!std::getenv("ORVANTE_TEST_CENTRAL") || !std::getenv("ORVANTE_TEST_TILLS"))
            GTEST_SKIP() << "ORVANTE_TEST_CENTRAL / ORVANTE_TEST_TILLS are not set: no servers to load";
        tills_ = test::tills();
        // Tests address till(0), till(1) and till(2), so fewer than three cannot run them.
        ASSERT_GE(tills_.size(), 3u) << "these tests need three tills";
        const std::string central = test::central();
        // Empties PDV and the loaded tables so rows left by an earlier test cannot affect this
        // one.
        test::exec(central, "delete from PDV");
        for (const char* table : {"cadprod", "cadcliente", "cadfunc", "cadusuario"}) test::exec(central, std::string("delete from ") + table);
        test::exec(central, "insert into cadprod (codprod, descricao, revenda) values (1, 'ARROZ', 'S'), (2, 'FEIJAO', 'S')");
        test::exec(central, "insert into cadcliente (codcli, cliente) values (1, 'JOSE')");
        for (std::size_t i = 0; i < tills_.size(); ++i) {
            // Till i gets numero i+1 and computer name "PDV-0" plus that number; the printed lines
            // expect "(PDV-02)" for till(1).
            test::exec(central, "insert into PDV (ip, status, numero, computador) values ('" + tills_[i] +
                                    "', 'CAIXA LIVRE', " + std::to_string(i + 1) + ", 'PDV-0" + std::to_string(i + 1) + "')");
            test::exec(tills_[i], "delete from cadprod");
            // A till holding only this product (kOld) has not been loaded.
            test::exec(tills_[i], "insert into cadprod (codprod, descricao) values (9, 'VELHO')");
        }
        // One folder per process keeps the history and sys.txt apart from other test processes.
        folder_ = fs::path(::testing::TempDir()) / ("orvante-cli-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        writeSys(central);
        // The program and the tests read the run's history here, never in the user's own file.
        setenv("ORVANTE_HISTORY", historyPath().c_str(), 1);
    }

    std::string historyPath() const { return (folder_ / "historico.sqlite").string(); }

    // The newest run in the history, with its tills.
    history::RunRecord lastRun() const {
        history::Reader reader(historyPath());
        const std::vector<history::RunRecord> runs = reader.runs();
        if (runs.empty()) throw std::runtime_error("no run in the history");
        // Takes the first entry of runs() as the newest, then reads that run again with its tills;
        // value() throws if it cannot be found.
        return reader.run(runs.front().id).value();
    }

    void TearDown() override {
        // Restarts any server a test left stopped, even after a failed assertion, so later tests
        // find it running.
        for (const std::string& host : stopped_) test::startServer(host);
        if (!folder_.empty()) fs::remove_all(folder_);
        unsetenv("ORVANTE_HISTORY");
    }

    // sys.txt holds only the central server's host, on one line.
    void writeSys(const std::string& host) { std::ofstream(folder_ / "sys.txt") << host << "\n"; }

    void stop(const std::string& host) {
        test::stopServer(host);
        stopped_.push_back(host);
    }
    void start(const std::string& host) {
        test::startServer(host);
        // Removing the host keeps TearDown from starting it a second time.
        std::erase(stopped_, host);
    }

    int load(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        LoadEnvironment environment;
        // The first place is the test folder, where sys.txt was written.
        environment.places = {folder_.string(), ""};
        environment.settings = {};  // no files: the passwords come from the environment, as the rig's
        environment.out = &out_;
        environment.err = &err_;
        // Short waits keep the retry tests to a few seconds.
        environment.waits.firstWait = 300ms;
        environment.waits.longestWait = 1s;
        return runLoad(args, environment);
    }

    const std::string& till(std::size_t i) const { return tills_.at(i); }

    static std::vector<std::string> products(const std::string& host) {
        std::vector<std::string> names;
        // Row fields are optional; descricao is assumed not NULL here.
        for (const test::Row& row : test::rows(host, "select descricao from cadprod order by codprod")) names.push_back(*row.at(0));
        return names;
    }
    // The two central products, in codprod order, as a loaded till should hold them.
    const std::vector<std::string> kNew{"ARROZ", "FEIJAO"};
    const std::vector<std::string> kOld{"VELHO"};

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

    fs::path folder_;

private:
    std::vector<std::string> tills_;
    std::vector<std::string> stopped_;
    std::ostringstream out_;
    std::ostringstream err_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(LoadCommandTest, AStoppedTillIsReportedAndTheOthersAreLoaded) {
    stop(till(1));

    // One till out of three fails, so the status is kSomeNotLoaded and not a general failure.
    EXPECT_EQ(load({"--all", "--parallel", "2"}), kSomeNotLoaded) << err();

    EXPECT_EQ(products(till(0)), kNew);
    EXPECT_EQ(products(till(2)), kNew);
    EXPECT_TRUE(contains(out(), "2 de 3 caixas carregados; não carregados: " + till(1) + "\n")) << out();
    // Without --retry-for, the stopped till gets a single attempt.
    EXPECT_TRUE(contains(out(), "caixa " + till(1) + " (PDV-02): não carregado (1 tentativa): Não foi possível "
                                "atualizar esse caixa " + till(1) + ": ")) << out();
    // The server must be running again before its products can be read; they should still be the
    // old ones.
    start(till(1));
    EXPECT_EQ(products(till(1)), kOld);

    const history::RunRecord run = lastRun();
    EXPECT_EQ(run.origin, history::Origin::CommandLine);
    EXPECT_EQ(run.status, history::RunStatus::Ended);
    ASSERT_EQ(run.tills.size(), 3u);
    for (const history::TillRecord& t : run.tills) {
        const bool stopped = t.address == till(1);
        EXPECT_EQ(t.outcome, stopped ? history::TillOutcome::NotLoaded : history::TillOutcome::Loaded) << t.address;
        EXPECT_EQ(t.message.starts_with("Não foi possível atualizar esse caixa " + till(1)), stopped) << t.message;
    }
}

TEST_F(LoadCommandTest, AHistoryThatCannotBeWrittenWarnsOnceAndTheLoadsGoOn) {
    // A path under a regular file cannot be created, so every history write fails.
    setenv("ORVANTE_HISTORY", (folder_ / "sys.txt" / "historico.sqlite").c_str(), 1);  // under a file

    EXPECT_EQ(load({"--till", till(0)}), kAllLoaded) << err();

    EXPECT_EQ(products(till(0)), kNew);
    EXPECT_TRUE(contains(err(), "historico.sqlite")) << err();
    const std::string warnings = err();
    // Failing history writes should yield one warning line, not one per write.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}

TEST_F(LoadCommandTest, ParallelLoadsTheTillsAtTheSameTime) {
    // 30,000 extra products make each load long enough that all three should start before any
    // finishes; seq_1_to_30000 is MariaDB's sequence table.
    test::exec(test::central(), "insert into cadprod (codprod, descricao, revenda) select seq + 10, concat('P', seq), 'S' "
                                "from seq_1_to_30000");

    EXPECT_EQ(load({"--all", "--parallel", "3", "--tables", "products"}), kAllLoaded) << err();

    // Every till's start line must come before the first "loaded in" line.
    const std::size_t firstDone = out().find("carregado em");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(out().find("caixa " + till(i) + " (PDV-0" + std::to_string(i + 1) + "): carga iniciada"), firstDone)
            << out();
        // 30,002 is the 30,000 added products plus the two from SetUp.
        EXPECT_EQ(test::scalar(till(i), "select count(*) from cadprod"), "30002");
    }
}

TEST_F(LoadCommandTest, RetryForLoadsATillThatComesBackInTime) {
    stop(till(1));
    // Brings till(1) back after 1.5 s, well within the 30 s retry budget.
    std::thread comesBack([&] {
        std::this_thread::sleep_for(1500ms);
        start(till(1));
    });

    // Only two tills are named, so till(2) must stay untouched.
    const int status = load({"--till", till(1), "--till", till(0), "--retry-for", "30s"});
    comesBack.join();

    EXPECT_EQ(status, kAllLoaded) << out() << err();
    EXPECT_EQ(products(till(1)), kNew);
    EXPECT_EQ(products(till(0)), kNew);
    EXPECT_EQ(products(till(2)), kOld) << "a till that was not named is left alone";
    // The first failed attempt is still reported, even though the till is loaded in the end.
    EXPECT_TRUE(contains(out(), "caixa " + till(1) + " (PDV-02): falhou na tentativa 1: ")) << out();
    EXPECT_TRUE(contains(out(), "2 de 2 caixas carregados\n")) << out();
}

TEST_F(LoadCommandTest, WaitFreeLoadsATillInASaleOnlyOnceTheSaleHasEnded) {
    const std::string central = test::central();
    // Marks till(1) as in a sale in the central PDV table.
    test::exec(central, "update PDV set status = ' VENDA ' where ip = '" + till(1) + "'");
    int status = -1;
    // The load runs on its own thread so the test can end the sale while it waits; status is read
    // only after join.
    std::thread run([&] { status = load({"--all", "--wait-free", "--retry-for", "30s"}); });

    const auto loaded = [](const std::string& host) { return products(host) == std::vector<std::string>{"ARROZ", "FEIJAO"}; };
    // Waits up to 10 s for the other two tills, then one more second, so till(1) is checked while
    // its sale still lasts.
    for (int i = 0; i < 100 && !(loaded(till(0)) && loaded(till(2))); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    const std::vector<std::string> duringTheSale = products(till(1));
    test::exec(central, "update PDV set status = 'CAIXA LIVRE' where ip = '" + till(1) + "'");
    run.join();

    EXPECT_EQ(duringTheSale, kOld);
    EXPECT_EQ(status, kAllLoaded) << out() << err();
    EXPECT_EQ(products(till(1)), kNew);
    const std::string name = "caixa " + till(1) + " (PDV-02): ";
    const std::size_t waiting = out().find(name + "em venda; nova tentativa em ");
    const std::size_t started = out().find(name + "carga iniciada");
    EXPECT_NE(waiting, std::string::npos) << out();
    EXPECT_LT(waiting, started) << out();
    // Waiting for the sale must not count as a start: exactly one start line for till(1).
    EXPECT_EQ(out().find(name + "carga iniciada", started + 1), std::string::npos) << "started once: " << out();
}

TEST_F(LoadCommandTest, BadArgumentsAndAnUnreachableCentralServerHaveTheirOwnStatus) {
    // Bad arguments exit with kBadUsage before anything is printed to the normal output.
    EXPECT_EQ(load({}), kBadUsage);
    EXPECT_TRUE(contains(err(), "--all ou --till")) << err();
    EXPECT_EQ(load({"--all", "--tables", "prices"}), kBadUsage);
    EXPECT_TRUE(out().empty());

    // Rewrites sys.txt so the central server cannot be reached; the load must stop with
    // kCentralUnreadable and leave the tills untouched.
    writeSys("127.0.0.250");  // nothing listens there
    EXPECT_EQ(load({"--all"}), kCentralUnreadable);
    EXPECT_TRUE(contains(err(), "não foi possível conectar ao servidor central 127.0.0.250: ")) << err();
    EXPECT_EQ(products(till(0)), kOld);
}

TEST_F(LoadCommandTest, AnEmptyTerminalTableLoadsNothingAndSucceeds) {
    // With no tills registered, the load reports 0 of 0 and still exits with success.
    test::exec(test::central(), "delete from PDV");
    EXPECT_EQ(load({"--all"}), kAllLoaded) << err();
    EXPECT_TRUE(contains(out(), "0 de 0 caixas carregados\n")) << out();
    EXPECT_EQ(products(till(0)), kOld);
}

// The real program, sent `signal` while the products are on their way to the first till; its
// wait status. Its standard output goes to output.txt.
class InterruptedLoadTest : public LoadCommandTest {
protected:
    // Enough products that the transfer lasts long enough to be caught midway.
    static constexpr int kProducts = 150000;

    int interruptMidProducts(int signal) {
        test::exec(test::central(), "insert into cadprod (codprod, descricao, revenda) select seq + 10, concat('P', seq), "
                                    "'S' from seq_1_to_" + std::to_string(kProducts));
        const fs::path program = folder_ / "orvante";
        // ORVANTE_EXECUTABLE is the built program, copied beside sys.txt in the test folder.
        fs::copy_file(ORVANTE_EXECUTABLE, program);
        const std::string output = (folder_ / "output.txt").string();
        const std::string address = till(0);
        // What an earlier killed load left would pass for this load's progress.
        test::exec(address, "drop table if exists orvante_carga_cadprod");

        // The child sends its standard output to output.txt and runs the program on one till;
        // _exit(127) is reached only if execl fails. It inherits ORVANTE_HISTORY.
        const pid_t pid = fork();
        if (pid == 0) {
            const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDOUT_FILENO);
            execl(program.c_str(), "orvante", "load", "--till", address.c_str(), "--tables", "products", nullptr);
            _exit(127);
        }
        bool midProducts = false;
        // Polls for up to 10 s (400 × 25 ms) until the staging table appears on the till, the sign
        // that products are on their way.
        for (int i = 0; i < 400 && !midProducts; ++i) {
            midProducts = test::scalar(till(0), "select count(*) from information_schema.tables where table_schema = "
                                                "database() and table_name = 'orvante_carga_cadprod'") == "1";
            if (!midProducts) std::this_thread::sleep_for(25ms);
        }
        // The signal is sent and the child reaped even if the table never appeared, so no process
        // is left running.
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(midProducts) << "the load never reached the products";
        return status;
    }

    std::string output() const {
        std::ifstream file(folder_ / "output.txt");
        return {std::istreambuf_iterator<char>(file), {}};
    }

    void expectOldOrNewProducts() {
        const std::string count = test::scalar(till(0), "select count(*) from cadprod");
        // The till holds either its single old product or the whole new set of kProducts + 2,
        // never a partial table.
        EXPECT_TRUE(count == "1" || count == std::to_string(kProducts + 2)) << count << " products";
        if (count == "1") {
            EXPECT_EQ(products(till(0)), kOld);
        }
    }
};

TEST_F(InterruptedLoadTest, KilledMidProductsLeavesEveryTillTableWhole) {
    // SIGKILL gives the program no chance to end its run, so the history must show it as
    // interrupted.
    const int status = interruptMidProducts(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status));
    expectOldOrNewProducts();
    EXPECT_EQ(lastRun().status, history::RunStatus::Interrupted);
}

// systemctl stop: the run ends between two statements, says so and keeps the till's old table.
TEST_F(InterruptedLoadTest, StoppedMidProductsEndsQuicklyWithTheTillListed) {
    // After SIGTERM the program exits on its own with kSomeNotLoaded. Its run is recorded as ended
    // and the till as stopped.
    const int status = interruptMidProducts(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kSomeNotLoaded);
    EXPECT_TRUE(contains(output(), "0 de 1 caixas carregados; não carregados: " + till(0) + "\n")) << output();
    EXPECT_TRUE(contains(output(), "interrompid")) << output();
    EXPECT_EQ(products(till(0)), kOld);
    const history::RunRecord run = lastRun();
    EXPECT_EQ(run.status, history::RunStatus::Ended);
    ASSERT_EQ(run.tills.size(), 1u);
    EXPECT_EQ(run.tills[0].outcome, history::TillOutcome::Stopped);
}

}  // namespace
}  // namespace orv::cli
