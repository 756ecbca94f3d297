#include "ServerDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <memory>

namespace {

QMutex g_fileMutex;
QString g_file;
std::atomic<quint64> g_nextConnection{0};

// Owns one thread's connection and removes it when the thread ends.
struct ThreadConnection {
    QString name;
    QHash<QString, QSqlQuery *> prepared;
    ~ThreadConnection() {
        qDeleteAll(prepared);
        if (name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

thread_local std::unique_ptr<ThreadConnection> t_connection;

bool exec(QSqlDatabase &db, const QString &sql, QString *error) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

void ServerDatabase::setFile(const QString &path) {
    QMutexLocker lock(&g_fileMutex);
    g_file = path;
}

QString ServerDatabase::file() {
    QMutexLocker lock(&g_fileMutex);
    return g_file;
}

QSqlDatabase ServerDatabase::connection(QString *error) {
    if (t_connection) {
        QSqlDatabase db = QSqlDatabase::database(t_connection->name, false);
        if (db.isOpen())
            return db;
    }
    const QString path = file();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no database file configured");
        return QSqlDatabase();
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto owner = std::make_unique<ThreadConnection>();
    owner->name = QStringLiteral("qv-server-%1").arg(g_nextConnection.fetch_add(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), owner->name);
    db.setDatabaseName(path);
    // Writers (the import command) hold the lock briefly; readers wait rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        t_connection = std::move(owner); // removed with the thread
        return QSqlDatabase();
    }
    QString ignored;
    exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &ignored);
    exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &ignored);
    exec(db, QStringLiteral("PRAGMA foreign_keys=ON"), &ignored);
    t_connection = std::move(owner);
    return db;
}

QSqlQuery *ServerDatabase::preparedQuery(const QString &sql) {
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return nullptr;
    if (QSqlQuery *query = t_connection->prepared.value(sql))
        return query;
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        return nullptr;
    return t_connection->prepared[sql] = query.release();
}

void ServerDatabase::closeThreadConnection() {
    t_connection.reset();
}

bool ServerDatabase::ensureSchema(QString *error) {
    QSqlDatabase db = connection(error);
    if (!db.isValid() || !db.isOpen())
        return false;
    static const char *const statements[] = {
        "CREATE TABLE IF NOT EXISTS meta ("
        " key TEXT PRIMARY KEY NOT NULL,"
        " value INTEGER NOT NULL)",
        "INSERT OR IGNORE INTO meta (key, value) VALUES ('generation', 0)",
        // A city and its answer keys; seq keeps the catalogue's order.
        "CREATE TABLE IF NOT EXISTS city ("
        " city_id INTEGER PRIMARY KEY NOT NULL,"
        " seq INTEGER NOT NULL,"
        " version INTEGER NOT NULL,"
        " shipped INTEGER NOT NULL DEFAULT 0,"
        " body TEXT NOT NULL)",
        // A line as the clients receive it (without its version), stations included.
        "CREATE TABLE IF NOT EXISTS line ("
        " line_id INTEGER PRIMARY KEY NOT NULL,"
        " city_id INTEGER NOT NULL REFERENCES city(city_id) ON DELETE CASCADE,"
        " seq INTEGER NOT NULL,"
        " version INTEGER NOT NULL,"
        " body TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS line_city ON line(city_id, seq)",
        "CREATE TABLE IF NOT EXISTS account ("
        " uid INTEGER PRIMARY KEY AUTOINCREMENT,"
        " email TEXT NOT NULL,"
        " email_key TEXT NOT NULL UNIQUE,"
        " nickname TEXT NOT NULL,"
        " password_hash TEXT NOT NULL,"
        " created_at TEXT NOT NULL)",
        // Failure counters of the login and registration throttles.
        "CREATE TABLE IF NOT EXISTS throttle ("
        " key TEXT PRIMARY KEY NOT NULL,"
        " failures INTEGER NOT NULL,"
        " window_start BIGINT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS throttle_start ON throttle(window_start)",
    };
    for (const char *sql : statements)
        if (!exec(db, QLatin1String(sql), error))
            return false;
    return true;
}
