/*
 * Finds this process's IPv4 sockets that are connected to a given address and port by walking
 * /proc/self/fd, and reads back the receive and send timeouts set on each. Sockets are keyed by
 * inode, so several descriptors for one socket give one entry.
 */
#include "tests/support/SessionSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <memory>

namespace orv::test {

namespace {

std::chrono::milliseconds timeoutOf(int fd, int option) {
    timeval value{};
    socklen_t length = sizeof value;
    // A failed read reports 0, which is the same as no timeout set.
    if (getsockopt(fd, SOL_SOCKET, option, &value, &length) != 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(value.tv_sec) +
                                                                 std::chrono::microseconds(value.tv_usec));
}

}  // namespace

std::map<unsigned long, SocketTimeouts> sessionsTo(const std::string& host, unsigned port) {
    std::map<unsigned long, SocketTimeouts> sessions;
    in_addr wanted{};
    // Only a dotted IPv4 address can match; anything else gives an empty map.
    if (inet_pton(AF_INET, host.c_str(), &wanted) != 1) return sessions;
    const std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir("/proc/self/fd"), closedir);
    if (!fds) return sessions;
    while (const dirent* entry = readdir(fds.get())) {
        const int fd = std::atoi(entry->d_name);
        // The entries "." and ".." parse as 0 and drop out along with the standard streams, and
        // the directory's own descriptor is never a session.
        if (fd <= 2 || fd == dirfd(fds.get())) continue;
        struct stat status {};
        if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) continue;
        if (peer.sin_addr.s_addr != wanted.s_addr || ntohs(peer.sin_port) != port) continue;
        // A later descriptor for the same inode overwrites the entry with the same values.
        sessions[status.st_ino] = {timeoutOf(fd, SO_RCVTIMEO), timeoutOf(fd, SO_SNDTIMEO)};
    }
    return sessions;
}

}  // namespace orv::test
