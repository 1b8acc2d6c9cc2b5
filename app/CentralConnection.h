#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>

#include "app/Settings.h"
#include "db/ConnectionParams.h"

class QThread;

namespace orv::app {

// One read of the terminal table: its columns, key and rows, or the error's text.
struct TerminalRead {
    QString error;  // empty when the read worked
    QSqlRecord columns;
    QSqlIndex primaryKey;
    QList<QVariantList> rows;
    QHash<QString, int> textLengths;  // characters of PDV's text columns, by lower-case name
};

// One cached change of the grid as the apply writes it. A row is found by the values its key
// columns had when it was read (every column when PDV has no primary key).
struct RowChange {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Update;
    QStringList fields;  // columns written (insert, update)
    QVariantList values;
    QStringList keyFields;  // update, delete
    QVariantList keyValues;
};

// The session with the shop's central MySQL server, through Qt's MySQL driver, on a thread of its
// own: a server that stops answering holds that thread for the client timeouts, never the window.
// Requests run one after another in the order given; reads and applies answer with signals on the
// window's thread. The driver sets the session to utf8mb4 on every server that has it. The session
// is encrypted as `tls` says, as the loads' sessions are.
class CentralConnection : public QObject {
    Q_OBJECT
public:
    explicit CentralConnection(const Passwords& passwords, db::TlsOptions tls = {}, QObject* parent = nullptr);
    ~CentralConnection() override;
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;

    void setServer(const QString& host);
    void setDatabase(const QString& name);
    void setPassword(const QString& password);
    CentralSettings settings() const;

    // Connects with the current settings and waits for the answer; false with lastError() when
    // the server cannot be reached or refuses the login. Does nothing when already connected.
    // For start-up, whose attempts end before the window is shown.
    bool connect();
    // Waits for the requests before it; harmless when not connected.
    void disconnect();
    bool isConnected() const { return connected_; }
    QString lastError() const;

    // Reads PDV without the local terminal's row; terminalsRead follows. A closed session connects
    // first, and a refused login is retried once with the other password.
    void readTerminals(const QString& localIp);
    // Writes the changes in one transaction; applied follows, with the error's text on failure.
    void apply(const QList<RowChange>& changes);
    // Reads or applies not yet answered.
    bool isBusy() const { return pending_ > 0; }

    // Runs `work` on the session's thread with its open database and waits for it (diagnostics
    // and tests).
    void runOnSessionThread(const std::function<void(QSqlDatabase&)>& work);

    static constexpr int kConnectTimeoutSeconds = 5;
    static constexpr int kReadWriteTimeoutSeconds = 5;

signals:
    void terminalsRead(const orv::app::TerminalRead& read);
    void applied(const QString& error);

private:
    // On the session's thread.
    QSqlDatabase database();
    bool openSession();
    bool openWithEitherPassword();
    QString tlsRefusal(QSqlDatabase& db, const QString& host) const;
    QString openChecked(QSqlDatabase& db, const CentralSettings& s, QString& code) const;
    QString certificateRefusal(const CentralSettings& s, QString& code) const;
    void loadTextLengths(QSqlDatabase& db);
    TerminalRead read(const QString& localIp);
    QString write(const QList<RowChange>& changes);
    void forgetLostSession(const QString& nativeCode);

    void post(std::function<void()> work);
    void runAndWait(const std::function<void()>& work);

    Passwords passwords_;
    db::TlsOptions tls_;
    QString name_;
    QThread* thread_ = nullptr;
    QObject* threadContext_ = nullptr;  // lives on the session's thread
    QHash<QString, int> textLengths_;    // session's thread only

    mutable QMutex mutex_;
    CentralSettings settings_;  // guarded by mutex_
    QString lastError_;         // guarded by mutex_
    QString lastErrorCode_;     // guarded by mutex_
    std::atomic<bool> connected_{false};
    int pending_ = 0;  // window's thread only
};

}  // namespace orv::app
