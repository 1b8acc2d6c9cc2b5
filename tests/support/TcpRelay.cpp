/*
 * Relays TCP connections from one local address to another, both on port 3306. An accept thread
 * dials the target for each client and starts a pipe thread per pair. The destructor sets
 * stopping_ and shuts the listener down to break the accept. The accept thread then joins every
 * pipe thread; each one notices stopping_ within a 100 ms poll and closes its two sockets.
 */
#include "tests/support/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

namespace {

sockaddr_in endpoint(const std::string& address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(3306);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    return where;
}

// Copies both ways until either side closes, then closes both.
void pipe(int client, int server, const std::atomic<bool>& stopping)
{
    pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    // The 100 ms timeout lets the loop recheck stopping_; a timed-out poll returns 0 and simply
    // loops.
    while (!stopping && poll(fds, 2, 100) >= 0) {
        bool closed = false;
        for (int i = 0; i < 2 && !closed; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A read of 0 (the peer closed, also flagged by POLLHUP), a read error, or a write
            // that does not take all n bytes ends the copy for both sides.
            closed = n <= 0 || write(fds[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n;
        }
        if (closed)
            break;
    }
    close(client);
    close(server);
}

}  // namespace

TcpRelay::TcpRelay(const std::string& address, const std::string& target) : target_(target)
{
    const sockaddr_in where = endpoint(address);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // On failure no accept thread starts and ok() reports false.
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(listener_, 8) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    acceptor_ = std::jthread([this] { accept(); });
}

TcpRelay::~TcpRelay()
{
    stopping_ = true;
    if (listener_ >= 0)
        shutdown(listener_, SHUT_RDWR);  // wakes the accept
    acceptor_ = {};                      // joins it, and it its pipes
    if (listener_ >= 0)
        close(listener_);
}

void TcpRelay::accept()
{
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0 || stopping_) {
            if (client >= 0)
                close(client);
            break;
        }
        const sockaddr_in where = endpoint(target_);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
            close(server);
            close(client);
            continue;
        }
        // From here the new thread holds both descriptors and closes them when it ends.
        pipes_.emplace_back([this, client, server] { pipe(client, server, stopping_); });
    }
    // Clearing joins every pipe thread before accept returns, so none outlives the relay.
    pipes_.clear();
}

}  // namespace orv::test
