#include "db/Connection.h"

#include <atomic>
#include <cstring>
#include <charconv>
#include <mutex>
#include <optional>
#include <vector>

#include <errmsg.h>
#include <mysqld_error.h>

#include "db/Ascii.h"
#include "db/Error.h"
#include "db/MysqlHandles.h"

namespace orv::db {
namespace {

// Errors after which the session is unusable: the server cannot be reached, went away, killed
// the session or closed it. The caller has to reconnect (or give up on that server).
bool isConnectionLoss(unsigned code) noexcept {
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SSL_CONNECTION_ERROR:
    case CR_SERVER_LOST_EXTENDED:
    case CR_COMMANDS_OUT_OF_SYNC:
    case ER_DBACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_ERROR:
    case ER_BAD_DB_ERROR:
    case ER_CON_COUNT_ERROR:
    case ER_SERVER_SHUTDOWN:
    case ER_ABORTING_CONNECTION:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
    case ER_NEW_ABORTING_CONNECTION:
    case ER_CONNECTION_KILLED:
    case 4031:  // the server closed an idle session (MySQL 8)
        return true;
    default:
        return false;
    }
}

void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

std::atomic<std::uint64_t> nextSession{1};

std::string scrub(std::string message, const std::string& secret) {
    // Neither the server nor the client library quotes a password, but a message can echo SQL
    // or settings; never let the connection password through.
    if (secret.size() < 3)
        return message;
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at))
        message.replace(at, secret.size(), "***");
    return message;
}

bool isBlank(std::string_view s) {
    return trimBlanks(s).empty();
}

// "True", "1", "yes" or "on" in any case; anything else, or no line, is off.
bool isOn(const std::optional<std::string>& value) {
    if (!value)
        return false;
    const auto v = trimBlanks(*value);
    return equalsNoCase(v, "true") || v == "1" || equalsNoCase(v, "yes") || equalsNoCase(v, "on");
}

unsigned seconds(std::chrono::seconds s) {
    return s.count() <= 0 ? 0u : static_cast<unsigned>(s.count());
}

// Asks for TLS where the server offers it. A CA file makes the client check that the server's
// certificate is signed by it and names the address, and refuse a server that offers no TLS.
void applyTls(MYSQL* m, const TlsOptions& tls) {
    if (tls.mode == TlsMode::Off) return;
    const my_bool on = 1;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);  // despite its name: use TLS when offered
    if (!tls.caFile.empty()) {
        mysql_optionsv(m, MYSQL_OPT_SSL_CA, tls.caFile.c_str());
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
}

std::string noTlsText(const std::string& host) {
    return "O servidor " + host + " não oferece conexão criptografada (TLS), que a configuração exige";
}

bool offersTls(MYSQL* m) {
    unsigned long capabilities = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
    return (capabilities & CLIENT_SSL) != 0;
}

// What the operator needs to know of a refused encrypted session: the server has no TLS, or its
// certificate does not pass.
std::string tlsRefusal(MYSQL* m, const std::string& host, const TlsOptions& tls) {
    if (!offersTls(m)) return noTlsText(host);
    return "O certificado TLS do servidor " + host + " não foi aceito" +
           (tls.caFile.empty() ? std::string() : " com a CA " + tls.caFile) + ": " + mysql_error(m);
}

}  // namespace

struct Connection::Impl {
    MysqlPtr mysql;
    std::optional<ConnectionParams> params;
    Timeouts timeouts;
    std::string password;
    StatementHook hook;
    bool bulkAllowed = true;
    bool bulkSupported = false;
    std::uint64_t session = 0;
    std::size_t maxPacket = 0;
    ArrayLimits limits;

    [[noreturn]] void fail(unsigned code, const char* sqlstate, const char* message, bool connecting) {
        const bool lost = connecting || isConnectionLoss(code);
        Error error(lost ? ErrorKind::Connection : ErrorKind::Statement, code,
                    sqlstate && *sqlstate ? sqlstate : "HY000", scrub(message ? message : "", password));
        // The server closes the session after refusing an oversized packet.
        if (!connecting && (lost || code == ER_NET_PACKET_TOO_LARGE))
            mysql.reset();
        throw error;
    }

    // One row of a statement the layer runs for itself; NULL reads as empty.
    std::vector<std::string> selectRow(const char* sql) {
        MYSQL* m = mysql.get();
        if (mysql_real_query(m, sql, std::strlen(sql)) != 0)
            fail(mysql_errno(m), mysql_sqlstate(m), mysql_error(m), false);
        ResultPtr result(mysql_store_result(m));
        if (!result)
            fail(mysql_errno(m), mysql_sqlstate(m), mysql_error(m), false);
        std::vector<std::string> values(mysql_num_fields(result.get()));
        if (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(result.get());
            for (std::size_t i = 0; i < values.size(); ++i)
                if (row[i])
                    values[i].assign(row[i], lengths[i]);
        }
        return values;
    }
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

void Connection::connect(const ConnectionParams& params, const Timeouts& timeouts) {
    if (connected())
        return;
    impl_->params = params;
    impl_->timeouts = timeouts;
    impl_->password = params.value("Password").value_or("");

    const auto host = params.value("Server").value_or("");
    // "LocalSocket=yes": an empty Server or "localhost" means the local server's socket, as the
    // MySQL client takes them by default; any other Server goes over TCP.
    const bool bySocket = params.value("LocalSocket").value_or("") == "yes" && (host.empty() || host == "localhost");
    if (isBlank(host) && !bySocket)
        throw Error(ErrorKind::Connection, CR_UNKNOWN_HOST, "HY000",
                    "No server address given: the connection's Server setting is empty");
    unsigned port = 3306;
    if (const auto text = params.value("Port"); text && !isBlank(*text)) {
        const auto t = trimBlanks(*text);
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
        if (ec != std::errc() || end != t.data() + t.size() || port == 0 || port > 65535)
            throw Error(ErrorKind::Usage, 0, "HY000", "Port setting is not a port number: " + std::string(t));
    }
    const auto database = params.value("Database").value_or("");
    const auto user = params.value("User_Name").value_or("");

    initLibraryOnce();
    MysqlPtr m(mysql_init(nullptr));
    if (!m)
        throw Error(ErrorKind::Connection, CR_OUT_OF_MEMORY, "HY000", "Out of memory for a new connection");
    const unsigned connectTimeout = seconds(timeouts.connect);
    const unsigned readTimeout = seconds(timeouts.read);
    const unsigned writeTimeout = seconds(timeouts.write);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const my_bool off = 0;
    mysql_optionsv(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m.get(), MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    if (!bySocket)
        mysql_optionsv(m.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m.get(), MYSQL_OPT_LOCAL_INFILE, &off);
    if (isOn(params.value("Compress")))
        mysql_optionsv(m.get(), MYSQL_OPT_COMPRESS, nullptr);
    applyTls(m.get(), params.tls());

    if (!mysql_real_connect(m.get(), host.empty() ? nullptr : host.c_str(), user.c_str(), impl_->password.c_str(),
                            database.empty() ? nullptr : database.c_str(), port, nullptr, 0)) {
        const unsigned code = mysql_errno(m.get());
        if (code == CR_SSL_CONNECTION_ERROR)
            impl_->fail(code, mysql_sqlstate(m.get()), tlsRefusal(m.get(), host, params.tls()).c_str(), true);
        impl_->fail(code, mysql_sqlstate(m.get()), mysql_error(m.get()), true);
    }
    // Without a CA the client library lets a server without TLS through; the session is closed
    // before any statement.
    if (params.tls().mode == TlsMode::Required && !mysql_get_ssl_cipher(m.get()))
        throw Error(ErrorKind::Connection, CR_SSL_CONNECTION_ERROR, "HY000", noTlsText(host));

    unsigned long capabilities = 0;
    unsigned long extended = 0;
    mariadb_get_infov(m.get(), MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
    mariadb_get_infov(m.get(), MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended);
    impl_->bulkSupported =
        !(capabilities & CLIENT_MYSQL) && (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32));
    impl_->mysql = std::move(m);
    impl_->session = nextSession++;
    impl_->maxPacket = 0;
}

void Connection::disconnect() noexcept {
    impl_->mysql.reset();
}

bool Connection::connected() const noexcept {
    return impl_->mysql != nullptr;
}

void Connection::ensureConnected() {
    if (connected())
        return;
    if (!impl_->params)
        throw Error(ErrorKind::Usage, 0, "HY000", "The connection has never been configured");
    connect(*impl_->params, impl_->timeouts);
}

void Connection::execute(std::string_view sql) {
    ensureConnected();
    notifyStatement(sql, 1);
    MYSQL* m = impl_->mysql.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throwLastError();
    // Discard whatever rows the statement returned, so the session is ready for the next one.
    for (;;) {
        ResultPtr result(mysql_store_result(m));
        if (!result && mysql_field_count(m) != 0)
            throwLastError();
        const int more = mysql_next_result(m);
        if (more > 0)
            throwLastError();
        if (more < 0)
            break;
    }
}

ServerIdentity Connection::identity() {
    ensureConnected();
    ServerIdentity id;
    try {
        id.uuid = impl_->selectRow("select @@server_uuid").at(0);
    } catch (const Error& e) {
        if (e.code() != ER_UNKNOWN_SYSTEM_VARIABLE)
            throw;  // MariaDB has no server_uuid; anything else is a real failure
    }
    const auto row = impl_->selectRow("select @@hostname, @@port, @@datadir");
    id.hostname = row.at(0);
    std::from_chars(row.at(1).data(), row.at(1).data() + row.at(1).size(), id.port);
    id.datadir = row.at(2);
    return id;
}

bool Connection::inTransaction() const noexcept {
    if (!connected()) return false;
    unsigned int status = 0;
    if (mariadb_get_infov(impl_->mysql.get(), MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool Connection::transactionActive() {
    ensureConnected();
    try {
        return impl_->selectRow("select @@in_transaction").at(0) == "1";
    } catch (const Error& e) {
        if (e.code() != ER_UNKNOWN_SYSTEM_VARIABLE) throw;
        return true;
    }
}

void Connection::setStatementHook(StatementHook hook) {
    impl_->hook = std::move(hook);
}

void Connection::setBulkBindingAllowed(bool allowed) noexcept {
    impl_->bulkAllowed = allowed;
}

bool Connection::bulkBindingAvailable() const noexcept {
    return impl_->bulkAllowed && impl_->bulkSupported && connected();
}

void Connection::setArrayLimits(const ArrayLimits& limits) noexcept {
    impl_->limits.rows = limits.rows == 0 ? 1 : limits.rows;
    impl_->limits.bytes = limits.bytes == 0 ? 1 : limits.bytes;
}

ArrayLimits Connection::arrayLimits() const noexcept {
    return impl_->limits;
}

st_mysql* Connection::handle() const noexcept {
    return impl_->mysql.get();
}

std::uint64_t Connection::sessionNumber() const noexcept {
    return connected() ? impl_->session : 0;
}

std::size_t Connection::serverMaxPacket() {
    ensureConnected();
    if (impl_->maxPacket == 0) {
        const auto text = impl_->selectRow("select @@max_allowed_packet").at(0);
        std::size_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        impl_->maxPacket = value > 0 ? value : std::size_t{1} << 20;  // the smallest default there is
    }
    return impl_->maxPacket;
}

void Connection::notifyStatement(std::string_view sql, std::size_t rows) const {
    if (impl_->hook)
        impl_->hook(sql, rows);
}

void Connection::throwLastError() const {
    MYSQL* m = impl_->mysql.get();
    if (!m)
        throw Error(ErrorKind::Connection, CR_SERVER_GONE_ERROR, "HY000", "The connection is closed");
    impl_->fail(mysql_errno(m), mysql_sqlstate(m), mysql_error(m), false);
}

void Connection::throwStatementError(st_mysql_stmt* stmt) const {
    impl_->fail(mysql_stmt_errno(stmt), mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt), false);
}

}  // namespace orv::db
