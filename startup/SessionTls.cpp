/*
 * Maps the settings' TLS mode onto the database layer's and passes the CA file unchanged.
 * Preferred, and any value outside the three named cases, falls through to the Preferred result
 * after the switch.
 */
#include "startup/SessionTls.h"

namespace orv::startup {

db::TlsOptions sessionTls(const settings::Settings& settings) {
    switch (settings.tls) {
    case settings::TlsMode::Off:
        return {db::TlsMode::Off, settings.tlsCaFile};
    case settings::TlsMode::Required:
        return {db::TlsMode::Required, settings.tlsCaFile};
    case settings::TlsMode::Preferred:
        break;
    }
    return {db::TlsMode::Preferred, settings.tlsCaFile};
}

}  // namespace orv::startup
