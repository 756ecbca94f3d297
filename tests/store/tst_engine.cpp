// The encrypted-database engine the project builds from its pinned source:
// it is the release the pin names, it is the only engine in the app's process,
// and its files are the ones an independent reader and writer of the same
// format (the older engine's command-line tool, Debian's sqlcipher 3.4)
// reads and writes.

#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"
#include "ZuviZerurar/Base/DB/EngineVersion.h"
#include "support/ScreenFixture.h"
#include "support/ToolRun.h"

#include <sqlite3.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Paths of the engines from the system that a process has mapped.
QStringList systemEngines(const QString &mapsOrLoaderList) {
    QStringList found;
    for (const QString &line : mapsOrLoaderList.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("libsqlite3")) ||
            line.contains(QLatin1String("libsqlcipher")))
            found << line.trimmed();
    }
    return found;
}

// Runs the older engine's command-line tool on file: the key, the file format
// settings, then script. Its standard output, or nothing when it failed.
std::optional<QString> peer(const QString &file, const QString &key, const QString &script) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (tool.isEmpty()) {
        qWarning("the sqlcipher command-line tool is missing (scripts/setup installs it)");
        return std::nullopt;
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    // The key goes in on standard input, never on the command line.
    process.write(QStringLiteral("PRAGMA key = '%1';\n"
                                 "PRAGMA cipher_use_hmac = OFF;\n"
                                 "PRAGMA kdf_iter = 4000;\n"
                                 "PRAGMA cipher_page_size = 1024;\n")
                      .arg(key)
                      .toUtf8() +
                  script.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("sqlcipher: %s", process.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The rows of sql on db, columns joined by '|', rows by '\n' (as the tool
// prints them).
QString ours(BSDatabase &db, const QString &sql, int columns) {
    QStringList rows;
    if (!db.prepareExecute(sql))
        return QString();
    while (db.next()) {
        QStringList row;
        for (int c = 1; c <= columns; ++c)
            row << db.stringValue(c);
        rows << row.join(QLatin1Char('|'));
    }
    db.closeStatement();
    return rows.join(QLatin1Char('\n'));
}

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
    ScreenFixture m_fixture;
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { m_fixture.tearDown(); }

    // Built from the pinned source, not a library or header of the system, and
    // named by quorvane-metro --version.
    void theEngineIsThePinnedRelease() {
        QCOMPARE(QLatin1String(sqlite3_libversion()), QLatin1String(QV_SQLITE_VERSION));
        QCOMPARE(sqlite3_libversion_number(), SQLITE_VERSION_NUMBER);
        const QString version = databaseEngineVersion();
        QVERIFY2(version.startsWith(QStringLiteral("SQLCipher " QV_SQLCIPHER_VERSION " ")),
                 qPrintable(version));
        QVERIFY2(version.endsWith(QStringLiteral(" (SQLite " QV_SQLITE_VERSION ")")),
                 qPrintable(version));
        // What a rider's report can name.
        const ToolRun tool = runTool(QStringLiteral("quorvane-metro"), {"--version"});
        QCOMPARE(tool.exitCode, 0);
        QVERIFY2(tool.out.contains(QStringLiteral("database engine: ") + version + "\n"),
                 qPrintable(tool.out));
    }

    // The program maps no engine of the system when it starts, and the app's
    // code has mapped none after the home screen read the city (the two share
    // their symbols' names: a second engine would take over some calls).
    void noOtherEngineInTheApp() {
        const QString program = AppState::buildDirectory() + QStringLiteral("/bin/quorvane");
        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        loader.setProcessEnvironment(env);
        loader.start(program, {});
        QVERIFY2(loader.waitForFinished(30000), qPrintable(program));
        const QString libraries = QString::fromUtf8(loader.readAllStandardOutput());
        QVERIFY2(libraries.contains(QLatin1String("libQt6Widgets")), qPrintable(libraries));
        QCOMPARE(systemEngines(libraries), QStringList());

        m_fixture.setUp(AppState::ShippedDatabase);
        QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        m_fixture.show(new platform::NavigationController(new MetroViewController));
        QTRY_COMPARE(UserActions::rowTexts(0), QStringList{QStringLiteral("选择城市: 北京")});
        const QString maps = QString::fromUtf8(bytesOf(QStringLiteral("/proc/self/maps")));
        QVERIFY(!maps.isEmpty());
        QCOMPARE(systemEngines(maps), QStringList());
    }

    // Files this engine writes, the shipped one included, pass the other
    // engine's integrity check and read back the same rows there.
    void thePeerReadsWhatWeWrite_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("columns");
        QTest::newRow("written by the store")
            << QStringLiteral("store") << kKey << QStringLiteral("SELECT i, s FROM t ORDER BY i")
            << 2;
        QTest::newRow("the shipped metro_db")
            << QStringLiteral("shipped") << QvSettings::applicationSecret()
            << QStringLiteral("SELECT id, name, name_en FROM metro_station ORDER BY id") << 3;
    }
    void thePeerReadsWhatWeWrite() {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, query);
        QFETCH(int, columns);
        QString path = AppState::shippedDatabase();
        if (file == QLatin1String("store")) {
            // Enough rows for many pages, and texts outside ASCII.
            path = m_dir.filePath(QStringLiteral("ours.db"));
            QFile::remove(path);
            BSDatabase db(path);
            QVERIFY(db.openConnection(key));
            QCOMPARE(db.execute(QStringLiteral(
                         "CREATE TABLE t (i INTEGER PRIMARY KEY, s TEXT);"
                         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                         "WHERE x < 3000) INSERT INTO t SELECT x, '西直门 ' || x FROM n;"
                         "CREATE INDEX t_s ON t (s);")),
                     1);
            QVERIFY(db.closeConnetion());
        }
        const QByteArray before = bytesOf(path);
        QVERIFY(!before.isEmpty());

        QCOMPARE(peer(path, key, QStringLiteral("PRAGMA integrity_check;\n"))
                     .value_or(QString())
                     .trimmed()
                     .split(QLatin1Char('\n'))
                     .last(),
                 QStringLiteral("ok"));
        BSDatabase db(path);
        QVERIFY(db.openConnection(key));
        const QString expected = ours(db, query, columns);
        QVERIFY(expected.count(QLatin1Char('\n')) > 100);
        const QStringList rows = expected.split(QLatin1Char('\n'));
        const QStringList theirs = peer(path, key, query + QStringLiteral(";\n"))
                                       .value_or(QString())
                                       .trimmed()
                                       .split(QLatin1Char('\n'));
        QCOMPARE(theirs.mid(theirs.size() - rows.size()), rows);
        QVERIFY(db.closeConnetion());
        QCOMPARE(bytesOf(path), before); // reading changed nothing
    }

    // A file the other engine writes reads here, passes the integrity check,
    // is not rewritten by reading, and refuses a wrong key at the first read
    // as our own files do.
    void weReadWhatThePeerWrites() {
        const QString path = m_dir.filePath(QStringLiteral("theirs.db"));
        QFile::remove(path);
        QVERIFY(
            peer(path, kKey,
                 QStringLiteral("CREATE TABLE t (i INTEGER PRIMARY KEY, s TEXT, r REAL);"
                                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                "FROM n WHERE x < 2000) "
                                "INSERT INTO t SELECT x, '天安门东 ' || x, x / 4.0 FROM n;\n")));
        const QByteArray written = bytesOf(path);
        QVERIFY(written.size() > 20 * 1024);
        QCOMPARE(written.size() % 1024, 0);

        BSDatabase db(path);
        QVERIFY(db.openConnection(kKey));
        QCOMPARE(ours(db, QStringLiteral("PRAGMA integrity_check"), 1), QStringLiteral("ok"));
        QCOMPARE(ours(db, QStringLiteral("SELECT count(*), sum(r) FROM t"), 2),
                 QStringLiteral("2000|500250.0"));
        QCOMPARE(ours(db, QStringLiteral("SELECT s FROM t WHERE i = 1999"), 1),
                 QStringLiteral("天安门东 1999"));
        QVERIFY(db.closeConnetion());
        QCOMPARE(bytesOf(path), written);

        BSDatabase wrong(path);
        QVERIFY(wrong.openConnection(QStringLiteral("FFFF0000FFFF0000FFFF0000FFFF0000")));
        QVERIFY(!wrong.prepareExecute(QStringLiteral("SELECT count(*) FROM t")));
        QCOMPARE(QLatin1String(sqlite3_errmsg(wrong.database())),
                 QLatin1String("file is not a database"));
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
