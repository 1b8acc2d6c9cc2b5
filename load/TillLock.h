#pragma once

#include <chrono>
#include <cstdint>

namespace orv::db {
class Connection;
}

namespace orv::load {

// One load at a time works on a till, whichever machine runs it: the load holds a named lock on
// the till's own server for as long as it works there. The lock's name comes from the till's
// database, so two tills sharing one server are still two tills. The server drops the lock with
// the session, so a load that dies holds nothing.
class TillLock {
public:
    explicit TillLock(db::Connection& till) : till_(till) {}
    TillLock(const TillLock&) = delete;
    TillLock& operator=(const TillLock&) = delete;
    ~TillLock();  // releases the lock while the session that took it is still open

    // Waits up to `wait` for the lock (connecting the till session first when needed); false
    // when another session still held it at the end of the wait.
    bool acquire(std::chrono::seconds wait);

    // Taken, and the session that took it is still the till's session.
    bool held() const noexcept;

private:
    db::Connection& till_;
    std::uint64_t session_ = 0;  // the session that holds the lock, else 0
};

// Asks the till's server whether this session holds the till's lock now.
bool holdsTillLock(db::Connection& till);

}  // namespace orv::load
