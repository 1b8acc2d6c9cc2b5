// The grid's session with the central server is encrypted as the setting says, as the loads'
// sessions are: the rig's TLS till stands in for a central server that offers TLS, another till
// for one that does not.
#include <QSqlQuery>
#include <QTest>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/CentralConnection.h"
#include "tests/support/Rig.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TlsRig.h"

namespace orv::test {
namespace {

class GridTlsTest : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override
    {
        rig_ = tlsRig();
        if (!rig_)
            GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    }

    std::optional<TlsRig> rig_;
};

TEST_P(GridTlsTest, TheGridSessionIsEncryptedAsTheSettingSays)
{
    const TlsCase& c = GetParam();
    const QString pw = QString::fromStdString(password());
    app::CentralConnection central(app::Passwords{pw, pw, pw}, rig_->options(c.mode, c.ca));
    central.setServer(QString::fromStdString(rig_->host(c.server)));

    const bool connected = central.connect();
    if (!c.refusal.empty()) {
        EXPECT_FALSE(connected);
        EXPECT_FALSE(central.isConnected());
        EXPECT_TRUE(central.lastError().startsWith(QString::fromStdString(rig_->expand(c.refusal, c.server))))
            << central.lastError().toStdString();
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

// The TLS server passed on under another address, as a machine in the middle would: the grid's
// session checks, as the loads' do, that the certificate names the address.
TEST(GridTlsCertificate, ACertificateForAnotherAddressIsRefused)
{
    const std::optional<TlsRig> rig = tlsRig();
    if (!rig)
        GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    const TcpRelay relay(kUnnamedAddress, rig->tlsServer);
    ASSERT_TRUE(relay.ok());
    const QString pw = QString::fromStdString(password());
    const QString address = QString::fromLatin1(kUnnamedAddress);

    app::CentralConnection encrypted(app::Passwords{pw, pw, pw}, rig->options(db::TlsMode::Required, TlsCa::None));
    encrypted.setServer(address);
    ASSERT_TRUE(encrypted.connect()) << encrypted.lastError().toStdString();  // the relay works

    app::CentralConnection checked(app::Passwords{pw, pw, pw}, rig->options(db::TlsMode::Preferred, TlsCa::Signer));
    checked.setServer(address);
    EXPECT_FALSE(checked.connect());
    EXPECT_TRUE(checked.lastError().startsWith(QStringLiteral("O certificado TLS do servidor %1 não foi aceito com a CA %2: ")
                                                   .arg(address, QString::fromStdString(rig->ca))))
        << checked.lastError().toStdString();
}

// A session whose encryption is checked at login is never reopened by the client library behind
// that check: after the server restarts, the grid's next read opens it again, checked.
TEST(GridTlsSession, RequiredSessionComesBackAfterTheServerRestarts)
{
    const std::optional<TlsRig> rig = tlsRig();
    if (!rig || !rigControls())
        GTEST_SKIP() << "needs the rig's TLS till and its server controls";
    const std::string host = rig->tlsServer;
    exec(host, "DROP DATABASE IF EXISTS orvante_grid_tls");
    exec(host, "CREATE DATABASE orvante_grid_tls");
    loadFixture(host, "central", "orvante_grid_tls");
    const QString pw = QString::fromStdString(password());
    app::CentralConnection central(app::Passwords{pw, pw, pw}, rig->options(db::TlsMode::Required, TlsCa::None));
    central.setServer(QString::fromStdString(host));
    central.setDatabase(QStringLiteral("orvante_grid_tls"));
    std::optional<app::TerminalRead> answer;
    QObject::connect(&central, &app::CentralConnection::terminalsRead,
                     [&](const app::TerminalRead& r) { answer = r; });
    const auto read = [&] {
        answer.reset();
        central.readTerminals(QStringLiteral("10.0.0.250"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
        if (answer)
            return *answer;
        app::TerminalRead none;
        none.error = QStringLiteral("no answer");
        return none;
    };
    const app::TerminalRead before = read();
    ASSERT_TRUE(before.error.isEmpty()) << before.error.toStdString();

    stopServer(host);
    startServer(host);
    app::TerminalRead after = read();
    if (!after.error.isEmpty())  // the read that finds the session gone
        after = read();
    EXPECT_TRUE(after.error.isEmpty()) << after.error.toStdString();
    EXPECT_EQ(after.rows.size(), before.rows.size());
    QString cipher;
    central.runOnSessionThread([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("show session status like 'Ssl_cipher'")) && query.next())
            cipher = query.value(1).toString();
    });
    EXPECT_FALSE(cipher.isEmpty());
    exec(host, "DROP DATABASE orvante_grid_tls");
}

// The driver takes its options as one text split at ';': a CA path holding one would smuggle in
// options of its own, so the session is refused before anything is sent.
TEST(GridTlsSetting, CaPathWithASemicolonIsRefused)
{
    const QString pw = QStringLiteral("x");
    app::CentralConnection central(app::Passwords{pw, pw, pw},
                                   {db::TlsMode::Preferred, "/tmp/ca.pem;MYSQL_OPT_RECONNECT=1"});
    central.setServer(QStringLiteral("127.0.0.99"));
    EXPECT_FALSE(central.connect());
    EXPECT_EQ(central.lastError(),
              QStringLiteral("O caminho da CA (tls_ca_file) não pode conter ';': /tmp/ca.pem;MYSQL_OPT_RECONNECT=1"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GridTlsTest,
    ::testing::ValuesIn(test::tlsCases()),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::test
