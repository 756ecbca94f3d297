#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The server's own database through Qt Sql: an SQLite file (the embedded
// default) or PostgreSQL (QPSQL), which several instances share. A Qt Sql
// connection belongs to the thread that opened it, so every thread gets its
// own, opened on first use and closed when the thread ends.
class ServerDatabase {
public:
    struct Settings {
        enum class Driver { Sqlite, Postgres };
        Driver driver = Driver::Sqlite;
        QString file; // SQLite
        QString host; // PostgreSQL: a host name, or the folder of its socket
        int port = 5432;
        QString name;
        QString user;
        QString password;
        QString describe() const; // for messages; never the password
    };

    // Sets what every later connection opens. Call before any thread uses it.
    static void setSettings(const Settings &settings);
    static void setFile(const QString &path); // SQLite at `path`
    static Settings settings();
    static bool isPostgres();

    // The calling thread's connection, opened on first use; invalid (and
    // `error` set) when the database cannot be opened.
    static QSqlDatabase connection(QString *error = nullptr);

    // A statement of the calling thread's connection, prepared once and kept
    // for the life of the connection (for the statements every request runs).
    // Null when the connection cannot be opened or the statement not prepared.
    static QSqlQuery *preparedQuery(const QString &sql);

    // Creates the tables, or brings an older database up to the current
    // schema (idempotent; safe when several instances start at once).
    static bool ensureSchema(QString *error);

    // Closes the calling thread's connection now (before the thread ends).
    static void closeThreadConnection();
};
