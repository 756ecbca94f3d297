#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One connection to an SQLCipher database and one prepared statement at a
// time. Column and parameter positions are counted from 1. Failures are
// results (false, 0, null), never exceptions. Not thread-safe: callers keep
// one thread on one object at a time (the connection is opened without the
// library's own per-call lock).
//
// Calling order for one statement: prepareExecute(); binds; next() with
// column reads while it gives true, or one update()/insert()/delete_();
// then closeStatement().
class BSDatabase {
public:
    explicit BSDatabase(const QString &dbFilePath = QString());
    // Finalizes a leftover statement and closes a connection still open.
    virtual ~BSDatabase();

    BSDatabase(const BSDatabase &) = delete;
    BSDatabase &operator=(const BSDatabase &) = delete;

    QString dbFilePath() const { return m_dbFilePath; }
    sqlite3 *database() const { return m_database; }
    sqlite3_stmt *statement() const { return m_statement; }

    // Opens (creating when missing) without a key.
    virtual bool openConnection();
    // Opens and sets the key; true when the key was set. A wrong key shows
    // only at the first statement that reads the file.
    bool openConnection(const QString &key);
    // Sets the key and the 1.x file format settings; 0 on success.
    int setPassword(const QString &key);
    // Re-encrypts the open database under a new key; 0 on success.
    int resetPassword(const QString &key);
    virtual bool closeConnetion();

    bool closeStatement();
    // 1 when the SQL ran, else 0.
    int execute(const QString &sql);
    // Prepares into the statement slot (a statement still in the slot is
    // finalized first); true when prepared.
    bool prepareExecute(const QString &sql);
    // The same for SQL text in UTF-8.
    bool prepareExecute(const char *sql);
    // Raw sqlite3_step result.
    int step();
    bool next();   // a row is available
    bool update(); // the statement ran to completion
    bool insert() { return update(); }
    bool delete_() { return update(); }

    int intValue(int column);
    double doubleValue(int column);
    float floatValue(int column);
    // Null for an SQL NULL.
    QString stringValue(int column);

    bool setIntValue(int value, int index);
    bool setDoubelValue(double value, int index);
    bool setFloatValue(float value, int index);
    // A null text binds NULL.
    bool setStringValue(const QString &value, int index);

protected:
    void setDbFilePath(const QString &path) { m_dbFilePath = path; }
    // The real close, whatever a subclass makes of closeConnetion().
    bool closeDatabase();

private:
    QString m_dbFilePath;
    sqlite3 *m_database = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
