#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/ConnectionParams.h"

struct st_mysql;

namespace orv::db {

// Who a server is, to tell two addresses of the same server apart from two servers.
struct ServerIdentity {
    std::string uuid;      // @@server_uuid where the server has it, else empty
    std::string hostname;  // @@hostname
    unsigned port = 0;     // @@port
    std::string datadir;   // @@datadir
    bool operator==(const ServerIdentity&) const = default;
};

// Client-side limits, so that a silent or dead server cannot hold a load for long.
struct Timeouts {
    std::chrono::seconds connect{5};
    std::chrono::seconds read{60};
    std::chrono::seconds write{60};
};

// One MySQL/MariaDB session, configured by parameter lines. Recognised names (any case):
// Server (host), Port (default 3306), Database, User_Name, Password. CharacterSet and DriverID
// are accepted and ignored: every session speaks utf8mb4 so accents and 4-byte characters arrive
// intact. Not copyable; movable.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with the given settings; throws Error(Connection) when the server cannot be
    // reached or refuses the login. Does nothing when already connected.
    void connect(const ConnectionParams& params, const Timeouts& timeouts = {});
    // Closes the session; harmless when not connected.
    void disconnect() noexcept;
    bool connected() const noexcept;

    // Runs one statement that returns no rows.
    void execute(std::string_view sql);

    ServerIdentity identity();

    // Every statement the layer is asked to run is passed to this hook first: once per execute()
    // with rows = 1, once per open() of a select with rows = 0, and once per executeArray() with
    // its row count, however the layer splits that call on the wire. For tests and diagnostics.
    using StatementHook = std::function<void(std::string_view sql, std::size_t rows)>;
    void setStatementHook(StatementHook hook);

    // Array inserts use MariaDB's bulk array binding when the server supports it. Forcing the
    // multi-row fallback is for servers without it and for tests.
    void setBulkBindingAllowed(bool allowed) noexcept;
    bool bulkBindingAvailable() const noexcept;  // allowed and supported by the connected server

    // For the rest of the data layer only.
    st_mysql* handle() const noexcept;
    void notifyStatement(std::string_view sql, std::size_t rows) const;
    [[noreturn]] void throwLastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::db
