#pragma once

#include <QString>

namespace orv::app {

// The passwords of the MySQL user "root". They are settings, never literals elsewhere, and are
// never shown, logged or put into an error text.
struct Passwords {
    QString primary;   // central server (first try) and every till
    QString fallback;  // central server, tried once when the primary is refused
    QString builtIn;   // central connection's own until sys.txt names a server

    // ORVANTE_PASSWORD (default "4061837xq") and ORVANTE_FALLBACK_PASSWORD (default "4061837");
    // the built-in password is the primary one.
    static Passwords fromEnvironment();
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
