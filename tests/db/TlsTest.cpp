#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "tests/support/Rig.h"

namespace orv::db {
namespace {

// The rig's TLS till and its CA, a CA that did not sign its certificate, and a till without TLS.
struct TlsRig {
    std::string tlsTill;
    std::string ca;
    std::string otherCa;
    std::string plainTill;
};

std::optional<TlsRig> tlsRig() {
    const char* till = std::getenv("ORVANTE_TEST_TLS_TILL");
    const char* ca = std::getenv("ORVANTE_TEST_TLS_CA");
    const char* other = std::getenv("ORVANTE_TEST_TLS_OTHER_CA");
    if (!till || !ca || !other || !std::getenv("ORVANTE_TEST_TILLS")) return std::nullopt;
    return TlsRig{till, ca, other, test::tills().front()};
}

enum class Server { Tls, Plain };
enum class Ca { None, Signer, Other };

struct TlsCase {
    std::string name;
    TlsMode mode;
    Ca ca;
    Server server;
    bool encrypted;       // the session is encrypted (else in clear text, or refused)
    std::string refusal;  // the start of the error text when the connection is refused
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class TlsTest : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        rig_ = tlsRig();
        if (!rig_) GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    }

    std::string host(Server s) const { return s == Server::Tls ? rig_->tlsTill : rig_->plainTill; }

    ConnectionParams params(const TlsCase& c) const {
        ConnectionParams p = test::params(host(c.server));
        p.setTls({c.mode, c.ca == Ca::None ? "" : c.ca == Ca::Signer ? rig_->ca : rig_->otherCa});
        return p;
    }

    std::optional<TlsRig> rig_;
};

TEST_P(TlsTest, TheSessionIsEncryptedAsTheSettingSays) {
    const TlsCase& c = GetParam();
    Connection connection;
    if (!c.refusal.empty()) {
        try {
            connection.connect(params(c));
            FAIL() << "connected";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Connection);
            std::string expected = c.refusal;
            for (auto at = expected.find("{host}"); at != std::string::npos; at = expected.find("{host}"))
                expected.replace(at, 6, host(c.server));
            for (auto at = expected.find("{other}"); at != std::string::npos; at = expected.find("{other}"))
                expected.replace(at, 7, rig_->otherCa);
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
        }
        EXPECT_FALSE(connection.connected());
        return;
    }
    connection.connect(params(c));
    Query cipher(connection);
    cipher.addSql("show session status like 'Ssl_cipher'");
    cipher.open();
    EXPECT_EQ(cipher.fieldText("Value").empty(), !c.encrypted) << cipher.fieldText("Value");
}

constexpr auto kNoTls = "O servidor {host} não oferece conexão criptografada (TLS), que a configuração exige";
constexpr auto kWrongCa = "O certificado TLS do servidor {host} não foi aceito com a CA {other}: ";

INSTANTIATE_TEST_SUITE_P(
    Modes, TlsTest,
    ::testing::Values(TlsCase{"off_on_tls_server", TlsMode::Off, Ca::None, Server::Tls, false, ""},
                      TlsCase{"preferred_on_tls_server", TlsMode::Preferred, Ca::None, Server::Tls, true, ""},
                      TlsCase{"preferred_on_plain_server", TlsMode::Preferred, Ca::None, Server::Plain, false, ""},
                      TlsCase{"required_on_tls_server", TlsMode::Required, Ca::None, Server::Tls, true, ""},
                      TlsCase{"required_on_plain_server", TlsMode::Required, Ca::None, Server::Plain, false, kNoTls},
                      TlsCase{"required_with_its_ca", TlsMode::Required, Ca::Signer, Server::Tls, true, ""},
                      TlsCase{"required_with_another_ca", TlsMode::Required, Ca::Other, Server::Tls, false, kWrongCa},
                      TlsCase{"preferred_with_its_ca", TlsMode::Preferred, Ca::Signer, Server::Tls, true, ""},
                      TlsCase{"preferred_with_another_ca", TlsMode::Preferred, Ca::Other, Server::Tls, false, kWrongCa},
                      TlsCase{"preferred_with_a_ca_on_plain_server", TlsMode::Preferred, Ca::Signer, Server::Plain, false, kNoTls}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::db
