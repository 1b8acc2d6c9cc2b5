#include "app/Settings.h"

#include <QtGlobal>

namespace orv::app {

namespace {

QString environmentOr(const char* name, const QString& fallback)
{
    // An unset variable takes the default; a variable set to the empty text is an empty password.
    if (!qEnvironmentVariableIsSet(name))
        return fallback;
    return qEnvironmentVariable(name);
}

}  // namespace

Passwords Passwords::fromEnvironment()
{
    Passwords p;
    p.primary = environmentOr("ORVANTE_PASSWORD", QStringLiteral("4061837xq"));
    p.fallback = environmentOr("ORVANTE_FALLBACK_PASSWORD", QStringLiteral("4061837"));
    p.builtIn = p.primary;
    return p;
}

}  // namespace orv::app
