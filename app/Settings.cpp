#include "app/Settings.h"

namespace orv::app {

// Converts the settings' two passwords to Qt texts; builtIn starts equal to primary.
Passwords Passwords::fromSettings(const settings::Settings& settings)
{
    Passwords p;
    p.primary = QString::fromStdString(settings.password);
    p.fallback = QString::fromStdString(settings.fallbackPassword);
    p.builtIn = p.primary;
    return p;
}

}  // namespace orv::app
