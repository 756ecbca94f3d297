#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The server's SQLite file through Qt Sql. A Qt Sql connection belongs to the
// thread that opened it, so every thread gets its own, opened on first use and
// closed when the thread ends.
class ServerDatabase {
public:
    // Sets the file every later connection opens. Call before any thread uses it.
    static void setFile(const QString &path);
    static QString file();

    // The calling thread's connection, opened on first use; invalid (and
    // `error` set) when the file cannot be opened.
    static QSqlDatabase connection(QString *error = nullptr);

    // A statement of the calling thread's connection, prepared once and kept
    // for the life of the connection (for the statements every request runs).
    // Null when the connection cannot be opened or the statement not prepared.
    static QSqlQuery *preparedQuery(const QString &sql);

    // Creates the tables (idempotent). Runs on the calling thread's connection.
    static bool ensureSchema(QString *error);

    // Closes the calling thread's connection now (before the thread ends).
    static void closeThreadConnection();
};
