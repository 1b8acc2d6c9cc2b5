/*
 * Checks TLS on database connections against servers the test rig describes, and skips when the
 * rig's environment variables are missing. Each TlsCase picks a server, a TLS mode and a CA. Cases
 * with a refusal text must fail with a Connection error whose message starts with that text; the
 * others connect and read the Ssl_cipher session status to see whether the session is encrypted. A
 * second test reaches the TLS server through a relay, under an address its certificate does not
 * name.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "tests/support/Rig.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TlsRig.h"

namespace orv::db {
namespace {

using test::TlsCa;
using test::TlsCase;
using test::TlsServer;

class TlsTest : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        // tlsRig yields nothing when the variables are unset, and GTEST_SKIP then ends SetUp so
        // the test body is skipped.
        rig_ = test::tlsRig();
        if (!rig_) GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    }

    ConnectionParams params(const TlsCase& c) const {
        ConnectionParams p = test::params(rig_->host(c.server));
        p.setTls(rig_->options(c.mode, c.ca));
        return p;
    }

    std::optional<test::TlsRig> rig_;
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
            const std::string expected = rig_->expand(c.refusal, c.server);
            // Only the start of the message is compared: the expected prefix is c.refusal after
            // rig_->expand with the case's server.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
        }
        EXPECT_FALSE(connection.connected());
        return;
    }
    connection.connect(params(c));
    Query cipher(connection);
    cipher.addSql("show session status like 'Ssl_cipher'");
    cipher.open();
    // An empty Ssl_cipher value means the session is not encrypted, so its emptiness must be the
    // opposite of c.encrypted.
    EXPECT_EQ(cipher.fieldText("Value").empty(), !c.encrypted) << cipher.fieldText("Value");
}

// The TLS server passed on under another address, as a machine in the middle would: the CA's
// signature alone does not do, the certificate must name the address connected to.
TEST(TlsCertificate, ACertificateForAnotherAddressIsRefused) {
    const std::optional<test::TlsRig> rig = test::tlsRig();
    if (!rig) GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL / ORVANTE_TEST_TLS_CA / ORVANTE_TEST_TLS_OTHER_CA are not set";
    const test::TcpRelay relay(test::kUnnamedAddress, rig->tlsServer);
    ASSERT_TRUE(relay.ok());
    ConnectionParams p = test::params(test::kUnnamedAddress);
    // Required mode with no CA encrypts without checking the certificate, so success here only
    // shows that the relay forwards the traffic.
    p.setTls(rig->options(TlsMode::Required, TlsCa::None));
    Connection encrypted;
    ASSERT_NO_THROW(encrypted.connect(p));  // the relay works

    // With the signing CA the certificate is checked against the address connected to, and even
    // Preferred mode must refuse rather than go on.
    p.setTls(rig->options(TlsMode::Preferred, TlsCa::Signer));
    Connection checked;
    try {
        checked.connect(p);
        FAIL() << "connected";
    } catch (const Error& e) {
        const std::string expected = std::string("O certificado TLS do servidor ") + test::kUnnamedAddress +
                                     " não foi aceito com a CA " + rig->ca + ": ";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Modes, TlsTest,
    ::testing::ValuesIn(test::tlsCases()),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace orv::db
