/*
 * Runs the metro database helper against a small fixture file and compares its results with rows
 * whose ids, order and odd values are known. The file is built anew before a test function or data
 * row runs, the helper is then opened on that same file, and both are dropped afterwards, so
 * changes made by one test don't reach the next. Queries go through the helper under test, and raw
 * counts are read with plain SQL where its own queries would not show a change. The expected ids
 * and counts rest on the shared rows, so adding or moving one there shifts results in several
 * tests.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "MetroFixture.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <limits>

namespace {

// Keeps the order of the result, so comparing with a literal list also checks the sorting.
QList<int> sids(const QList<MetroStation> &stations) {
    QList<int> ids;
    for (const MetroStation &s : stations)
        ids.append(s.sid());
    return ids;
}

// A null result and an empty list both come out empty here. Tests that must tell failure from "no
// rows" check the optional itself.
QList<int> lineIds(const std::optional<QList<MetroLine>> &lines) {
    QList<int> ids;
    for (const MetroLine &l : lines.value_or(QList<MetroLine>()))
        ids.append(l.lineId());
    return ids;
}

// Works on its own copy. Used where the order of the ids is not part of what is checked.
QList<int> sorted(QList<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One raw integer from the fixture file.
int scalar(MetroDBHelper &db, const QString &sql) {
    // Stays -1 when the statement can't be prepared or gives no row. The values expected in the
    // tests are 0 or more, so a failed read can't pass for a result.
    int value = -1;
    if (db.prepareExecute(sql) && db.next())
        value = db.intValue(1);
    // Runs on the failure path too, so no statement is left open for the next call.
    db.closeStatement();
    return value;
}

} // namespace

class TestMetroDBHelper : public QObject {
    Q_OBJECT

    std::unique_ptr<MetroFixture> m_fixture;
    // Declared after the fixture, so it is also destroyed before it, in the order cleanup() uses.
    std::unique_ptr<MetroDBHelper> m_db;

    // Beijing (1) with four lines, Guangzhou (2), a city whose only line has
    // a malformed colour (3), and a line whose city has no row (9).
    void buildCities() {
        // A failing QVERIFY leaves only this function, but it marks init() as failed, and Qt Test
        // then doesn't run the test function.
        MetroFixture &f = *m_fixture;
        QVERIFY(f.city(1, QStringLiteral("北京"), 2));
        QVERIFY(f.city(2, QStringLiteral("广州")));
        QVERIFY(f.city(3, QStringLiteral("坏色")));
        QVERIFY(f.line(1, 1, QStringLiteral("1号线"), QStringLiteral("200,0,0"), 2));
        // The last argument is the line's version, 3 here. Lines that leave it out get version 1.
        QVERIFY(f.line(2, 1, QStringLiteral("2号线"), QStringLiteral("0,0,255,99"), 1, 3));
        QVERIFY(f.line(3, 1, QStringLiteral("机场线"), QStringLiteral(""), 3));
        QVERIFY(f.line(4, 1, QStringLiteral("无色线"), QString(), 4));
        QVERIFY(f.line(20, 2, QStringLiteral("广州1号线"), QStringLiteral("255,255,0"), 1));
        QVERIFY(f.line(5, 3, QStringLiteral("坏线"), QStringLiteral("255,0"), 1));
        QVERIFY(f.line(30, 9, QStringLiteral("孤线"), QStringLiteral("1,2,3"), 1));

        QVERIFY(f.station(101, QStringLiteral("西单"), 39.907, 116.374));
        QVERIFY(f.station(102, QStringLiteral("天安门西"), 39.9075, 116.391));
        QVERIFY(f.station(103, QStringLiteral("复兴门"), 39.907, 116.356));
        // Carries three edge cases: a quote and both LIKE wildcards in the name, and latitude 0,
        // which keeps it out of the nearby search.
        QVERIFY(f.station(104, QStringLiteral("It's 100%_on"), 0, 116.374));
        // Contains "100" without a percent sign, so it is found only if % and _ in the search text
        // act as wildcards.
        QVERIFY(f.station(105, QStringLiteral("X100Y"), 45.0, 120.0));
        // Lies 0.0001 degrees from station 101 in both directions but belongs to city 2, so it
        // shows up if a query forgets to filter by city.
        QVERIFY(f.station(201, QStringLiteral("西门口"), 39.9071, 116.3741));
        QVERIFY(f.station(301, QStringLiteral("坏站"), 30.0, 110.0));

        QVERIFY(f.stop(1, 103, 1));
        QVERIFY(f.stop(1, 101, 2, QStringLiteral("05:10"), QStringLiteral("23:10")));
        // First time empty, last time NULL: the pair that shows whether the two are kept apart on
        // reading.
        QVERIFY(f.stop(1, 102, 3, QStringLiteral(""), QString()));
        QVERIFY(f.stop(1, 105, 4));
        QVERIFY(f.stop(2, 101, 1));
        QVERIFY(f.stop(3, 104, 1));
        QVERIFY(f.stop(20, 201, 1));
        QVERIFY(f.stop(5, 301, 1));
    }

private slots:
    void init() {
        m_fixture = std::make_unique<MetroFixture>();
        QVERIFY(m_fixture->isValid());
        buildCities();
        m_db = std::make_unique<MetroDBHelper>();
        // The helper is built without a path and must find the fixture's file by itself. Otherwise
        // the tests would run on some other store.
        QCOMPARE(m_db->dbFilePath(), m_fixture->dbPath());
        QVERIFY(m_db->openConnection(QvSettings::applicationSecret()));
    }
    void cleanup() {
        // The helper goes first, because the fixture owns the file it has open.
        m_db.reset();
        m_fixture.reset();
    }

    void cities() {
        const auto all = m_db->queryAllCity();
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        QCOMPARE(all->first().cityName(), QStringLiteral("北京"));
        QCOMPARE(all->first().status(), 1);
        QCOMPARE(all->first().cityVersion(), 0); // not read by the list
        QCOMPARE(all->first().lineMapUrl(), QStringLiteral("/images/metro/map/1.png"));

        const auto beijing = m_db->queryCityData(1);
        QVERIFY(beijing);
        QCOMPARE(beijing->cityVersion(), 2);
        QCOMPARE(beijing->areaCode(), QStringLiteral("010"));
        QCOMPARE(beijing->status(), 1);
        // For a single city a missing row gives null, while the list queries give an empty list.
        QVERIFY(!m_db->queryCityData(9));

        QStringList versions = m_db->queryLineIdAndVersionStringArray(1).value_or(QStringList());
        versions.sort();
        QCOMPARE(versions, QStringList({"1,1", "2,3", "3,1", "4,1"}));
        QCOMPARE(m_db->queryLineIdAndVersionStringArray(7), QStringList());

        // An empty table is a successful query with no rows, so the result has a value and that
        // value is empty.
        QVERIFY(m_fixture->exec(QStringLiteral("delete from metro_city")));
        QVERIFY(m_db->queryAllCity().has_value() && m_db->queryAllCity()->isEmpty());
    }

    // Every operation writes two debug lines, off unless asked for: the log
    // stays quiet and a query pays nothing for them.
    void logLines() {
        // Static because the handler below must be a plain function pointer: a lambda that
        // captures nothing can still reach a static local. It outlives the call, hence the
        // clear().
        static QStringList written;
        written.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                if (qstrcmp(context.category, lcMetroDb().categoryName()) == 0)
                    written << message;
            });
        QVERIFY(m_db->queryCityData(2));
        QVERIFY(m_db->queryStationWithLine(1));
        // The earlier handler has to be back before ignoreMessage() is used, since Qt Test matches
        // the expected messages in its own handler.
        qInstallMessageHandler(previous);
        QCOMPARE(written, QStringList());

        auto &category = const_cast<QLoggingCategory &>(lcMetroDb()); // not const itself
        category.setEnabled(QtDebugMsg, true);
        // Each ignoreMessage() stands for one message, and the test fails if that message doesn't
        // come. So both lines are announced again before the second operation.
        QTest::ignoreMessage(QtDebugMsg, "加密数据库，连接已经提前打开");
        QTest::ignoreMessage(QtDebugMsg, "加密数据库，不用关闭连接");
        QVERIFY(m_db->queryCityData(2));
        QTest::ignoreMessage(QtDebugMsg, "加密数据库，连接已经提前打开");
        QTest::ignoreMessage(QtDebugMsg, "加密数据库，不用关闭连接");
        // Even with an empty list the operation writes its two lines and reports success.
        QVERIFY(m_db->addExitData({}));
        // The category is shared by the whole process, so it is switched off again for the tests
        // that follow.
        category.setEnabled(QtDebugMsg, false);
    }

    void linesOfACity() {
        const auto lines = m_db->queryLineWithCity(1);
        QCOMPARE(lineIds(lines), QList<int>({2, 1, 3, 4})); // by seq
        const MetroLine &red = lines->at(1);
        QCOMPARE(red.lineName(), QStringLiteral("1号线"));
        QCOMPARE(red.cityId(), 1);
        QCOMPARE(red.cityName(), QStringLiteral("北京"));
        QCOMPARE(red.startStation(), QStringLiteral("A"));
        QCOMPARE(red.shortLineName(), QStringLiteral("1号线"));
        // QColor compares its stored components, which are finer than 8 bits, so the expected
        // value is built the same way, as 200 / 255.
        QCOMPARE(red.lineColor(), QColor::fromRgbF(200 / 255.0f, 0, 0));
        // Only the parsed colour is handed out; the raw text field stays empty when reading.
        QVERIFY(red.lineColorString().isEmpty());
        QCOMPARE(lines->at(0).lineColor(), QColor(0, 0, 255)); // fourth part ignored
        QVERIFY(!lines->at(2).lineColor().isValid());          // ""
        QVERIFY(!lines->at(3).lineColor().isValid());          // NULL

        QVERIFY(m_db->queryLineWithCity(9)->isEmpty()); // lines without a city row
        // One malformed line is enough to make the whole result null, so a caller gets no partial
        // list.
        QVERIFY(!m_db->queryLineWithCity(3));           // "255,0" fails the query
    }

    // "fails" is kept apart from the colour because there are two outcomes without a usable
    // colour: empty or null text succeeds with an invalid QColor, while one or two parts give no
    // value at all.
    void colorRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QColor>("color");
        QTest::newRow("rgb") << "255,0,0" << false << QColor(255, 0, 0);
        QTest::newRow("four parts")
            << "0,128,255,7" << false << QColor::fromRgbF(0, 128 / 255.f, 1);
        QTest::newRow("spaces") << " 10, 20 ,30" << false
                                << QColor::fromRgbF(10 / 255.f, 20 / 255.f, 30 / 255.f);
        QTest::newRow("empty") << "" << false << QColor();
        QTest::newRow("null") << QString() << false << QColor();
        QTest::newRow("two parts") << "255,0" << true << QColor();
        QTest::newRow("one part") << "255" << true << QColor();
    }
    void colorRule() {
        QFETCH(QString, text);
        QFETCH(bool, fails);
        QFETCH(QColor, color);
        const std::optional<QColor> parsed = MetroDBHelper::colorFromString(text);
        QCOMPARE(!parsed.has_value(), fails);
        // In the failing rows the colour column is only a filler and isn't compared.
        if (parsed)
            QCOMPARE(*parsed, color);
    }

    void stationsOfALine() {
        const auto stations = m_db->queryStationWithLine(1);
        QVERIFY(stations);
        QCOMPARE(sids(*stations), QList<int>({103, 101, 102, 105}));
        const MetroStation &xidan = stations->at(1);
        QCOMPARE(xidan.stationName(), QStringLiteral("西单"));
        QCOMPARE(xidan.stationNameEn(), QStringLiteral("Station"));
        // Coordinates come back as float, so the expected values are float literals; a double
        // 39.907 would not be equal.
        QCOMPARE(xidan.lat(), 39.907f);
        QCOMPARE(xidan.lng(), 116.374f);
        QCOMPARE(xidan.firstTime(), QStringLiteral("05:10"));
        QCOMPARE(xidan.lastTime(), QStringLiteral("23:10"));
        // The stop of station 101 sets only the first and last time, so 06:00 and 22:30 are the
        // fixture's own values for the other direction.
        QCOMPARE(xidan.turnFirstTime(), QStringLiteral("06:00"));
        QCOMPARE(xidan.turnLastTime(), QStringLiteral("22:30"));
        QCOMPARE(sorted(lineIds(xidan.transferLineArray())), QList<int>({1, 2}));
        const MetroLine transfer = xidan.transferLineArray()->first();
        QVERIFY(transfer.lineColor().isValid());
        QVERIFY(!transfer.shortLineName().isEmpty());
        // Times are shown as stored: "" and NULL stay apart.
        QVERIFY(!stations->at(2).firstTime().isNull() && stations->at(2).firstTime().isEmpty());
        QVERIFY(stations->at(2).lastTime().isNull());
        // The line being shown is among the transfer lines.
        QCOMPARE(lineIds(stations->at(0).transferLineArray()), QList<int>({1}));

        QVERIFY(m_db->queryStationWithLine(4)->isEmpty()); // no relations
        QVERIFY(!m_db->queryStationWithLine(5));           // its line's colour is malformed
        // Failing midway ends the query's read transaction: a write can begin.
        QVERIFY(m_db->beginTransaction());
        QVERIFY(m_db->rollbackTransaction());
    }

    // Inside a write transaction the station queries join it: they see the
    // writes so far and end nothing, so a rollback still undoes them all.
    void stationQueriesJoinAWriteTransaction() {
        MetroLine line;
        line.setLineId(6);
        line.setCityId(1);
        line.setLineName(QStringLiteral("6号线"));
        line.setLineColorString(QStringLiteral("1,2,3"));
        MetroLineStationRelation stop;
        stop.setLineId(6);
        stop.setStationId(101);
        stop.setSeq(1);

        QVERIFY(m_db->beginTransaction());
        QVERIFY(m_db->addLineData({line}));
        QVERIFY(m_db->addLineStationRelationData({stop}));
        const auto stations = m_db->queryStationWithLine(6);
        QVERIFY(stations && stations->size() == 1);
        QCOMPARE(sorted(lineIds(stations->first().transferLineArray())), QList<int>({1, 2, 6}));
        const auto found = m_db->queryStationWithLikeName(QStringLiteral("西单"), 1);
        QVERIFY(found && found->size() == 1);
        QCOMPARE(found->first().transferLineArray()->size(), 3);
        // Both station queries have run by now, and the transaction opened above must still be
        // open.
        QVERIFY(m_db->isInTransaction());
        QVERIFY(m_db->rollbackTransaction());

        QVERIFY(m_db->queryStationWithLine(6)->isEmpty());
        QCOMPARE(sorted(lineIds(m_db->queryStationWithLine(2)->first().transferLineArray())),
                 QList<int>({1, 2}));
    }

    // The planner's read: every line of the city with its stations and times
    // in two statements.
    void wholeNetworkOfACity() {
        QVERIFY(
            m_fixture->exec(QStringLiteral("update metro_line set iscircular = 1 where id = 2")));
        const auto lines = m_db->queryLineDataWithCity(1);
        QCOMPARE(lineIds(lines), QList<int>({2, 1, 3, 4})); // by seq
        QVERIFY(lines->at(0).iscircular());
        QVERIFY(!lines->at(1).iscircular());
        QCOMPARE(lines->at(1).lineName(), QStringLiteral("1号线"));
        QCOMPARE(lines->at(1).lineColor(), QColor::fromRgbF(200 / 255.0f, 0, 0));
        const QList<MetroStation> stations = lines->at(1).stationDataArray().value();
        QCOMPARE(sids(stations), QList<int>({103, 101, 102, 105}));
        QCOMPARE(stations.at(1).lat(), 39.907f);
        QCOMPARE(stations.at(1).firstTime(), QStringLiteral("05:10"));
        QCOMPARE(stations.at(1).turnLastTime(), QStringLiteral("22:30"));
        QVERIFY(stations.at(2).lastTime().isNull());
        QVERIFY(lines->at(3).stationDataArray().has_value()); // a line without stops: empty
        QVERIFY(lines->at(3).stationDataArray()->isEmpty());

        QVERIFY(m_db->queryLineDataWithCity(9)->isEmpty()); // lines without a city row
        // City 7 has neither a row nor lines. Like city 9, it gives an empty list and not null.
        QVERIFY(m_db->queryLineDataWithCity(7)->isEmpty());
        QVERIFY(!m_db->queryLineDataWithCity(3)); // "255,0" fails the query
    }

    // Expected ids are written in ascending order, because the result is sorted before the
    // comparison.
    void searchByName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("city");
        QTest::addColumn<QList<int>>("expected");
        // Matches 西单 and 天安门西 in city 1. 西门口 matches too but belongs to city 2, which the next row
        // asks for.
        QTest::newRow("chinese") << "西" << 1 << QList<int>({101, 102});
        QTest::newRow("other city") << "西" << 2 << QList<int>({201});
        QTest::newRow("apostrophe") << "'" << 1 << QList<int>({104});
        // Read literally, "100%" would match only station 104. As a pattern it also finds 105,
        // "X100Y".
        QTest::newRow("percent is a wildcard") << "100%" << 1 << QList<int>({104, 105});
        QTest::newRow("underscore is a wildcard") << "1_0" << 1 << QList<int>({104, 105});
        QTest::newRow("ascii case") << "x100y" << 1 << QList<int>({105});
        // Empty text matches each station of the city. Station 101 is on two lines but must appear
        // once.
        QTest::newRow("empty text") << "" << 1 << QList<int>({101, 102, 103, 104, 105});
        // The quote is treated as part of the text, so the search looks for a name containing all
        // of it and finds none.
        QTest::newRow("injection") << "' or 1=1 --" << 1 << QList<int>();
        QTest::newRow("statement") << "x'); drop table metro_station; --" << 1 << QList<int>();
    }
    void searchByName() {
        QFETCH(QString, text);
        QFETCH(int, city);
        QFETCH(QList<int>, expected);
        const auto stations = m_db->queryStationWithLikeName(text, city);
        QVERIFY(stations);
        QCOMPARE(sorted(sids(*stations)), expected);
        for (const MetroStation &s : *stations) {
            QVERIFY(s.transferLineArray().has_value());
            // A name search is not tied to one line, so the stop times are left unset.
            QVERIFY(s.firstTime().isEmpty());
        }
        // Seven stations were inserted. Had the text run as a statement and dropped the table,
        // scalar() would return -1.
        QCOMPARE(scalar(*m_db, QStringLiteral("select count(*) from metro_station")), 7);
    }

    void nearby_data() {
        QTest::addColumn<float>("lat");
        QTest::addColumn<float>("lng");
        QTest::addColumn<float>("range");
        QTest::addColumn<int>("city");
        QTest::addColumn<QList<int>>("expected"); // nearest first
        QTest::newRow("around xidan")
            << 39.907f << 116.374f << 2000.f << 1 << QList<int>({101, 102, 103});
        QTest::newRow("other city") << 39.907f << 116.374f << 2000.f << 2 << QList<int>({201});
        // The search point is station 101 itself. Distance 0 is not below range 0, so even that
        // one is left out.
        QTest::newRow("range 0") << 39.907f << 116.374f << 0.f << 1 << QList<int>();
        // A quarter degree of longitude counts as 25000, that is 100000 to a degree, and the range
        // itself is excluded. The coordinates 45, 120 and 120.25 are exact in float, so rounding
        // doesn't blur the limit.
        QTest::newRow("exactly at the range") << 45.0f << 120.25f << 25000.f << 1 << QList<int>();
        QTest::newRow("just inside") << 45.0f << 120.25f << 25001.f << 1 << QList<int>({105});
        // Station 104 has latitude 0 like the search point, yet it is left out whatever the range.
        // The order agrees with adding both differences: 39.9075 + 0.017 = 39.9245 for 102 against
        // 39.907 + 0.018 = 39.925 for 103. A straight-line distance would put 103 first.
        QTest::newRow("no position never")
            << 0.f << 116.374f << 1e9f << 1 << QList<int>({101, 102, 103, 105});
        // Comparisons with NaN are false, so no station is within range. The result is an empty
        // list, not a failure.
        QTest::newRow("not a number")
            << std::numeric_limits<float>::quiet_NaN() << 116.374f << 2000.f << 1 << QList<int>();
    }
    void nearby() {
        QFETCH(float, lat);
        QFETCH(float, lng);
        QFETCH(float, range);
        QFETCH(int, city);
        QFETCH(QList<int>, expected);
        const auto stations = m_db->queryLocalStationWithLat(lat, lng, range, city);
        QVERIFY(stations);
        QCOMPARE(sids(*stations), expected);
        if (!stations->isEmpty() && stations->first().sid() == 101) // once, with both lines
            QCOMPARE(sorted(lineIds(stations->first().transferLineArray())), QList<int>({1, 2}));
    }

    void writesReadBack() {
        MetroCity city;
        city.setCityId(4);
        city.setCityName(QStringLiteral("深圳"));
        // A null string must be stored as NULL and not as empty text; the "is null" query below
        // returns 1 for that.
        city.setAreaCode(QString());
        city.setCityVersion(5);
        QVERIFY(m_db->addCityData(city));
        QVERIFY(!m_db->addCityData(city)); // duplicate id refused
        QCOMPARE(scalar(*m_db, "select area_code is null from metro_city where id = 4"), 1);
        QCOMPARE(m_db->queryCityData(4)->cityVersion(), 5);

        city.setCityVersion(6);
        city.setLogoUrl(QStringLiteral("/images/metro/logo/4.png"));
        QVERIFY(m_db->updateCityData(city));
        QCOMPARE(m_db->queryCityData(4)->cityVersion(), 6);
        QCOMPARE(m_db->queryCityData(4)->logoUrl(), city.logoUrl());
        city.setCityId(44);
        // An update that matches no row still returns true, so true doesn't prove that a row was
        // changed.
        QVERIFY(m_db->updateCityData(city)); // no such row: nothing changes
        QVERIFY(!m_db->queryCityData(44));

        MetroLine line;
        line.setLineId(40);
        line.setCityId(4);
        line.setLineName(QStringLiteral("罗宝线"));
        line.setLineColorString(QStringLiteral("0,150,60"));
        line.setIscircular(true);
        line.setSeq(1);
        line.setLineVersion(2);
        MetroLine second = line;
        second.setLineId(41);
        second.setSeq(0);
        QVERIFY(m_db->addLineData({line, second, line})); // the duplicate is skipped
        QCOMPARE(lineIds(m_db->queryLineWithCity(4)), QList<int>({41, 40}));
        // Packs two columns into one number: circular 1 and version 2 give 1 * 100 + 2 = 102.
        // After the update below, 0 * 100 + 3 = 3.
        QCOMPARE(scalar(*m_db, "select iscircular * 100 + version from metro_line where id = 40"),
                 102);
        line.setLineVersion(3);
        line.setIscircular(false);
        line.setSeq(9);
        QVERIFY(m_db->updateLineData({line}));
        QCOMPARE(scalar(*m_db, "select iscircular * 100 + version from metro_line where id = 40"),
                 3);
        QCOMPARE(lineIds(m_db->queryLineWithCity(4)), QList<int>({41, 40}));

        MetroStation station;
        station.setSid(400);
        station.setStationName(QStringLiteral("世界之窗"));
        station.setLat(22.5365f);
        station.setLng(113.9735f);
        station.setKey(QStringLiteral("sjzc"));
        // Its id is already taken. The insert must leave the stored row alone, so the old name is
        // still found afterwards.
        MetroStation existing;
        existing.setSid(101);
        existing.setStationName(QStringLiteral("改名"));
        QVERIFY(m_db->addStationData({station, existing}));
        QCOMPARE(m_db->queryStationWithLikeName(QStringLiteral("西单"), 1)->size(), 1);

        MetroLineStationRelation relation;
        relation.setLineId(40);
        relation.setStationId(400);
        relation.setSeq(1);
        relation.setFirstTime(QStringLiteral("06:30"));
        // An empty list has nothing to insert and counts as success.
        QVERIFY(m_db->addLineStationRelationData({}));
        QVERIFY(m_db->addLineStationRelationData({relation}));
        const auto stations = m_db->queryStationWithLine(40);
        QCOMPARE(stations->size(), 1);
        QCOMPARE(stations->first().firstTime(), QStringLiteral("06:30"));
        QVERIFY(stations->first().lastTime().isNull());
        QCOMPARE(stations->first().lat(), 22.5365f);

        // The last insert decides.
        MetroLineStationRelation fresh = relation;
        fresh.setLineId(41);
        // The new row comes first and the duplicate last, so the result is false.
        QVERIFY(!m_db->addLineStationRelationData({fresh, relation}));
        // Takes another line number, because the call above may already have stored the pair 41
        // and 400. With the duplicate first and this row last, the result is true.
        fresh.setLineId(42);
        QVERIFY(m_db->addLineStationRelationData({relation, fresh}));
        QVERIFY(!m_db->addLineStationRelationData2(relation));
        fresh.setStationId(401);
        QVERIFY(m_db->addLineStationRelationData2(fresh));
        QVERIFY(m_db->addExitData({MetroExit()}));
    }

    void deletes() {
        // Line 2 shares its only station (西单) with line 1: only relations go.
        QVERIFY(m_db->deleteStationData(QList<int>{2}));
        QCOMPARE(scalar(*m_db, "select count(*) from metro_station where id = 101"), 1);
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line_station where lid = 2"), 0);
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line_station where lid = 1"), 4);

        // Line 1 now has stations of its own only: they all go, the line stays.
        QVERIFY(m_db->deleteStationData(QVariantList{1}));
        QCOMPARE(scalar(*m_db, "select count(*) from metro_station where id in (101,102,103,105)"),
                 0);
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line where id = 1"), 1);
        // Ids may come as numbers or as numeric text.
        QVERIFY(m_db->deleteLineData(QVariantList{1, QStringLiteral("3")}));
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line where id in (1, 3)"), 0);

        // A bad id stops the operation; what ran before stays.
        QVERIFY(!m_db->deleteLineData(QVariantList{4, QVariantMap(), 20}));
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line where id = 4"), 0);
        QCOMPARE(scalar(*m_db, "select count(*) from metro_line where id = 20"), 1);
    }

    // Wrong key, a file that is no database, a database without the tables:
    // null or empty results, never a crash.
    void unreadableDatabases_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong key") << "key";
        QTest::newRow("not a database") << "junk";
        QTest::newRow("no tables") << "empty";
    }
    void unreadableDatabases() {
        QFETCH(QString, kind);
        const QString path = m_fixture->documentsPath() + QStringLiteral("/other_db");
        // The file is closed at the end of this block, so its bytes are on disk before the helper
        // opens it. The "empty" row writes no file beforehand.
        if (kind == QLatin1String("junk")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, '\x5a'));
        }
        MetroDBHelper db(kind == QLatin1String("key") ? m_fixture->dbPath() : path);
        // Opening succeeds in all three cases. A wrong key or foreign content shows only once a
        // statement is used.
        QVERIFY(db.openConnection(kind == QLatin1String("key")
                                      ? QStringLiteral("00000000000000000000000000000000")
                                      : QvSettings::applicationSecret()));
        QVERIFY(!db.queryAllCity());
        QVERIFY(!db.queryCityData(1));
        QVERIFY(!db.queryLineIdAndVersionStringArray(1));
        QVERIFY(!db.queryLineWithCity(1));
        // The station queries answer with an empty list where the city and line queries above
        // answer null, so callers can't tell this failure from "no stations".
        QVERIFY(db.queryStationWithLine(1)->isEmpty());
        QVERIFY(db.queryStationWithLikeName(QStringLiteral("西"), 1)->isEmpty());
        QVERIFY(db.queryLocalStationWithLat(39.9f, 116.3f, 2500.f, 1)->isEmpty());
        // Statements that cannot be prepared are skipped.
        QVERIFY(db.addCityData(MetroCity()));
        QVERIFY(db.addLineData({MetroLine()}));
        QVERIFY(db.addLineStationRelationData({MetroLineStationRelation()}));
    }
};

QTEST_GUILESS_MAIN(TestMetroDBHelper)
#include "tst_metrodbhelper.moc"
