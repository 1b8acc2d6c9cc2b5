#include <cstdlib>

#include "tests/load/LoadFixture.h"

namespace orv::load::testing {
namespace {

// The till sessions of a run take the TLS setting given with the central server's: a till that
// offers TLS is loaded over it unless the setting is off.
class TlsLoadTest : public LoadFixture, public ::testing::WithParamInterface<db::TlsMode> {
protected:
    void SetUp() override {
        LoadFixture::SetUp();
        if (IsSkipped()) return;
        const char* host = std::getenv("ORVANTE_TEST_TLS_TILL");
        if (!host) GTEST_SKIP() << "ORVANTE_TEST_TLS_TILL is not set";
        tlsTill_ = host;
    }

    long long handshakes() { return std::stoll(Sql(tlsTill_).rows("show global status like 'Ssl_accepts'").at(0).at(1)); }

    std::string tlsTill_;
};

TEST_P(TlsLoadTest, TheTillSessionIsEncryptedUnlessTheSettingIsOff) {
    LoadRequest r = request({tlsTill_}, {.produtos = false, .clientes = false, .usuarios = false});
    r.central.setTls({GetParam(), ""});
    const long long before = handshakes();

    const LoadResult result = loadAllTerminals(r, observer);

    ASSERT_EQ(result.outcome, LoadOutcome::Success) << result.reason;
    // The helper's own session here is encrypted too (its default is preferred).
    EXPECT_EQ(handshakes() - before, GetParam() == db::TlsMode::Off ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, TlsLoadTest, ::testing::Values(db::TlsMode::Off, db::TlsMode::Preferred),
                         [](const auto& param) { return param.param == db::TlsMode::Off ? "off" : "preferred"; });

}  // namespace
}  // namespace orv::load::testing
