/*
 * Builds the TLS test rig from environment variables and lists the cases in which a session's TLS
 * mode and CA are tried. Each case pairs a mode and CA choice with the server it targets, whether
 * the session should end up encrypted, and the expected start of any refusal text. The {host} and
 * {other} placeholders are left for TlsRig::expand to fill.
 */
#include "tests/support/TlsRig.h"

#include <cstdlib>

#include "tests/support/Rig.h"

namespace orv::test {

std::optional<TlsRig> tlsRig()
{
    const char* server = std::getenv("ORVANTE_TEST_TLS_TILL");
    const char* ca = std::getenv("ORVANTE_TEST_TLS_CA");
    const char* other = std::getenv("ORVANTE_TEST_TLS_OTHER_CA");
    // All three TLS paths and the till list must be set, because the plain server is the first
    // till.
    if (!server || !ca || !other || !std::getenv("ORVANTE_TEST_TILLS"))
        return std::nullopt;
    return TlsRig{server, ca, other, tills().front()};
}

std::string TlsRig::expand(std::string text, TlsServer s) const
{
    // Each search restarts at the front after a replacement; 6 and 7 are the lengths of "{host}"
    // and "{other}".
    for (auto at = text.find("{host}"); at != std::string::npos; at = text.find("{host}"))
        text.replace(at, 6, host(s));
    for (auto at = text.find("{other}"); at != std::string::npos; at = text.find("{other}"))
        text.replace(at, 7, otherCa);
    return text;
}

std::vector<TlsCase> tlsCases()
{
    using db::TlsMode;
    const std::string noTls = "O servidor {host} não oferece conexão criptografada (TLS), que a configuração exige";
    // This ends with ": " because only the opening of the error is expected; an empty refusal
    // means the session is not refused.
    const std::string wrongCaRefusal = "O certificado TLS do servidor {host} não foi aceito com a CA {other}: ";
    // With a CA given, Preferred on the plain server is refused just as Required is; without one,
    // it falls back to clear text.
    return {
        {"off_on_tls_server", TlsMode::Off, TlsCa::None, TlsServer::Tls, false, ""},
        {"preferred_on_tls_server", TlsMode::Preferred, TlsCa::None, TlsServer::Tls, true, ""},
        {"preferred_on_plain_server", TlsMode::Preferred, TlsCa::None, TlsServer::Plain, false, ""},
        {"required_on_tls_server", TlsMode::Required, TlsCa::None, TlsServer::Tls, true, ""},
        {"required_on_plain_server", TlsMode::Required, TlsCa::None, TlsServer::Plain, false, noTls},
        {"required_with_its_ca", TlsMode::Required, TlsCa::Signer, TlsServer::Tls, true, ""},
        {"required_with_another_ca", TlsMode::Required, TlsCa::Other, TlsServer::Tls, false, wrongCaRefusal},
        {"preferred_with_its_ca", TlsMode::Preferred, TlsCa::Signer, TlsServer::Tls, true, ""},
        {"preferred_with_another_ca", TlsMode::Preferred, TlsCa::Other, TlsServer::Tls, false, wrongCaRefusal},
        {"preferred_with_a_ca_on_plain_server", TlsMode::Preferred, TlsCa::Signer, TlsServer::Plain, false, noTls},
    };
}

}  // namespace orv::test
