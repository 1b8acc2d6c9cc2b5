#include "app/CentralConnection.h"

#include <QMetaObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

#include "app/SqlErrors.h"
#include "db/Connection.h"
#include "db/Error.h"

namespace orv::app {

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("orvante-central-%1").arg(++counter);
}

const QString kLoginRefused = QStringLiteral("1045");
const QString kTlsFailed = QStringLiteral("2026");

// A server whose TLS must be checked after the login: required, or a CA that vouches for it.
bool mustBeEncrypted(const db::TlsOptions& tls)
{
    return tls.mode == db::TlsMode::Required || (tls.mode != db::TlsMode::Off && !tls.caFile.empty());
}

// The driver's connect options for the setting. Any TLS option makes the client library offer TLS
// and use it where the server has it; a CA file also makes it check the certificate's signature.
// The driver splits its options at ';', so a CA path holding one cannot be given to it.
QString tlsConnectOptions(const db::TlsOptions& tls)
{
    if (tls.mode == db::TlsMode::Off)
        return {};
    if (tls.caFile.empty())
        return QStringLiteral(";SSL_CIPHER=");
    return QStringLiteral(";SSL_CA=") + QString::fromStdString(tls.caFile);
}

QString noTlsText(const QString& host)
{
    return QStringLiteral("O servidor %1 não oferece conexão criptografada (TLS), que a configuração exige").arg(host);
}

bool isEncrypted(QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && query.next() &&
           !query.value(1).toString().isEmpty();
}

}  // namespace

CentralConnection::CentralConnection(const Passwords& passwords, db::TlsOptions tls, QObject* parent)
    : QObject(parent), passwords_(passwords), tls_(std::move(tls)), name_(uniqueConnectionName())
{
    settings_.password = passwords_.builtIn;
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("central session"));
    threadContext_ = new QObject;
    threadContext_->moveToThread(thread_);
    thread_->start();
    runAndWait([this] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        // Reconnecting lets the grid come back by itself after the central server restarts. A
        // session whose encryption is checked after the login never reconnects behind that check:
        // a lost one is closed and opened again (forgetLostSession).
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                            "MYSQL_OPT_WRITE_TIMEOUT=%2;MYSQL_OPT_RECONNECT=%3")
                                 .arg(kConnectTimeoutSeconds)
                                 .arg(kReadWriteTimeoutSeconds)
                                 .arg(mustBeEncrypted(tls_) ? 0 : 1) +
                             tlsConnectOptions(tls_));
    });
}

CentralConnection::~CentralConnection()
{
    // A statement in progress ends within the client timeouts; the session goes with its thread.
    runAndWait([this] {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
        threadContext_->deleteLater();  // with its thread
    });
    thread_->quit();
    thread_->wait();
}

void CentralConnection::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(threadContext_, std::move(work), Qt::QueuedConnection);
}

void CentralConnection::runAndWait(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(threadContext_, work, Qt::BlockingQueuedConnection);
}

void CentralConnection::setServer(const QString& host)
{
    QMutexLocker lock(&mutex_);
    settings_.host = host;
}

void CentralConnection::setDatabase(const QString& name)
{
    QMutexLocker lock(&mutex_);
    settings_.database = name;
}

void CentralConnection::setPassword(const QString& password)
{
    QMutexLocker lock(&mutex_);
    settings_.password = password;
}

CentralSettings CentralConnection::settings() const
{
    QMutexLocker lock(&mutex_);
    return settings_;
}

QString CentralConnection::lastError() const
{
    QMutexLocker lock(&mutex_);
    return lastError_;
}

bool CentralConnection::connect()
{
    bool opened = false;
    runAndWait([&] { opened = openSession(); });
    return opened;
}

void CentralConnection::disconnect()
{
    runAndWait([this] {
        QSqlDatabase db = database();
        db.close();
        connected_ = false;
    });
}

void CentralConnection::readTerminals(const QString& localIp)
{
    ++pending_;
    post([this, localIp] {
        const TerminalRead result = read(localIp);
        QMetaObject::invokeMethod(this, [this, result] {
            --pending_;
            emit terminalsRead(result);
        }, Qt::QueuedConnection);
    });
}

void CentralConnection::apply(const QList<RowChange>& changes)
{
    ++pending_;
    post([this, changes] {
        const QString error = write(changes);
        QMetaObject::invokeMethod(this, [this, error] {
            --pending_;
            emit applied(error);
        }, Qt::QueuedConnection);
    });
}

void CentralConnection::runOnSessionThread(const std::function<void(QSqlDatabase&)>& work)
{
    runAndWait([&] {
        QSqlDatabase db = database();
        work(db);
    });
}

QSqlDatabase CentralConnection::database() { return QSqlDatabase::database(name_, false); }

bool CentralConnection::openSession()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return true;
    const CentralSettings s = settings();
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setDatabaseName(s.database);
    db.setPassword(s.password);
    QString code;
    const QString error = openChecked(db, s, code);
    const bool opened = error.isEmpty();
    QMutexLocker lock(&mutex_);
    lastError_ = error;
    lastErrorCode_ = code;
    connected_ = opened;
    return opened;
}

// Opens the session with every check the TLS setting asks for: the error's text and number, or an
// empty text.
QString CentralConnection::openChecked(QSqlDatabase& db, const CentralSettings& s, QString& code) const
{
    if (tls_.mode != db::TlsMode::Off && tls_.caFile.find(';') != std::string::npos) {
        code = kTlsFailed;
        return QStringLiteral("O caminho da CA (tls_ca_file) não pode conter ';': %1")
            .arg(QString::fromStdString(tls_.caFile));
    }
    if (const QString refusal = certificateRefusal(s, code); !refusal.isEmpty())
        return refusal;
    if (!db.open()) {
        code = db.lastError().nativeErrorCode();
        return code == kTlsFailed ? tlsRefusal(db, s.host) : sqlErrorMessage(db.lastError());
    }
    if (mustBeEncrypted(tls_) && !isEncrypted(db)) {
        // Without a CA the client library lets a server without TLS through; nothing is read
        // over such a session.
        db.close();
        code = kTlsFailed;
        return noTlsText(s.host);
    }
    return {};
}

// Qt's MySQL driver can be given the CA, which makes the client library check the certificate's
// signature, but not told to check that the certificate names the address. The data layer's session
// checks both, as the loads' sessions do; with a CA it goes first, and its refusal (or the server's,
// or an unreachable server's) stands for the grid's session: the refusal's text, or an empty one.
QString CentralConnection::certificateRefusal(const CentralSettings& s, QString& code) const
{
    if (tls_.mode == db::TlsMode::Off || tls_.caFile.empty())
        return {};
    db::ConnectionParams params{"Server=" + s.host.toStdString(), "Port=" + std::to_string(s.port),
                                "Database=" + s.database.toStdString(), "User_Name=" + s.user.toStdString(),
                                "Password=" + s.password.toStdString(), "LocalSocket=yes"};
    params.setTls(tls_);
    const std::chrono::seconds readWrite(kReadWriteTimeoutSeconds);
    try {
        db::Connection().connect(params, {std::chrono::seconds(kConnectTimeoutSeconds), readWrite, readWrite});
        return {};
    } catch (const db::Error& e) {
        code = QString::number(e.code());
        return QString::fromStdString(e.what());
    }
}

// What the operator needs to know of a refused encrypted session.
QString CentralConnection::tlsRefusal(QSqlDatabase& db, const QString& host) const
{
    QString text = QStringLiteral("Não foi possível abrir uma conexão criptografada (TLS) com o servidor %1").arg(host);
    if (!tls_.caFile.empty())
        text += QStringLiteral(" com a CA %1").arg(QString::fromStdString(tls_.caFile));
    return text + QStringLiteral(": ") + sqlErrorMessage(db.lastError());
}

// After a start-up at which the server was down, the session carries the fallback password, and
// a server that comes back with the primary one would otherwise refuse the window until the
// program is restarted. Only a refused login is worth a second attempt; an unreachable server
// would just cost the connect timeout twice. The password in force stays the one that worked.
bool CentralConnection::openWithEitherPassword()
{
    if (openSession())
        return true;
    const QString inForce = settings().password;
    const QString other = inForce == passwords_.primary ? passwords_.fallback : passwords_.primary;
    bool refused = false;
    {
        QMutexLocker lock(&mutex_);
        refused = lastErrorCode_ == kLoginRefused;
    }
    if (!refused || other == inForce)
        return false;
    setPassword(other);
    if (openSession())
        return true;
    setPassword(inForce);
    return false;
}

// A session the server dropped or stopped answering is closed, so the next request connects
// afresh (with the password rule above) instead of waiting on a dead socket.
void CentralConnection::forgetLostSession(const QString& nativeCode)
{
    if (nativeCode.toInt() < 2000)
        return;  // the server's own refusal: the session is fine
    QSqlDatabase db = database();
    db.close();
    connected_ = false;
}

// The driver reports a text column's length in bytes; the grid sizes it by characters.
void CentralConnection::loadTextLengths(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
    query.addBindValue(QStringLiteral("PDV"));
    if (!query.exec())
        return;  // the widths then come from the byte lengths, a little wide
    while (query.next()) {
        if (!query.value(1).isNull())
            textLengths_.insert(query.value(0).toString().toLower(), query.value(1).toInt());
    }
}

TerminalRead CentralConnection::read(const QString& localIp)
{
    TerminalRead result;
    if (!openWithEitherPassword()) {
        result.error = lastError();
        return result;
    }
    QSqlDatabase db = database();
    if (textLengths_.isEmpty())
        loadTextLengths(db);
    // The local address goes into the statement escaped by the driver, never as raw text.
    QSqlField ip(QStringLiteral("ip"), QMetaType(QMetaType::QString));
    ip.setValue(localIp.isNull() ? QStringLiteral("") : localIp);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM PDV WHERE ip<>") + db.driver()->formatValue(ip))) {
        result.error = sqlErrorMessage(query.lastError());
        forgetLostSession(query.lastError().nativeErrorCode());
        return result;
    }
    result.columns = query.record();
    const int columns = result.columns.count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(query.value(c));
        result.rows.push_back(std::move(row));
    }
    if (query.lastError().isValid()) {
        result = TerminalRead();
        result.error = sqlErrorMessage(query.lastError());
        forgetLostSession(query.lastError().nativeErrorCode());
        return result;
    }
    result.primaryKey = db.primaryIndex(QStringLiteral("PDV"));
    result.textLengths = textLengths_;
    return result;
}

namespace {

QString statementFor(const RowChange& change, const QSqlDriver& driver)
{
    auto name = [&](const QString& field) { return driver.escapeIdentifier(field, QSqlDriver::FieldName); };
    QStringList where;
    for (const QString& field : change.keyFields)
        where << name(field) + QStringLiteral(" <=> ?");
    switch (change.kind) {
    case RowChange::Kind::Insert: {
        QStringList columns, marks;
        for (const QString& field : change.fields) {
            columns << name(field);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO PDV (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    }
    case RowChange::Kind::Update: {
        QStringList sets;
        for (const QString& field : change.fields)
            sets << name(field) + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE PDV SET %1 WHERE %2").arg(sets.join(u','), where.join(QStringLiteral(" AND ")));
    }
    case RowChange::Kind::Delete:
        return QStringLiteral("DELETE FROM PDV WHERE %1").arg(where.join(QStringLiteral(" AND ")));
    }
    return {};
}

}  // namespace

QString CentralConnection::write(const QList<RowChange>& changes)
{
    if (!openWithEitherPassword())
        return lastError();
    QSqlDatabase db = database();
    // Without its transaction nothing is written: a lost session must not write half the changes.
    if (!db.transaction()) {
        const QString message = sqlErrorMessage(db.lastError());
        forgetLostSession(db.lastError().nativeErrorCode());
        return message;
    }
    for (const RowChange& change : changes) {
        if (change.kind == RowChange::Kind::Update && change.fields.isEmpty())
            continue;
        QSqlQuery query(db);
        query.prepare(statementFor(change, *db.driver()));
        for (const QVariant& value : change.values)
            query.addBindValue(value);
        for (const QVariant& value : change.keyValues)
            query.addBindValue(value);
        if (!query.exec()) {
            const QString message = sqlErrorMessage(query.lastError());
            db.rollback();
            forgetLostSession(query.lastError().nativeErrorCode());
            return message;
        }
    }
    if (!db.commit()) {
        const QString message = sqlErrorMessage(db.lastError());
        db.rollback();
        forgetLostSession(db.lastError().nativeErrorCode());
        return message;
    }
    return {};
}

}  // namespace orv::app
