// The grid's session with the central server is encrypted as the setting says, as the loads'
// sessions are: the rig's TLS till stands in for a central server that offers TLS, another till
// for one that does not.
#include <QSqlQuery>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/CentralConnection.h"
#include "tests/support/Rig.h"

namespace orv::test {
namespace {

struct TlsRig {
    std::string tlsServer;
    std::string ca;
    std::string otherCa;
    std::string plainServer;
};

std::optional<TlsRig> tlsRig()
{
    const char* server = std::getenv("ORVANTE_TEST_TLS_TILL");
    const char* ca = std::getenv("ORVANTE_TEST_TLS_CA");
    const char* other = std::getenv("ORVANTE_TEST_TLS_OTHER_CA");
    if (!server || !ca || !other || !std::getenv("ORVANTE_TEST_TILLS"))
        return std::nullopt;
    return TlsRig{server, ca, other, tills().front()};
}

enum class Server { Tls, Plain };
enum class Ca { None, Signer, Other };

struct GridTlsCase {
    std::string name;
    db::TlsMode mode;
    Ca ca;
    Server server;
    bool encrypted;       // the session is encrypted (else in clear text, or refused)
    std::string refusal;  // the start of the error text when the connection is refused
};

void PrintTo(const GridTlsCase& c, std::ostream* os) { *os << c.name; }

class GridTlsTest : public ::testing::TestWithParam<GridTlsCase> {
protected:
    void SetUp() override
    {
        rig_ = tlsRig();
        if (!rig_)
            GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    }

    QString host(Server s) const { return QString::fromStdString(s == Server::Tls ? rig_->tlsServer : rig_->plainServer); }

    db::TlsOptions tls(const GridTlsCase& c) const
    {
        return {c.mode, c.ca == Ca::None ? "" : c.ca == Ca::Signer ? rig_->ca : rig_->otherCa};
    }

    QString expected(const GridTlsCase& c) const
    {
        QString text = QString::fromStdString(c.refusal);
        return text.replace(QStringLiteral("{host}"), host(c.server))
            .replace(QStringLiteral("{other}"), QString::fromStdString(rig_->otherCa));
    }

    std::optional<TlsRig> rig_;
};

TEST_P(GridTlsTest, TheGridSessionIsEncryptedAsTheSettingSays)
{
    const GridTlsCase& c = GetParam();
    const QString pw = QString::fromStdString(password());
    app::CentralConnection central(app::Passwords{pw, pw, pw}, tls(c));
    central.setServer(host(c.server));

    const bool connected = central.connect();
    if (!c.refusal.empty()) {
        EXPECT_FALSE(connected);
        EXPECT_FALSE(central.isConnected());
        EXPECT_TRUE(central.lastError().startsWith(expected(c))) << central.lastError().toStdString();
        // A later request meets the same refusal, never a session in clear text.
        EXPECT_FALSE(central.connect());
        return;
    }
    ASSERT_TRUE(connected) << central.lastError().toStdString();
    QString cipher = QStringLiteral("not read");
    central.runOnSessionThread([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("show session status like 'Ssl_cipher'")) && query.next())
            cipher = query.value(1).toString();
    });
    EXPECT_NE(cipher, QStringLiteral("not read"));
    EXPECT_EQ(cipher.isEmpty(), !c.encrypted) << cipher.toStdString();
}

constexpr auto kNoTls = "O servidor {host} não oferece conexão criptografada (TLS), que a configuração exige";
constexpr auto kWrongCa = "Não foi possível abrir uma conexão criptografada (TLS) com o servidor {host} com a CA {other}: ";

using db::TlsMode;
INSTANTIATE_TEST_SUITE_P(
    Modes, GridTlsTest,
    ::testing::Values(GridTlsCase{"off_on_tls_server", TlsMode::Off, Ca::None, Server::Tls, false, ""},
                      GridTlsCase{"preferred_on_tls_server", TlsMode::Preferred, Ca::None, Server::Tls, true, ""},
                      GridTlsCase{"preferred_on_plain_server", TlsMode::Preferred, Ca::None, Server::Plain, false, ""},
                      GridTlsCase{"required_on_tls_server", TlsMode::Required, Ca::None, Server::Tls, true, ""},
                      GridTlsCase{"required_on_plain_server", TlsMode::Required, Ca::None, Server::Plain, false, kNoTls},
                      GridTlsCase{"required_with_its_ca", TlsMode::Required, Ca::Signer, Server::Tls, true, ""},
                      GridTlsCase{"required_with_another_ca", TlsMode::Required, Ca::Other, Server::Tls, false, kWrongCa},
                      GridTlsCase{"preferred_with_another_ca", TlsMode::Preferred, Ca::Other, Server::Tls, false, kWrongCa},
                      GridTlsCase{"preferred_with_a_ca_on_plain_server", TlsMode::Preferred, Ca::Signer, Server::Plain,
                                  false, kNoTls}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::test
