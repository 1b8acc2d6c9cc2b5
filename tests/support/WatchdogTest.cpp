/*
 * Checks that a watchdog destroyed in time never fires, that its expiry callback can free a query
 * held by a paused server, and that a paused server is resumed when its guard unwinds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "db/Connection.h"
#include "db/Error.h"
#include "tests/support/PausedServers.h"
#include "tests/support/Rig.h"
#include "tests/support/Watchdog.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

TEST(WatchdogTest, ACallThatReturnsInTimeIsLeftAlone) {
    std::atomic<bool> fired{false};
    {
        Watchdog watchdog("a quick call", 2s, [&] { fired = true; });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(watchdog.expired());
    }
    std::this_thread::sleep_for(2100ms);  // past the bound: the disarmed watchdog stays quiet
    // The destructor joined the watcher thread, so nothing can set fired afterwards.
    EXPECT_FALSE(fired);
}

// A session with no read timeout waits for a paused server forever; the watchdog's resume ends
// the wait soon after the bound.
TEST(WatchdogTest, AQueryHeldByAPausedServerEndsOnceTheWatchdogResumesIt) {
    if (!rigControls()) GTEST_SKIP() << "pausing a server needs ORVANTE_TEST_RIG";
    const std::string till = tills().at(0);
    db::Connection session;
    // Read and write timeouts of 0 leave the query waiting on the server with no limit of its own.
    session.connect(params(till), {.connect = 5s, .read = 0s, .write = 0s});
    PausedServers paused;
    paused.pause(till);

    const auto started = std::chrono::steady_clock::now();
    {
        Watchdog watchdog("a query on a paused server", 1s, [&] { paused.resumeAll(); });
        session.execute("do 1");
        // The query returns only after the callback has resumed the server, so the bound has
        // already passed.
        EXPECT_TRUE(watchdog.expired());
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1s);
    // The elapsed time must be at least the 1 s bound and well under the 20 s default grace, after
    // which the program would have ended.
    EXPECT_LT(took, 10s);
}

TEST(WatchdogTest, APausedServerIsResumedWhenItsGuardGoesOutOfScope) {
    if (!rigControls()) GTEST_SKIP() << "pausing a server needs ORVANTE_TEST_RIG";
    const std::string till = tills().at(0);
    try {
        PausedServers paused;
        paused.pause(till);
        throw std::runtime_error("a failed assertion");
    } catch (const std::runtime_error&) {
    }
    // Connecting and querying within 3 s shows that the unwinding resumed the server.
    db::Connection session;
    session.connect(params(till), {.connect = 3s, .read = 3s, .write = 3s});
    EXPECT_NO_THROW(session.execute("do 1"));
}

}  // namespace
}  // namespace orv::test
