/*
 * Keeps the paused hosts in one set under one mutex. pause records the host before calling the
 * rig, resume forgets the host before resuming, so a throwing resume still counts as done, and
 * resumeAll tries every host, logs each failure and then clears the set.
 */
#include "tests/support/PausedServers.h"

#include <exception>
#include <iostream>

#include "tests/support/Rig.h"

namespace orv::test {

void PausedServers::pause(const std::string& host) {
    std::lock_guard lock(mutex_);
    // Recorded first: a pause that fails half-way must still be undone.
    hosts_.insert(host);
    pauseServer(host);
}

void PausedServers::resume(const std::string& host) {
    std::lock_guard lock(mutex_);
    if (hosts_.erase(host) == 0) return;
    resumeServer(host);
}

void PausedServers::resumeAll() noexcept {
    std::lock_guard lock(mutex_);
    for (const std::string& host : hosts_) {
        try {
            resumeServer(host);
        } catch (const std::exception& error) {
            std::cerr << "could not resume " << host << ": " << error.what() << "\n";
        }
    }
    hosts_.clear();
}

}  // namespace orv::test
