/*
 * Opens, hands out and closes one Qt Sql connection per thread, and creates or upgrades the
 * tables. The settings are shared by all threads behind a mutex; the connection and its prepared
 * statements live in a thread-local owner, so using them takes no lock. Settings must be in place
 * before the first connection() call, since an open connection keeps what it was opened with.
 * ensureSchema() runs over the same per-thread connection and works through a table of migrations
 * in one transaction.
 */
#include "ServerDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <iterator>
#include <memory>

namespace {

QMutex g_settingsMutex;
ServerDatabase::Settings g_settings;
std::atomic<quint64> g_nextConnection{0};

// Owns one thread's connection and removes it when the thread ends.
struct ThreadConnection {
    // Qt's registry key for the connection; the QSqlDatabase itself is looked up by it and not
    // kept here.
    QString name;
    // Owned here, keyed by the exact SQL text.
    QHash<QString, QSqlQuery *> prepared;
    ~ThreadConnection() {
        // Statements go before their connection, because a query still alive at removeDatabase()
        // would be left without a working driver.
        qDeleteAll(prepared);
        if (name.isEmpty())
            return;
        {
            // The inner block ends this handle's life before removeDatabase(), which expects no
            // QSqlDatabase copy of the connection to remain. Passing false looks the connection up
            // without opening it.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// Null until the thread's first connection() call and again after closeThreadConnection().
thread_local std::unique_ptr<ThreadConnection> t_connection;

// Runs one statement without parameters; `error` may be null and is written only on failure.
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

QString ServerDatabase::Settings::describe() const {
    if (driver == Driver::Sqlite)
        return file;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
}

void ServerDatabase::setSettings(const Settings &settings) {
    QMutexLocker lock(&g_settingsMutex);
    g_settings = settings;
}

// Starts from default settings, so any PostgreSQL values set earlier are dropped along with the
// driver choice.
void ServerDatabase::setFile(const QString &path) {
    Settings s;
    s.file = path;
    setSettings(s);
}

// Returns a copy taken under the lock, so the caller can read it while another thread replaces the
// settings.
ServerDatabase::Settings ServerDatabase::settings() {
    QMutexLocker lock(&g_settingsMutex);
    return g_settings;
}

bool ServerDatabase::isPostgres() {
    return settings().driver == Settings::Driver::Postgres;
}

// Reuses the thread's connection while it is open, otherwise builds a new one under a fresh name.
// Replacing t_connection destroys the former owner and with it every statement it had prepared.
QSqlDatabase ServerDatabase::connection(QString *error) {
    if (t_connection) {
        QSqlDatabase db = QSqlDatabase::database(t_connection->name, false);
        if (db.isOpen())
            return db;
    }
    const Settings settings = ServerDatabase::settings();
    const bool postgres = settings.driver == Settings::Driver::Postgres;
    if (!postgres && settings.file.isEmpty()) {
        if (error)
            *error = QStringLiteral("no database file configured");
        return QSqlDatabase();
    }
    auto owner = std::make_unique<ThreadConnection>();
    // The counter is shared by all threads, giving qv-server-0, qv-server-1 and so on. A name is
    // never taken twice, so a retry cannot collide with a closed connection still registered.
    owner->name = QStringLiteral("qv-server-%1").arg(g_nextConnection.fetch_add(1));
    QSqlDatabase db;
    if (postgres) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), owner->name);
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setDatabaseName(settings.name);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        // SQLite creates a missing file but not the folders above it.
        QDir().mkpath(QFileInfo(settings.file).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), owner->name);
        db.setDatabaseName(settings.file);
        // Writers (the import command) hold the lock briefly; readers wait rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        // The local `db` still refers to this connection, so it cannot be removed here. The next
        // call finds it closed and tries again with a new one.
        t_connection = std::move(owner); // removed with the thread
        return QSqlDatabase();
    }
    if (!postgres) {
        QString ignored;
        exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &ignored);
        exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &ignored);
        exec(db, QStringLiteral("PRAGMA foreign_keys=ON"), &ignored);
    }
    t_connection = std::move(owner);
    return db;
}

// The result belongs to the thread's connection: callers must not delete it, pass it to another
// thread or keep it past closeThreadConnection(). Two uses of the same SQL on one thread share one
// query object, so the first must be done with its rows before the second runs.
QSqlQuery *ServerDatabase::preparedQuery(const QString &sql) {
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return nullptr;
    if (QSqlQuery *query = t_connection->prepared.value(sql))
        return query;
    auto query = std::make_unique<QSqlQuery>(db);
    // Rows can only be read onwards, which spares the driver from caching the result.
    query->setForwardOnly(true);
    // A statement that fails to prepare is not stored, so the next call tries it again.
    if (!query->prepare(sql))
        return nullptr;
    return t_connection->prepared[sql] = query.release();
}

void ServerDatabase::closeThreadConnection() {
    t_connection.reset();
}

namespace {

// The schema as a list of steps; a database records the steps it has taken in
// meta.schema_version. Step 1 is the first schema (written so that a database
// made before the version was recorded passes through it unchanged).
struct Step {
    const char *sqlite;
    const char *postgres; // null: the same text
};

const Step kSteps1[] = {
    {"CREATE TABLE IF NOT EXISTS meta ("
     " key TEXT PRIMARY KEY NOT NULL,"
     " value BIGINT NOT NULL)",
     nullptr},
    {"INSERT INTO meta (key, value) VALUES ('generation', 0) ON CONFLICT (key) DO NOTHING",
     nullptr},
    // A city and its answer keys; seq keeps the catalogue's order.
    {"CREATE TABLE IF NOT EXISTS city ("
     " city_id INTEGER PRIMARY KEY NOT NULL,"
     " seq INTEGER NOT NULL,"
     " version INTEGER NOT NULL,"
     " shipped INTEGER NOT NULL DEFAULT 0,"
     " body TEXT NOT NULL)",
     nullptr},
    // A line as the clients receive it (without its version), stations
    // included. The city row follows its lines within an import.
    {"CREATE TABLE IF NOT EXISTS line ("
     " line_id INTEGER PRIMARY KEY NOT NULL,"
     " city_id INTEGER NOT NULL REFERENCES city(city_id) ON DELETE CASCADE"
     "  DEFERRABLE INITIALLY DEFERRED,"
     " seq INTEGER NOT NULL,"
     " version INTEGER NOT NULL,"
     " body TEXT NOT NULL)",
     nullptr},
    {"CREATE INDEX IF NOT EXISTS line_city ON line(city_id, seq)", nullptr},
    {"CREATE TABLE IF NOT EXISTS account ("
     " uid INTEGER PRIMARY KEY AUTOINCREMENT,"
     " email TEXT NOT NULL,"
     " email_key TEXT NOT NULL UNIQUE,"
     " nickname TEXT NOT NULL,"
     " password_hash TEXT NOT NULL,"
     " created_at TEXT NOT NULL)",
     "CREATE TABLE IF NOT EXISTS account ("
     " uid BIGSERIAL PRIMARY KEY,"
     " email TEXT NOT NULL,"
     " email_key TEXT NOT NULL UNIQUE,"
     " nickname TEXT NOT NULL,"
     " password_hash TEXT NOT NULL,"
     " created_at TEXT NOT NULL)"},
};

// Step 2: failure counters of the login and registration throttles.
const Step kSteps2[] = {
    {"CREATE TABLE IF NOT EXISTS throttle ("
     " key TEXT PRIMARY KEY NOT NULL,"
     " failures INTEGER NOT NULL,"
     " window_start BIGINT NOT NULL)",
     nullptr},
    {"CREATE INDEX IF NOT EXISTS throttle_start ON throttle(window_start)", nullptr},
};

struct Migration {
    const Step *steps;
    size_t count;
};
// Entry i takes a database from version i to i + 1, and the number of entries is the current
// version. New migrations go at the end: an edited or reordered entry would not reach databases
// that have already passed it.
const Migration kMigrations[] = {
    {kSteps1, std::size(kSteps1)},
    {kSteps2, std::size(kSteps2)},
};

} // namespace

// Everything from the version check to the recorded new version is one transaction, so a failure
// midway leaves the database at its former version.
bool ServerDatabase::ensureSchema(QString *error) {
    QSqlDatabase db = connection(error);
    if (!db.isValid() || !db.isOpen())
        return false;
    const bool postgres = isPostgres();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    auto failed = [&db] {
        db.rollback();
        return false;
    };
    // Instances starting at once take turns (PostgreSQL's transactional DDL
    // then sees the other's tables); SQLite's first write locks the file.
    if (postgres && !exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(16016)"), error))
        return failed();
    // Stays 0 when there is no meta table or it holds no schema_version row, and then every
    // migration runs.
    int version = 0;
    {
        QSqlQuery q(db);
        // The table is looked up first because in PostgreSQL a SELECT on a missing table would
        // abort the whole transaction.
        const QString probe = postgres ? QStringLiteral("SELECT to_regclass('meta') IS NOT NULL")
                                       : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE "
                                                        "type = 'table' AND name = 'meta'");
        if (!q.exec(probe) || !q.next()) {
            if (error)
                *error = q.lastError().text();
            return failed();
        }
        if (q.value(0).toBool() &&
            q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")) &&
            q.next())
            version = q.value(0).toInt();
    }
    const int target = int(std::size(kMigrations));
    // With two migrations, a database at version 1 runs only kMigrations[1] and is then recorded
    // as 2; one at version 2 runs nothing and is not written to.
    for (int v = version; v < target; ++v) {
        const Migration &m = kMigrations[v];
        for (size_t i = 0; i < m.count; ++i) {
            const Step &step = m.steps[i];
            const char *sql = postgres && step.postgres ? step.postgres : step.sqlite;
            if (!exec(db, QLatin1String(sql), error))
                return failed();
        }
    }
    if (version < target) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', ?) "
                                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        q.addBindValue(target);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return failed();
        }
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return failed();
    }
    return true;
}
