#include "app/CentralConnection.h"

#include <QSqlError>
#include <QSqlQuery>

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
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%2")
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
        return false;
    }
    // Qt's driver picks utf8mb4 itself on current servers; saying it again costs one round trip
    // and keeps accents and 4-byte characters intact with any driver build.
    QSqlQuery charset(db);
    if (!charset.exec(QStringLiteral("SET NAMES utf8mb4"))) {
        lastError_ = sqlErrorMessage(charset.lastError());
        db.close();
        return false;
    }
    lastError_.clear();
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
