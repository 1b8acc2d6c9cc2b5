// The loads that the window and the command line start carry the client timeouts a load is
// meant to have: 5 s to connect, 30 s to read and to write. Read from the sockets of the sessions
// the run itself opened, and timed against a till that accepts the connection and says nothing.
#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "cli/ExitStatus.h"
#include "cli/LoadCommand.h"
#include "tests/app/RunSupport.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PausedServers.h"
#include "tests/support/SessionSockets.h"
#include "tests/support/Watchdog.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Once logged in, a load's session waits at most 30 s for each read and each write.
const SocketTimeouts kLoadSession{30s, 30s};
// What the client library sets on a socket before the login has completed: nothing yet, then the
// connect timeout.
const SocketTimeouts kUnset{0ms, 0ms};
const SocketTimeouts kHandshake{5s, 5s};
// A till that says nothing ends its attempt after the 5 s connect timeout; the slack covers the
// central server's part of the run on a busy machine.
constexpr auto kSilentAtLeast = 4500ms;
constexpr auto kSilentAtMost = 15s;

// The sessions a run opened to the till and to the central server, as they stood each time the
// run was looked at; sessions open before the run (the window's own) are left out.
class SessionRecord {
public:
    explicit SessionRecord(std::string till) : till_(std::move(till)), before_(sessionsTo(central())) {}

    // Sessions still in their handshake are passed over: one looked at from another thread may
    // be closed before it is seen logged in.
    void look() {
        std::lock_guard lock(mutex_);
        for (const auto& [inode, timeouts] : sessionsTo(till_))
            if (loggedIn(timeouts)) tillSessions_[inode] = timeouts;
        for (const auto& [inode, timeouts] : sessionsTo(central()))
            if (!before_.contains(inode) && loggedIn(timeouts)) centralSessions_[inode] = timeouts;
    }

    void expectLoadTimeouts() {
        std::lock_guard lock(mutex_);
        EXPECT_FALSE(tillSessions_.empty()) << "no session to the till was seen during the run";
        EXPECT_FALSE(centralSessions_.empty()) << "no session of the run's own to the central server was seen";
        for (const auto& [inode, timeouts] : tillSessions_) expectLoadSession("till", timeouts);
        for (const auto& [inode, timeouts] : centralSessions_) expectLoadSession("central", timeouts);
    }

private:
    // The client library sets the two timeouts one after the other once logged in: a socket seen
    // between the two still holds the handshake's value on one side and is passed over too.
    static bool loggedIn(const SocketTimeouts& t) {
        return t != kUnset && t.receive != kHandshake.receive && t.send != kHandshake.send;
    }

    static void expectLoadSession(const char* server, const SocketTimeouts& t) {
        EXPECT_EQ(t, kLoadSession) << "a session to the " << server << " reads with a " << t.receive.count()
                                   << " ms and writes with a " << t.send.count() << " ms timeout";
    }

    std::string till_;
    std::map<unsigned long, SocketTimeouts> before_;
    std::mutex mutex_;
    std::map<unsigned long, SocketTimeouts> tillSessions_;     // guarded by mutex_
    std::map<unsigned long, SocketTimeouts> centralSessions_;  // guarded by mutex_
};

// --- the window ---

class WindowLoadTimeoutsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) return;
        if (!rigControls()) GTEST_SKIP() << "a silent till needs ORVANTE_TEST_RIG";
        configureCentral();
        loadFixture(central(), "sample_shop");
        till = tills().at(0);
        setTerminals({till});
        createWindow();
        showWindow();
    }

    std::string till;
};

TEST_F(WindowLoadTimeoutsTest, TheRunsSessionsReadAndWriteWithThirtySecondTimeouts) {
    SessionRecord record(till);
    window().setTillStatementHook([&](std::string_view, std::size_t) { record.look(); });

    window().onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(window()));

    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Caixas atualizados com sucesso"));
    record.expectLoadTimeouts();
}

TEST_F(WindowLoadTimeoutsTest, ASilentTillEndsTheRunAfterTheConnectTimeout) {
    PausedServers paused;
    paused.pause(till);
    const auto started = Clock::now();

    window().onSendAllClicked();
    ASSERT_TRUE(waitForRunEnd(window(), std::chrono::duration_cast<std::chrono::milliseconds>(kSilentAtMost).count()))
        << "the run still waits for the silent till";

    const auto took = Clock::now() - started;
    EXPECT_GE(took, kSilentAtLeast);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, qs("Não foi possível atualizar esse caixa " + till));
}

// --- the command line ---

// Looks at the run's sessions every millisecond while the command runs: it has no statement hook.
class Looker {
public:
    explicit Looker(SessionRecord* record) {
        if (!record) return;
        thread_ = std::jthread([record](std::stop_token stop) {
            while (!stop.stop_requested()) {
                record->look();
                std::this_thread::sleep_for(1ms);
            }
        });
    }

private:
    std::jthread thread_;
};

class CommandLineLoadTimeoutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rigControls()) GTEST_SKIP() << "a silent till needs ORVANTE_TEST_RIG";
        resetCentral();
        loadFixture(central(), "sample_shop");
        till = tills().at(0);
        setTerminals({till});
        folder_ = fs::path(::testing::TempDir()) / ("orvante-timeouts-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "sys.txt") << central() << "\n";
        std::ofstream(folder_ / "banco.txt") << "varzelo\n";
        // The runs are recorded in the test's folder, never in the history of whoever runs the tests.
        setenv("ORVANTE_HISTORY", (folder_ / "historico.sqlite").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANTE_HISTORY");
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    int load(SessionRecord* record, std::chrono::seconds bound) {
        std::ostringstream out;
        std::ostringstream err;
        cli::LoadEnvironment environment;
        environment.places = {folder_.string(), ""};
        environment.settings = {};  // no settings files: the passwords come from the environment
        environment.out = &out;
        environment.err = &err;
        Watchdog watchdog("orvante load", bound, [&] {
            ADD_FAILURE() << "orvante load outlasted its bound of " << bound.count() << " s";
            paused.resumeAll();
        });
        const Looker looker(record);
        const int status = cli::runLoad({"--till", till}, environment);
        output = out.str() + err.str();
        return status;
    }

    std::string till;
    std::string output;
    PausedServers paused;

private:
    fs::path folder_;
};

TEST_F(CommandLineLoadTimeoutsTest, TheRunsSessionsReadAndWriteWithThirtySecondTimeouts) {
    SessionRecord record(till);

    EXPECT_EQ(load(&record, 120s), cli::kAllLoaded) << output;

    record.expectLoadTimeouts();
}

TEST_F(CommandLineLoadTimeoutsTest, ASilentTillEndsItsAttemptAfterTheConnectTimeout) {
    paused.pause(till);
    const auto started = Clock::now();

    EXPECT_EQ(load(nullptr, std::chrono::duration_cast<std::chrono::seconds>(kSilentAtMost)), cli::kSomeNotLoaded)
        << output;

    EXPECT_GE(Clock::now() - started, kSilentAtLeast);
    EXPECT_NE(output.find(till), std::string::npos) << output;
}

}  // namespace
}  // namespace orv::test
