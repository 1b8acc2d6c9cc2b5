/*
 * Opens a listener on port 3306 of the given IPv4 address with a backlog of zero, then fills that
 * backlog with one connection of its own that is never accepted. ok() is true only when bind,
 * listen and that connect all succeeded; the destructor closes both sockets.
 */
#include "tests/support/DroppingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

DroppingServer::DroppingServer(const char* address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(3306);
    inet_pton(AF_INET, address, &where.sin_addr);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && listen(listener_, 0) == 0;
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    ok_ = ok_ && ::connect(filler_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
}

DroppingServer::~DroppingServer()
{
    close(filler_);
    close(listener_);
}

}  // namespace orv::test
