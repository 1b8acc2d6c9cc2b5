#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Listens on port 3306 of one address and passes every connection on, byte for byte, to port
// 3306 of another: a server reached under an address its certificate does not name, as a
// machine in the middle would present it.
namespace orv::test {

class TcpRelay {
public:
    TcpRelay(const std::string& address, const std::string& target);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    bool ok() const { return listener_ >= 0; }

private:
    void accept();

    std::string target_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> pipes_;  // accept thread's only
    std::jthread acceptor_;
};

}  // namespace orv::test
