#include "app/CentralConnection.h"

#include <QSqlError>

#include <atomic>

#include "app/SqlErrors.h"

namespace orv::app {

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("orvante-central-%1").arg(++counter);
}

}  // namespace

CentralConnection::CentralConnection(const QString& builtInPassword) : name_(uniqueConnectionName())
{
    settings_.password = builtInPassword;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
    // Reconnecting lets the grid come back by itself after the central server restarts; without
    // it the session would stay broken until the program is restarted.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%2;MYSQL_OPT_RECONNECT=1")
                             .arg(kConnectTimeoutSeconds)
                             .arg(kReadWriteTimeoutSeconds));
}

CentralConnection::~CentralConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void CentralConnection::setServer(const QString& host) { settings_.host = host; }
void CentralConnection::setDatabase(const QString& name) { settings_.database = name; }
void CentralConnection::setPassword(const QString& password) { settings_.password = password; }

bool CentralConnection::connect()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return true;
    db.setHostName(settings_.host);
    db.setPort(settings_.port);
    db.setUserName(settings_.user);
    db.setDatabaseName(settings_.database);
    db.setPassword(settings_.password);
    if (!db.open()) {
        lastError_ = sqlErrorMessage(db.lastError());
        lastErrorCode_ = db.lastError().nativeErrorCode();
        return false;
    }
    lastError_.clear();
    lastErrorCode_.clear();
    return true;
}

void CentralConnection::disconnect()
{
    QSqlDatabase db = database();
    db.close();
}

bool CentralConnection::isConnected() const { return database().isOpen(); }

QSqlDatabase CentralConnection::database() const { return QSqlDatabase::database(name_, false); }

}  // namespace orv::app
