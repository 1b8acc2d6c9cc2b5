#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/ConnectionParams.h"

struct st_mysql;
struct st_mysql_stmt;

namespace orv::db {

// Who a server is, to tell two addresses of the same server apart from two servers.
struct ServerIdentity {
    std::string uuid;      // @@server_uuid where the server has it, else empty
    std::string hostname;  // @@hostname
    unsigned port = 0;     // @@port
    std::string datadir;   // @@datadir
    bool operator==(const ServerIdentity&) const = default;
};

// Client-side limits, so that a silent or dead server cannot hold a load for long. A till on the
// shop's network answers a connect in milliseconds, so 5 s is generous and bounds a run over a
// powered-off till. Read and write bound one wait for the server, not a whole statement's
// transfer: the slowest single wait of a load (a 5000-row insert, a truncate) takes well under a
// second, and 30 s still outlasts a till busy with a sale; a server silent for longer is treated
// as gone.
struct Timeouts {
    std::chrono::seconds connect{5};
    std::chrono::seconds read{30};
    std::chrono::seconds write{30};
};

// How one array execution is cut into wire executions. Each stays far under the server's
// max_allowed_packet (16 MB by default; 90,000 products come to about 18 MB) and the 65,535
// placeholders of one prepared statement; within that, a few thousand rows per execution is the
// fast range (measured: bigger chunks gain nothing, much smaller ones pay a round trip each).
struct ArrayLimits {
    std::size_t rows = 5000;
    std::size_t bytes = 2u << 20;
};

// One MySQL/MariaDB session, configured by parameter lines. Recognised names (any case):
// Server (host), Port (default 3306), Database, User_Name, Password, Compress (True: the protocol's
// compression, which pays on a slow link and costs processor time on a fast one). CharacterSet and DriverID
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
    // reached or refuses the login. Does nothing when already connected. Always TCP, also for
    // "localhost"; an empty or blank Server is refused rather than taken as the local socket,
    // unless the parameters say "LocalSocket=yes" (the central session, which means by its
    // Server what the grid's session means).
    // The settings are kept: a query used on a closed connection connects it again with them.
    void connect(const ConnectionParams& params, const Timeouts& timeouts = {});
    // Closes the session; harmless when not connected. A connection error (server gone, lost,
    // killed) closes it too.
    void disconnect() noexcept;
    bool connected() const noexcept;

    // Runs one statement that returns no rows.
    void execute(std::string_view sql);

    // Whether the session was inside a transaction when its last successful statement ended, as
    // the server reported it then (no round trip). A refused statement tells nothing: a deadlock
    // ends the transaction without saying so here until the next statement.
    bool inTransaction() const noexcept;
    // Asks the server whether the session is inside a transaction now (one round trip). A server
    // that cannot tell (MySQL has no @@in_transaction) answers true.
    bool transactionActive();

    // Reads who answers on this connection (connects first if needed).
    ServerIdentity identity();

    // Every statement the layer is asked to run is passed to this hook first: once per execute()
    // with rows = 1, once per open() of a select with rows = 0, and once per executeArray() with
    // its row count, however the layer splits that call on the wire (an array execution of no
    // rows sends nothing and is not reported). For tests and diagnostics.
    using StatementHook = std::function<void(std::string_view sql, std::size_t rows)>;
    void setStatementHook(StatementHook hook);

    // Array inserts use MariaDB's bulk array binding when the server supports it. Forcing the
    // multi-row fallback is for servers without it and for tests.
    void setBulkBindingAllowed(bool allowed) noexcept;
    bool bulkBindingAvailable() const noexcept;  // allowed and supported by the connected server

    void setArrayLimits(const ArrayLimits& limits) noexcept;
    ArrayLimits arrayLimits() const noexcept;

    // For the rest of the data layer only.
    st_mysql* handle() const noexcept;
    void ensureConnected();                  // reconnects with the kept settings, if any
    std::uint64_t sessionNumber() const noexcept;  // new for every successful connect
    std::size_t serverMaxPacket();           // the server's max_allowed_packet, read once per session
    void notifyStatement(std::string_view sql, std::size_t rows) const;
    [[noreturn]] void throwLastError() const;
    [[noreturn]] void throwStatementError(st_mysql_stmt* stmt) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::db
