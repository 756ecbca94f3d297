// quorvane-metro as a rider's script runs it: the search command's rows
// against the search the app runs, its JSON, finding cities, and the exit
// codes and messages of bad input.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationPinyin.h"
#include "Classes/Search/StationSearch.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString allCitiesDb() {
    return AppState::allCitiesDatabase();
}

// The result keeps the exit code, standard output and standard error apart, so the tests can check
// which stream a message went to.
ToolRun tool(const QStringList &arguments) {
    return runTool(QStringLiteral("quorvane-metro"), arguments);
}

} // namespace

class TestMetroTool : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs before the first test, as the data directory has to be in place before the tool is
    // first started. m_home is a member so that the directory lasts as long as the tests.
    void initTestCase() {
        QLoggingCategory::setFilterRules("quorvane.*.info=false");
        // Never the store of whoever runs the tests: the shipped file.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    // The JSON rows are those of the app's search, in its order.
    void searchGivesTheAppsRows_data() {
        // The city column is what a rider types, and cityId is the number that openCity() needs
        // for the same place. Each row thus also tests how the tool reads a city: by number,
        // Chinese name with or without 市, English name or spaced pinyin.
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("cityId");
        QTest::addColumn<QString>("text");
        QTest::newRow("pinyin") << "北京" << 1 << "xidan";
        QTest::newRow("initials") << "1" << 1 << "xzm";
        QTest::newRow("chinese") << "Beijing" << 1 << "西";
        QTest::newRow("english") << "Shanghai" << 3 << "airport";
        QTest::newRow("city pinyin, words") << "shang hai" << 3 << "Xu Jia Hui";
        QTest::newRow("guangzhou") << "广州市" << 2 << "tiyu";
        // The percent sign must find stations here, because the test below refuses an empty
        // expected list.
        QTest::newRow("shenzhen, wildcard") << "Shenzhen" << 4 << "%";
    }
    void searchGivesTheAppsRows() {
        QFETCH(QString, city);
        QFETCH(int, cityId);
        QFETCH(QString, text);
        const ToolRun r = tool({"search", "--city", city, "--db", allCitiesDb(), "--json", text});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();

        // The expected rows come from the search classes run in this process on the same file, so
        // no station names have to be kept up to date here.
        MetroDBHelper db(allCitiesDb());
        QVERIFY(db.openConnection(QvSettings::applicationSecret()));
        StationSearch search(&db);
        QVERIFY(search.openCity(cityId));
        const QList<StationSearchResult> expected = search.search(text);
        // Two empty lists would compare equal and prove nothing.
        QVERIFY(!expected.isEmpty());
        // Checked before the loop, which uses the index of one list to read the other.
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            const MetroStation &s = expected[i].station;
            // Without a Latin match, "matched" is present as a JSON null, neither left out nor an
            // empty string. Whole objects are compared, so a missing or additional key fails as
            // well.
            const QJsonObject expectedRow{{"id", s.sid()},
                                          {"name", s.stationName()},
                                          {"name_en", s.stationNameEn()},
                                          {"pinyin", StationPinyin::pinyin(s.stationName())},
                                          {"matched", expected[i].matched.isEmpty()
                                                          ? QJsonValue()
                                                          : QJsonValue(expected[i].matched)}};
            QCOMPARE(rows[i].toObject(), expectedRow);
        }
    }

    void searchPrintsRowsAsTheScreen() {
        const ToolRun r =
            tool({"search", "--city", "1", "--db", allCitiesDb(), "Xi", "Zhi", "Men"});
        QCOMPARE(r.exitCode, 0);
        // The three arguments are searched as one text. The line is compared in full: number,
        // name, each line's short name in brackets, then two spaces and the text that matched.
        QCOMPARE(r.out.section('\n', 0, 0), QString("1. 西直门 [2] [4] [13]  Xizhimen"));
        // The shipped database by default: Beijing as shipped and Guangzhou.
        const ToolRun shipped = tool({"search", "--city", "广州", "体育西"});
        QCOMPARE(shipped.exitCode, 0);
        // Only the beginning is compared, so the test does not depend on which lines the station
        // has in the shipped data.
        QVERIFY2(shipped.out.startsWith("1. 体育西路 ["), qPrintable(shipped.out + shipped.err));
    }

    // Nothing found: said on standard error, exit 3 (an empty array in JSON).
    void nothingFound_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("200 letters") << QString(200, 'q');
        QTest::newRow("comment") << "--";
        QTest::newRow("no such name") << "不存在站";
    }
    void nothingFound() {
        QFETCH(QString, text);
        const ToolRun r =
            tool({"search", "--city", "北京", "--db", allCitiesDb(), "--json", "--", text});
        // Code 3 lets a script tell an empty result from bad input, which gives 2. The "--" before
        // the text ends the options, so a text that is itself "--" still arrives as text.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("no station matches"), qPrintable(r.err));
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array(), QJsonArray());
    }

    // Each row names a piece of the message rather than the whole, so the wording around it may
    // change.
    void badInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString db = allCitiesDb();
        QTest::newRow("unknown city")
            << QStringList{"search", "--city", "Atlantis", "--db", db, "x"} << 2
            << "no city \"Atlantis\"";
        // An unknown city is answered with the cities that can be chosen. The check looks for one
        // entry of that list.
        QTest::newRow("cities listed")
            << QStringList{"search", "--city", "99", "--db", db, "x"} << 2 << "3 上海 (Shanghai)";
        QTest::newRow("no city") << QStringList{"search", "--db", db, "x"} << 2
                                 << "--city is required";
        QTest::newRow("no text") << QStringList{"search", "--city", "1", "--db", db} << 2
                                 << "no TEXT";
        QTest::newRow("unknown option")
            << QStringList{"search", "--city", "1", "--fast", "x"} << 2 << "fast";
        QTest::newRow("missing file")
            << QStringList{"search", "--city", "1", "--db", "/nonexistent/metro_db", "x"} << 2
            << "no metro database: /nonexistent/metro_db is missing";
        // Without a command the usage text is an error and goes to standard error; when asked for
        // with --help it goes to standard output with exit 0.
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: quorvane-metro";
        QTest::newRow("unknown command") << QStringList{"route"} << 2 << "unknown command";
    }
    void badInput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const ToolRun r = tool(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A script that reads standard output must not take part of an error for a row.
        QVERIFY(r.out.isEmpty());
    }

    void notAMetroDatabase() {
        QTemporaryDir dir;
        const QString path = dir.filePath("metro_db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        // Closed before the tool runs, so that all 4096 bytes are in the file and not in a buffer.
        f.close();
        const ToolRun r = tool({"search", "--city", "1", "--db", path, "xidan"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("is not a metro database"), qPrintable(r.err));
        // The tool must leave a file it cannot use at its old size, neither emptying it nor
        // building a database in it.
        QCOMPARE(QFileInfo(path).size(), 4096);
    }

    void help() {
        const ToolRun all = tool({"--help"});
        QCOMPARE(all.exitCode, 0);
        QVERIFY(all.out.contains("search --city CITY TEXT"));
        const ToolRun search = tool({"search", "--help"});
        QCOMPARE(search.exitCode, 0);
        QVERIFY(search.out.startsWith("Usage: quorvane-metro search --city CITY TEXT"));
        QVERIFY(search.out.contains("--db FILE"));
    }
};

// A QCoreApplication is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMetroTool)
#include "tst_metrotool.moc"
