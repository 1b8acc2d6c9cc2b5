#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/ConnectionParams.h"

// The rig's TLS till (ORVANTE_TEST_TLS_TILL) and its CA (ORVANTE_TEST_TLS_CA), a CA that signed
// nothing of it (ORVANTE_TEST_TLS_OTHER_CA), and a server without TLS (the first till); and the
// cases a session's TLS setting is tried in against them.
namespace orv::test {

enum class TlsServer { Tls, Plain };

// An address of this machine that the TLS server's certificate does not name (for a TcpRelay).
inline constexpr const char* kUnnamedAddress = "127.0.0.97";
enum class TlsCa { None, Signer, Other };

struct TlsRig {
    std::string tlsServer;  // its certificate names this address alone
    std::string ca;
    std::string otherCa;
    std::string plainServer;

    const std::string& host(TlsServer s) const { return s == TlsServer::Tls ? tlsServer : plainServer; }
    db::TlsOptions options(db::TlsMode mode, TlsCa c) const
    {
        return {mode, c == TlsCa::None ? "" : c == TlsCa::Signer ? ca : otherCa};
    }
    // `text` with "{host}" and "{other}" replaced by the server's address and the other CA's path.
    std::string expand(std::string text, TlsServer s) const;
};

// std::nullopt when the rig did not start them.
std::optional<TlsRig> tlsRig();

struct TlsCase {
    std::string name;
    db::TlsMode mode;
    TlsCa ca;
    TlsServer server;
    bool encrypted;       // the session is encrypted (else in clear text, or refused)
    std::string refusal;  // the start of the error text when the connection is refused
};

inline void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

// Every mode with and without a CA, on the TLS server and the plain one, and the words every
// session is refused with ({host} and {other} as in TlsRig::expand).
std::vector<TlsCase> tlsCases();

}  // namespace orv::test
