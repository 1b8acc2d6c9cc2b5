#pragma once

#include <chrono>
#include <map>
#include <string>

// This process's TCP sessions to a server, and the receive and send timeouts set on each: what the
// client library was really given, whichever path built the session. The library sets the
// connect timeout on the socket during the handshake and the read and write timeouts once the
// login has succeeded.
namespace orv::test {

struct SocketTimeouts {
    std::chrono::milliseconds receive{0};  // 0: waits for ever
    std::chrono::milliseconds send{0};
    bool operator==(const SocketTimeouts&) const = default;
};

// The open sessions to host:port, by socket inode.
std::map<unsigned long, SocketTimeouts> sessionsTo(const std::string& host, unsigned port = 3306);

}  // namespace orv::test
