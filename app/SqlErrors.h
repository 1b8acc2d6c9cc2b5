#pragma once

#include <QSqlError>
#include <QString>

namespace orv::app {

// The server's own words when there are any, else the driver's.
inline QString sqlErrorMessage(const QSqlError& error)
{
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

}  // namespace orv::app
