/*
 * Asks a short-lived in-memory connection for the codec's version; if any step fails, "?" stands
 * in for it and the SQLite version is still given.
 */
#include "ZuviZerurar/Base/DB/EngineVersion.h"

#include <sqlite3.h>

QString databaseEngineVersion() {
    // The codec answers its version on any connection, keyed or not.
    QString codec;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            codec = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Also runs after a failed open, which may leave a handle; closing a null one does nothing.
    sqlite3_close(db);
    return QStringLiteral("SQLCipher %1 (SQLite %2)")
        .arg(codec.isEmpty() ? QStringLiteral("?") : codec, QLatin1String(sqlite3_libversion()));
}
