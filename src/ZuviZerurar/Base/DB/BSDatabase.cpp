/*
 * Wraps one SQLite handle and one statement slot, with the slot shared by the prepare, bind, step
 * and column methods. Opening, keying and preparing each need the step before them; without a
 * handle or statement the methods return a failure or an empty value instead of calling the
 * library. The statement has to be finalized before the handle can close, an order the destructor
 * and reopening both keep.
 */
#include "ZuviZerurar/Base/DB/BSDatabase.h"

#include "ZuviZerurar/Base/DB/CipherFormat.h"
#include "ZuviZerurar/Base/DB/LockedFileSize.h"

#include <sqlite3.h>

#include <QByteArray>

BSDatabase::BSDatabase(const QString &dbFilePath) : m_dbFilePath(dbFilePath) {}

BSDatabase::~BSDatabase() {
    closeStatement();
    closeDatabase();
}

bool BSDatabase::openConnection() {
    // Only a null path is refused. An empty one that is not null reaches SQLite, which opens a
    // temporary database for it.
    if (m_dbFilePath.isNull())
        return false;
    // Before the library's first use in the process: no allocation statistics
    // (nothing reads them), so allocating takes no process-wide lock.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);
    if (m_database) {
        closeStatement();
        closeDatabase();
    }
    const QByteArray path = m_dbFilePath.toUtf8();
    // One thread at a time uses a connection (see the header), so the
    // library's own lock around every call would only cost time. The file
    // system keeps the file's size while the connection holds a lock on it.
    if (sqlite3_open_v2(path.constData(), &m_database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        lockedFileSizeVfs()) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed or it
        // leaks.
        closeDatabase();
        return false;
    }
    return true;
}

// The qualified call skips a subclass's override of openConnection(). If the key cannot be set the
// result is false, but the handle stays open until it is closed or reopened.
bool BSDatabase::openConnection(const QString &key) {
    if (!BSDatabase::openConnection())
        return false;
    return setPassword(key) == SQLITE_OK;
}

// The order matters: process default, key, then this connection's format. The first failure ends
// the sequence and its code is returned, so a failed key runs none of the format statements.
int BSDatabase::setPassword(const QString &key) {
    if (!m_database || key.isEmpty())
        return SQLITE_ERROR;
    const QByteArray bytes = key.toUtf8();
    int rc = sqlite3_exec(m_database, kCipherFormatBeforeKey, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(m_database, bytes.constData(), int(bytes.size()));
    for (const char *pragma : kCipherFormatStatements) {
        if (rc != SQLITE_OK)
            break;
        rc = sqlite3_exec(m_database, pragma, nullptr, nullptr, nullptr);
    }
    return rc;
}

int BSDatabase::resetPassword(const QString &key) {
    if (!m_database || key.isEmpty())
        return SQLITE_ERROR;
    const QByteArray bytes = key.toUtf8();
    return sqlite3_rekey(m_database, bytes.constData(), int(bytes.size()));
}

bool BSDatabase::closeConnetion() {
    return closeDatabase();
}

bool BSDatabase::closeDatabase() {
    if (!m_database)
        return true;
    // sqlite3_close refuses with SQLITE_BUSY while a statement is not finalized.
    if (sqlite3_close(m_database) != SQLITE_OK)
        return false; // still busy: keep the handle so it can be closed later
    m_database = nullptr;
    return true;
}

bool BSDatabase::closeStatement() {
    if (!m_statement)
        return true;
    // sqlite3_finalize repeats the error of the statement's last run, so false can mean that an
    // earlier step failed. The statement is gone either way, hence the slot is always emptied.
    const int rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    return rc == SQLITE_OK;
}

// Runs beside the statement slot and leaves a prepared statement there alone. Rows the SQL yields
// are discarded.
int BSDatabase::execute(const QString &sql) {
    if (!m_database)
        return 0;
    const QByteArray text = sql.toUtf8();
    return sqlite3_exec(m_database, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? 1
                                                                                              : 0;
}

bool BSDatabase::prepareExecute(const QString &sql) {
    // The temporary UTF-8 bytes live until the whole call returns, long enough for the pointer to
    // stay valid.
    return prepareExecute(sql.toUtf8().constData());
}

bool BSDatabase::prepareExecute(const char *sql) {
    // Never leak a statement the caller forgot to finalize.
    closeStatement();
    if (!m_database)
        return false;
    if (sqlite3_prepare_v2(m_database, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    return m_statement != nullptr; // text without a statement prepares to nothing
}

// The code for an empty slot is neither SQLITE_ROW nor SQLITE_DONE, so next() and update() both
// give false for it.
int BSDatabase::step() {
    if (!m_statement)
        return SQLITE_MISUSE;
    return sqlite3_step(m_statement);
}

bool BSDatabase::next() {
    return step() == SQLITE_ROW;
}

bool BSDatabase::update() {
    return step() == SQLITE_DONE;
}

// Columns count from 1 here but from 0 in SQLite, so column 1 reads index 0. Bind positions count
// from 1 in both and pass unchanged. An SQL NULL reads as 0.
int BSDatabase::intValue(int column) {
    if (!m_statement)
        return 0;
    return sqlite3_column_int(m_statement, column - 1);
}

double BSDatabase::doubleValue(int column) {
    if (!m_statement)
        return 0.0;
    return sqlite3_column_double(m_statement, column - 1);
}

float BSDatabase::floatValue(int column) {
    return float(doubleValue(column));
}

QString BSDatabase::stringValue(int column) {
    if (!m_statement)
        return QString();
    // The text is asked for first because that call may convert the value to UTF-8; the byte count
    // then belongs to the converted form.
    const auto *text = sqlite3_column_text(m_statement, column - 1);
    if (!text)
        return QString();
    const int bytes = sqlite3_column_bytes(m_statement, column - 1);
    // An empty text comes back empty but not null, which keeps it distinct from an SQL NULL.
    if (bytes == 0)
        return QStringLiteral("");
    return QString::fromUtf8(reinterpret_cast<const char *>(text), bytes);
}

bool BSDatabase::setIntValue(int value, int index) {
    return m_statement && sqlite3_bind_int(m_statement, index, value) == SQLITE_OK;
}

bool BSDatabase::setDoubelValue(double value, int index) {
    return m_statement && sqlite3_bind_double(m_statement, index, value) == SQLITE_OK;
}

bool BSDatabase::setFloatValue(float value, int index) {
    return setDoubelValue(double(value), index);
}

bool BSDatabase::setStringValue(const QString &value, int index) {
    if (!m_statement)
        return false;
    if (value.isNull())
        return sqlite3_bind_null(m_statement, index) == SQLITE_OK;
    // The bytes die when this method returns, so SQLITE_TRANSIENT makes SQLite take its own copy
    // before the statement is stepped.
    const QByteArray text = value.toUtf8();
    return sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}
