#pragma once

#include <mutex>
#include <set>
#include <string>

// Servers a test has paused (SIGSTOP). Whatever happens to the test, a paused server is resumed:
// when the test resumes it, when this object goes out of scope (also after a failed assertion)
// and when a watchdog gives up on a run that waits for it. A server left paused would fail every
// test program after this one in its set-up. Safe to use from the run's thread and the watchdog's.
namespace orv::test {

class PausedServers {
public:
    PausedServers() = default;
    PausedServers(const PausedServers&) = delete;
    PausedServers& operator=(const PausedServers&) = delete;
    ~PausedServers() { resumeAll(); }

    void pause(const std::string& host);
    // Throws when the rig cannot resume it; the server counts as resumed either way.
    void resume(const std::string& host);
    // Resumes every server still paused; reports failures on standard error, never throws.
    void resumeAll() noexcept;

private:
    std::mutex mutex_;
    std::set<std::string> hosts_;  // guarded by mutex_
};

}  // namespace orv::test
