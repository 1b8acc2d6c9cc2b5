#pragma once

#include <QSqlDatabase>
#include <QString>

#include "app/Settings.h"

namespace orv::app {

// The session with the shop's central MySQL server, through Qt's MySQL driver. The driver sets
// the session to utf8mb4 on every server that has it, so accents and 4-byte characters arrive
// intact; the client timeouts below keep a silent server from holding the window.
class CentralConnection {
public:
    explicit CentralConnection(const QString& builtInPassword);
    ~CentralConnection();
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;

    void setServer(const QString& host);
    void setDatabase(const QString& name);
    void setPassword(const QString& password);
    CentralSettings settings() const { return settings_; }

    // Connects with the current settings; false with lastError() when the server cannot be
    // reached or refuses the login. Does nothing when already connected.
    bool connect();
    // Harmless when not connected.
    void disconnect();
    bool isConnected() const;
    QString lastError() const { return lastError_; }
    // The last connect failed because the server refused the user name or password.
    bool loginRefused() const { return lastErrorCode_ == QLatin1String("1045"); }

    QSqlDatabase database() const;

    static constexpr int kConnectTimeoutSeconds = 5;
    // The window's session reads and writes only the small PDV table, on the window's own thread:
    // a server that stops answering must not freeze the window for long.
    static constexpr int kReadWriteTimeoutSeconds = 5;

private:
    QString name_;
    CentralSettings settings_;
    QString lastError_;
    QString lastErrorCode_;
};

}  // namespace orv::app
