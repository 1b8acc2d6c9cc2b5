#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::db {

// Whether the session is encrypted.
enum class TlsMode {
    Off,        // never
    Preferred,  // where the server offers it, else in clear text
    Required,   // refuse a server that does not offer it
};

struct TlsOptions {
    TlsMode mode = TlsMode::Preferred;
    // A PEM file of the CA that signs the servers' certificates. When given, a server's certificate
    // must be signed by it and name the address connected to, or the connection is refused.
    std::string caFile;
    bool operator==(const TlsOptions&) const = default;
};

// A connection's settings as "Name=Value" lines. Names compare without regard to case and the
// first line that names a setting counts.
class ConnectionParams {
public:
    ConnectionParams() = default;
    ConnectionParams(std::initializer_list<std::string> lines) : lines_(lines) {}

    void clear() { lines_.clear(); }
    void add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    // The value of the first line naming `name`, if any.
    std::optional<std::string> value(std::string_view name) const;

    // Encryption, kept apart from the lines so that rebuilding them for the next server keeps it.
    void setTls(TlsOptions tls) { tls_ = std::move(tls); }
    const TlsOptions& tls() const noexcept { return tls_; }

private:
    std::vector<std::string> lines_;
    TlsOptions tls_;
};

}  // namespace orv::db
