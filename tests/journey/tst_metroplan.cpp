// quorvane-metro plan as a rider's script runs it: its journeys are the
// planner's, in JSON and as text; after the last train, in a city without
// times, and the exit codes and messages of bad input.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Journey/JourneyPlanner.h"
#include "Classes/Journey/JourneyTime.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"
#include "support/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Used for m_db and for the tool's --db, so that the expected plan and the tool's answer come from
// the same data.
QString allCitiesDb() {
    return AppState::allCitiesDatabase();
}

// Runs the tool as a separate process with "plan" put in front of the arguments, and gives back
// its exit code, output and error text for separate checks.
ToolRun plan(const QStringList &arguments) {
    return runTool(QStringLiteral("quorvane-metro"), QStringList{"plan"} + arguments);
}

} // namespace

// Runs the command line tool and compares its answers with plans made here by JourneyPlanner on
// the same database, or with fixed texts. In these tests exit code 0 means journeys as asked, 2
// input or data that cannot be used, and 3 a time no train serves. Settings reach the tool through
// environment variables, so tests that change one save it first and put it back before checking
// results.
class TestMetroPlan : public QObject {
    Q_OBJECT
    std::unique_ptr<MetroDBHelper> m_db;
    // Stands in as the data home of the tool runs and is deleted along with the test object.
    QTemporaryDir m_home;

    // Builds a new network on each call. A failed query counts as no lines, which gives an empty
    // network in which sid() finds nothing.
    std::shared_ptr<JourneyNetwork> network(int cityId) {
        return std::make_shared<JourneyNetwork>(
            m_db->queryLineDataWithCity(cityId).value_or(QList<MetroLine>()));
    }
    // Gives 0 for an unknown name and the first station when several share it. The tool refuses
    // such shared names, so comparisons with it need names that are unique in their city.
    static int sid(const JourneyNetwork &net, const QString &name) {
        const QList<int> at = net.stationsNamed(name);
        return at.isEmpty() ? 0 : net.station(at.first()).sid;
    }

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules("quorvane.*.info=false");
        // Never the store of whoever runs the tests.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_db = std::make_unique<MetroDBHelper>(allCitiesDb());
        // A database that does not open fails here, and QTest then skips the test functions.
        QVERIFY(m_db->openConnection(QvSettings::applicationSecret()));
    }

    // The JSON journeys are the planner's, field for field.
    void jsonIsThePlannersAnswer_data() {
        // The city is given as --city takes it: a Chinese name, an English name or an id. cityId
        // has to be the same city, as the expected plan is built from it.
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("cityId");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("one change") << "北京" << 1 << "天通苑北"
                                    << "西单"
                                    << "08:00" << 0;
        QTest::newRow("choices") << "Shanghai" << 3 << "人民广场"
                                 << "虹桥火车站"
                                 << "08:00" << 0;
        // Exit code 3 comes with journeys all the same, those of the next morning.
        QTest::newRow("after the last train") << "1" << 1 << "黄村火车站"
                                              << "西单"
                                              << "23:50" << 3;
        QTest::newRow("after midnight") << "北京" << 1 << "东单"
                                        << "四惠东"
                                        << "00:05" << 0;
        QTest::newRow("no times") << "广州" << 2 << "体育西路"
                                  << "广州南站"
                                  << "08:00" << 0;
    }
    void jsonIsThePlannersAnswer() {
        QFETCH(QString, city);
        QFETCH(int, cityId);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, at);
        QFETCH(int, exitCode);
        const ToolRun r = plan({"--city", city, "--from", from, "--to", to, "--at", at, "--json",
                                "--db", allCitiesDb()});
        QCOMPARE(r.exitCode, exitCode);
        // Errors are written just when the exit code is not 0. After the last train both streams
        // are used: the journeys go to the output, the notice to the errors.
        QCOMPARE(r.err.isEmpty(), exitCode == 0);
        const QJsonArray journeys = QJsonDocument::fromJson(r.out.toUtf8()).array();

        auto net = network(cityId);
        JourneyPlanner planner(net);
        const JourneyPlan expected =
            planner.plan(sid(*net, from), sid(*net, to), JourneyTime::parse(at));
        // Compared before the loop, so that the same index is valid in both lists.
        QCOMPARE(journeys.size(), expected.journeys.size());
        // toJson() is told whether real times exist; for an estimated plan it gets false.
        for (int i = 0; i < journeys.size(); ++i)
            QCOMPARE(journeys.at(i).toObject(),
                     expected.journeys.at(i).toJson(!expected.estimated));
        const QJsonObject first = journeys.first().toObject();
        // The key has to be there with a null value: a missing key gives an undefined QJsonValue,
        // for which isNull() is false.
        QCOMPARE(first.value("depart").isNull(), cityId == 2);
        // No latest departure without times, nor for the next morning.
        QCOMPARE(first.value("latest_departure").isNull(), cityId == 2 || exitCode == 3);
        if (exitCode == 3)
            QVERIFY2(r.err.contains("末班车已过"), qPrintable(r.err));
    }

    // Without --at it plans from now on China's clock, whatever the
    // machine's zone.
    void nowIsChinasClock() {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        auto net = network(1);
        JourneyPlanner planner(net);
        // Plans for the moment of the call. It starts from a UTC instant, so the zone set above
        // has no part in the expected answer.
        auto expected = [&] {
            const JourneyPlan p =
                planner.plan(sid(*net, "复兴门"), sid(*net, "国贸"),
                             JourneyTime::fromInstant(QDateTime::currentDateTimeUtc()));
            return p.journeys.value(0).toJson(true);
        };
        // The tool reads its own clock somewhere between this plan and the one after the run. If a
        // train leaves meanwhile, the answer matches one of the two: planned here at 08:02:59 and
        // by the tool at 08:03:01, it should equal the later one.
        const QJsonObject before = expected();
        const ToolRun r = plan({"--city", "北京", "--from", "复兴门", "--to", "国贸", "--json",
                                "--db", allCitiesDb()});
        const QJsonObject after = expected();
        // Put back before the check, since a failing QVERIFY2 returns at once.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        const QJsonObject got = QJsonDocument::fromJson(r.out.toUtf8()).array().first().toObject();
        QVERIFY2(got == before || got == after, qPrintable(r.out));
    }

    // As the planner screen lists them.
    void textAsTheScreenListsIt() {
        const ToolRun r = plan({"--city", "北京", "--from", "复兴门", "--to", "国贸", "--at",
                                "08:00", "--db", allCitiesDb()});
        QCOMPARE(r.exitCode, 0);
        // Compared whole, final line break included. The figures are those the planner screen
        // shows for the same trip at 08:00.
        QCOMPARE(r.out, QStringLiteral("方案1 · 最快、最少换乘、最少步行\n"
                                       "  19分钟  08:03–08:22 · 不用换乘 · 最晚出发 23:58\n"
                                       "  [1号线] 复兴门 → 国贸 · 开往 环球度假区 · 8站 · 19分钟 · "
                                       "08:03–08:22\n"));
        // The same start given in pinyin and the destination by its id; the output still uses the
        // Chinese name.
        const ToolRun pinyin = plan({"--city", "Beijing", "--from", "fuxingmen", "--to", "100019",
                                     "--at", "08:00", "--db", allCitiesDb()});
        QCOMPARE(pinyin.exitCode, 0);
        QVERIFY(pinyin.out.contains("复兴门 →"));
        // Estimated times are said as the screen says them.
        const ToolRun someTimes = plan({"--city", "上海", "--from", "呼兰路", "--to", "人民广场",
                                        "--at", "08:00", "--db", allCitiesDb()});
        QVERIFY2(someTimes.out.endsWith("\n部分车站缺少列车时刻，时间为估算\n"),
                 qPrintable(someTimes.out));
        const ToolRun noTimes = plan({"--city", "广州", "--from", "体育西路", "--to", "广州南站",
                                      "--at", "08:00", "--db", allCitiesDb()});
        QVERIFY2(noTimes.out.endsWith("\n本市暂无列车时刻数据，时间为估算\n"),
                 qPrintable(noTimes.out));
        // Without train times there is no last train to work back from.
        QVERIFY(!noTimes.out.contains("最晚出发"));
    }

    void badInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // A part of the expected error text, enough to tell that the right check refused the
        // input.
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown city")
            << QStringList{"--city", "火星", "--from", "a", "--to", "b"} << 2 << "no city";
        QTest::newRow("unknown station")
            << QStringList{"--city", "北京", "--from", "不存在站", "--to", "西单"} << 2
            << "no station";
        // The name fits two stations, so the tool reports this instead of choosing one for the
        // rider.
        QTest::newRow("several stations of one name")
            << QStringList{"--city", "北京", "--from", "木樨地", "--to", "西单"} << 2
            << "matches 2 stations";
        // Ids are looked up within the chosen city, so one from elsewhere is treated like an
        // unknown name.
        QTest::newRow("id of another city")
            << QStringList{"--city", "北京", "--from", "300001", "--to", "西单"} << 2
            << "no station";
        QTest::newRow("same station")
            << QStringList{"--city", "北京", "--from", "西单", "--to", "西单"} << 2 << "同一站";
        // The hour is fine but minutes end at 59, so 12:60 is refused and not read as 13:00.
        QTest::newRow("bad time") << QStringList{"--city", "北京", "--from", "西单",
                                                 "--to",   "国贸", "--at",   "12:60"}
                                  << 2 << "not a time";
        QTest::newRow("no destination")
            << QStringList{"--city", "北京", "--from", "西单"} << 2 << "--to is required";
        // Each time is valid by itself; it is the pair that is refused.
        QTest::newRow("leave and arrive")
            << QStringList{"--city", "北京", "--from", "西单",        "--to",
                           "国贸",   "--at", "08:00",  "--arrive-by", "09:00"}
            << 2 << "cannot be given together";
        QTest::newRow("bad arrival") << QStringList{"--city", "北京", "--from",      "西单",
                                                    "--to",   "国贸", "--arrive-by", "9 o'clock"}
                                     << 2 << "--arrive-by \"9 o'clock\" is not a time";
    }
    void badInput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        // The database is added to each case, so that a run fails because of its own arguments and
        // not for want of data.
        const ToolRun r = plan(arguments + QStringList{"--db", allCitiesDb()});
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // A refused request leaves the output empty, so a script reading it does not take an error
        // for a journey.
        QVERIFY(r.out.isEmpty());
    }

    void help() {
        // Works without a city, stations or a database.
        const ToolRun r = plan({"--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("plan --city CITY --from STATION --to STATION"));
        QVERIFY(r.out.contains("--at HH:MM"));
        QVERIFY(r.out.contains("--arrive-by HH:MM"));
        const ToolRun version = runTool(QStringLiteral("quorvane-metro"), {"--version"});
        QCOMPARE(version.exitCode, 0);
        // Its first line; the database engine's line follows (tst_engine).
        QVERIFY2(version.out.startsWith(
                     QStringLiteral("quorvane-metro %1\n").arg(QvSettings::softwareVersion())),
                 qPrintable(version.out));
    }

    // Times as the data write them after midnight mean the same night.
    void dataStyleTimes() {
        // Shared by all runs here, so that the time is the only thing that differs.
        const QStringList trip{"--city", "北京",   "--from", "东单",
                               "--to",   "四惠东", "--db",   allCitiesDb()};
        const ToolRun written = plan(trip + QStringList{"--at", "24:05"});
        const ToolRun clock = plan(trip + QStringList{"--at", "00:05"});
        QCOMPARE(written.exitCode, 0);
        // 24:05 is five past midnight counted on from the evening before, so both spellings must
        // give the same text, with the train at 00:08.
        QCOMPARE(written.out, clock.out);
        QVERIFY(written.out.contains("00:08–00:23"));
        // Midnight itself may be written in this style too.
        QCOMPARE(plan(trip + QStringList{"--at", "24:00"}).exitCode, 0);
        // The hours past 24 have an end: 28:00 is refused like any malformed time, with exit code
        // 2 and not 3.
        const ToolRun tooLate = plan(trip + QStringList{"--at", "28:00"});
        QCOMPARE(tooLate.exitCode, 2);
        QVERIFY2(tooLate.err.contains("not a time"), qPrintable(tooLate.err));
    }

    // --arrive-by gives the planner's latest departures.
    void arriveBy() {
        const ToolRun r = plan({"--city", "北京", "--from", "天通苑北", "--to", "西单",
                                "--arrive-by", "09:00", "--json", "--db", allCitiesDb()});
        QCOMPARE(r.exitCode, 0);
        auto net = network(1);
        JourneyPlanner planner(net);
        // Counted back from the arrival, using a different planner call from the one behind --at.
        const JourneyPlan expected = planner.planArriveBy(sid(*net, "天通苑北"), sid(*net, "西单"),
                                                          JourneyTime::parse("09:00"));
        const QJsonArray journeys = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(journeys.size(), expected.journeys.size());
        // Beijing has train times, so the JSON is expected with them.
        for (int i = 0; i < journeys.size(); ++i)
            QCOMPARE(journeys.at(i).toObject(), expected.journeys.at(i).toJson(true));
        const ToolRun text = plan({"--city", "北京", "--from", "天通苑北", "--to", "西单",
                                   "--arrive-by", "09:00", "--db", allCitiesDb()});
        QVERIFY2(text.out.startsWith("方案1 · ") && text.out.contains("出发最晚"),
                 qPrintable(text.out));
        // No journey can arrive by 05:00. The request itself is valid, so the exit code is 3 and
        // not the 2 of bad input.
        const ToolRun early = plan({"--city", "北京", "--from", "天通苑北", "--to", "西单",
                                    "--arrive-by", "05:00", "--db", allCitiesDb()});
        QCOMPARE(early.exitCode, 3);
        QVERIFY2(early.err.contains("无法到达"), qPrintable(early.err));
    }

    // The rider's own store by default, the shipped file without one; the
    // messages name neither by a path of the build.
    void readsTheRidersStore() {
        QTemporaryDir home;
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // An empty data home, so the first run finds no store and falls back to the shipped file.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        const QStringList trip{"--city", "上海",   "--from", "人民广场",
                               "--to",   "陆家嘴", "--at",   "08:00"};
        // The shipped file has no Shanghai.
        const ToolRun shipped = plan(trip);
        // The directory has to be there first, as QFile::copy() does not create it.
        QVERIFY(QDir(home.path()).mkpath("quorvane"));
        QVERIFY(QFile::copy(allCitiesDb(), home.filePath("quorvane/metro_db")));
        const ToolRun store = plan(trip);
        // Removed and then opened for writing, which leaves an empty file: the store exists but is
        // no database.
        QFile::remove(home.filePath("quorvane/metro_db"));
        QFile(home.filePath("quorvane/metro_db")).open(QIODevice::WriteOnly);
        const ToolRun broken = plan(trip);
        // All three runs are done, so the variable is put back before the checks, any of which may
        // end the test.
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(shipped.exitCode, 2);
        QVERIFY2(shipped.err.contains("in the shipped metro_db"), qPrintable(shipped.err));
        QCOMPARE(store.exitCode, 0);
        QVERIFY2(store.out.contains("[2号线] 人民广场 → 陆家嘴"), qPrintable(store.out));
        // A store that cannot be read is reported; the tool does not quietly answer from the
        // shipped file.
        QCOMPARE(broken.exitCode, 2);
        QVERIFY2(broken.err.contains("the app's store is not a metro database"),
                 qPrintable(broken.err));
        // Any slash in the message would be part of a path, so finding none covers both the
        // build's paths and the rider's.
        for (const ToolRun *r : {&shipped, &broken})
            QVERIFY2(!r->err.contains(QLatin1Char('/')), qPrintable(r->err));
    }
};

// A core application without a GUI is enough, as the tests start processes and read data but show
// no window.
QTEST_GUILESS_MAIN(TestMetroPlan)
#include "tst_metroplan.moc"
