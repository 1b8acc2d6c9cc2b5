#pragma once

// Listens on port 3306 of an address and never accepts; one connection fills its queue, so the
// kernel drops every further connection attempt as a lost network would.
namespace orv::test {

class DroppingServer {
public:
    explicit DroppingServer(const char* address);
    ~DroppingServer();
    DroppingServer(const DroppingServer&) = delete;
    DroppingServer& operator=(const DroppingServer&) = delete;
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    bool ok_ = false;
};

}  // namespace orv::test
