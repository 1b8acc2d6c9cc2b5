/*
 * Runs a watcher thread for each Watchdog that waits on returned_ until the destructor sets done_
 * or the deadline fixed at construction passes. After the deadline it sets expired_, calls
 * onExpired_, then waits out the grace period before ending the process.
 */
#include "tests/support/Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace orv::test {

Watchdog::Watchdog(std::string what, Clock::duration bound, std::function<void()> expired, Clock::duration grace)
    : what_(std::move(what)), onExpired_(std::move(expired)) {
    thread_ = std::thread(&Watchdog::watch, this, Clock::now() + bound, grace);
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    returned_.notify_all();
    thread_.join();
}

bool Watchdog::expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

void Watchdog::watch(Clock::time_point deadline, Clock::duration grace) {
    std::unique_lock lock(mutex_);
    if (returned_.wait_until(lock, deadline, [this] { return done_; })) return;
    expired_ = true;
    // The lock is released while onExpired_ runs, so that expired() and the destructor are not
    // held up by it.
    lock.unlock();
    if (onExpired_) onExpired_();
    lock.lock();
    if (returned_.wait_for(lock, grace, [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: %s still has not returned well past its bound; ending the test program\n",
                 what_.c_str());
    // _Exit runs no destructors or atexit handlers and does not flush streams, hence the flush
    // first.
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace orv::test
