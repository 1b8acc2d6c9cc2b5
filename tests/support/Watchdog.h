#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Bounds a call that may hang, so that a hang fails its test within seconds of the bound instead
// of holding the suite until ctest gives up on the whole program. Created just before the call and
// destroyed when it returns. Once `bound` has passed, `expired` runs on the watchdog's thread: it
// reports the failure and undoes what holds the call (resumes a paused server, kills it). Should
// the call still not have returned `grace` later, the program says what hung and ends with
// status 1, after `expired` had its chance to put the servers right.
namespace orv::test {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    Watchdog(std::string what, Clock::duration bound, std::function<void()> expired,
             Clock::duration grace = std::chrono::seconds(20));
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    // True once the bound has passed (the call took too long, whether it has returned or not).
    bool expired() const;

private:
    void watch(Clock::time_point deadline, Clock::duration grace);

    std::string what_;
    std::function<void()> onExpired_;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    bool done_ = false;     // guarded by mutex_
    bool expired_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace orv::test
