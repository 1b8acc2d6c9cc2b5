#pragma once

#include <QString>

#include "settings/Settings.h"

namespace orv::app {

// The passwords of the MySQL user "root". They are settings, never literals elsewhere, and are
// never shown, logged or put into an error text.
struct Passwords {
    QString primary;   // central server (first try) and every till
    QString fallback;  // central server, tried once when the primary is refused
    QString builtIn;   // central connection's own until sys.txt names a server

    // The settings' password and fallback password (the settings files, then ORVANTE_PASSWORD
    // and ORVANTE_FALLBACK_PASSWORD); the built-in password is the primary one.
    static Passwords fromSettings(const settings::Settings& settings);
};

// What the central connection uses, or will use on its next connect.
struct CentralSettings {
    QString host = QStringLiteral("localhost");
    int port = 3306;
    QString user = QStringLiteral("root");
    QString database = QStringLiteral("varzelo");
    QString password;
};

}  // namespace orv::app
