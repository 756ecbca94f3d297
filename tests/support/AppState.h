#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh app state for one test, undone when it goes out of scope: a
// temporary folder of its own holding the documents folder and the
// preferences file, no shared database open, reachability not forced. When
// it goes, the server and service addresses a test redirected return to
// their configured values too (set them after making the state).
//
//     AppState state(AppState::ShippedDatabase);   // documents hold metro_db
//     QVERIFY(state.isValid());
//     ... MetroDBHelper::instance() reads the copy ...
//
// Keep one per test (init/cleanup, or a member reset in init) so no test
// sees what the one before it stored. Undoing it also forgets the shared
// database helper, so no open file outlives its folder.
class AppState {
public:
    enum Database {
        EmptyDocuments,    // the documents folder starts empty
        ShippedDatabase,   // the generated metro_db is copied into it
        AllCitiesDatabase, // metro_db_all (every served city) is copied in as metro_db
    };

    explicit AppState(Database database = EmptyDocuments);
    ~AppState();
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // False when a folder could not be made or the database not copied; the
    // failure has been logged.
    bool isValid() const { return m_valid; }

    QString documentsPath() const;
    QString preferencesPath() const;
    // A path inside the state's own temporary folder (beside documents).
    QString filePath(const QString &name) const;

    // The build tree the test runs from, and what the generator wrote there.
    static QString buildDirectory();
    static QString shareDirectory();
    static QString shippedDatabase();
    static QString allCitiesDatabase();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
