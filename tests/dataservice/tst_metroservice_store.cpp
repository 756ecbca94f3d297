/*
 * Runs the install and update paths of the metro service against a real encrypted database file
 * and checks the rows that end up in it. The schema is created once, and the base rows are written
 * again before each test, so the tests do not depend on one another's data. A test parses a JSON
 * answer, hands the result to the service, then reads the store back through the same helper
 * instance or through plain SQL counts. For failing and empty input it compares a dump of the
 * store taken before the call with one taken after, to show that nothing changed.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/DBHelper/MetroSchema.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "StoreRows.h"
#include "WholeAnswer.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"
#include "support/AppState.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

// Installing a city and applying an update on a small encrypted store built
// row by row: city 1 (version 3) with line 11 (version 2: stations 100, 101,
// 102) and line 12 (version 5: stations 102, 103, 104); 102 is shared.
namespace {

QVariant answer(const QByteArray &json) {
    const QVariant parsed = QJsonDocument::fromJson(json).toVariant();
    // Text that is not valid JSON gives a null document and so an invalid variant. The assertion
    // stops a debug build at the mistyped literal; a build without assertions passes the invalid
    // variant on.
    Q_ASSERT(parsed.isValid());
    return parsed;
}

// The deletes have no condition, so they also remove rows of city 3 left by an install test. The
// inserts name no columns: each value list must follow the column order of the schema, and a
// column added there means a value added here.
const char *const kBaseRows[] = {
    "delete from metro_city",
    "delete from metro_line",
    "delete from metro_station",
    "delete from metro_line_station",
    "insert into metro_city values (1, '北京', '010', '/logo/1.png', '/map/1.png', 3)",
    "insert into metro_line values (11, '1号线', 'Line 1', 0, 1, 1, '甲', '丙', '200,0,0', '1', 2)",
    "insert into metro_line values (12, '2号线', 'Line 2', 1, 2, 1, '丙', '戊', '0,0,200', '2', 5)",
    "insert into metro_station values (100, '甲', 'A', 'A', 'a', 39.1, 116.1, 'k100')",
    "insert into metro_station values (101, '乙', 'B', 'B', 'b', 39.2, 116.2, 'k101')",
    "insert into metro_station values (102, '丙', 'C', 'C', 'c', 39.3, 116.3, 'k102')",
    "insert into metro_station values (103, '丁', 'D', 'D', 'd', 39.4, 116.4, 'k103')",
    "insert into metro_station values (104, '戊', 'E', 'E', 'e', 39.5, 116.5, 'k104')",
    "insert into metro_line_station values (11, 100, 1, '05:00', '23:00', '05:10', '23:10')",
    "insert into metro_line_station values (11, 101, 2, '05:02', '23:02', '05:08', '23:08')",
    "insert into metro_line_station values (11, 102, 3, '05:04', '23:04', '05:06', '23:06')",
    "insert into metro_line_station values (12, 102, 1, '05:30', '22:30', '05:40', '22:40')",
    "insert into metro_line_station values (12, 103, 2, '05:32', '22:32', '05:38', '22:38')",
    "insert into metro_line_station values (12, 104, 3, '05:34', '22:34', '05:36', '22:36')",
};

// SQLite's raise(abort) undoes just the refused statement and leaves an open transaction open, so
// rows written by earlier steps stay until the caller rolls back. That is what the rollback tests
// need. Deletes from the table still pass.
const char kRefuseRelations[] =
    "create trigger refuse_relations before insert on metro_line_station "
    "begin select raise(abort, 'relations are read-only'); end";

// The tests and the static service calls meet in this one instance, so what a test writes here is
// what the service sees.
MetroDBHelper *db() {
    return MetroDBHelper::instance();
}

// A failing QVERIFY2 returns from this helper, not from its caller: the test is marked as failed,
// but the statements after the call still run.
void run(const QString &sql) {
    QVERIFY2(db()->execute(sql) == 1, qPrintable(sql));
}

using StoreRows::count;
using StoreRows::dump;

// A query that gives no value reads as an empty list here, the same as a line without stations.
QList<MetroStation> stations(int lineId) {
    return db()->queryStationWithLine(lineId).value_or(QList<MetroStation>());
}

QStringList stationIds(int lineId) {
    QStringList ids;
    for (const MetroStation &station : stations(lineId))
        ids << QString::number(station.sid());
    return ids;
}

// Entries have the form "id,version", such as "12,5". Sorting makes the result independent of the
// query's row order; it sorts as text, which matches numeric order while the line ids have equally
// many digits.
QString lineVersions(int cityId) {
    QStringList versions = db()->queryLineIdAndVersionStringArray(cityId).value_or(QStringList());
    versions.sort();
    return versions.join(QLatin1Char(' '));
}

// The update of city 1 used below: version 4; new line 13 (104, 105); line 12
// changed (102 renamed, which does not apply since 11 shares it; 103 renamed;
// 104 dropped but kept by line 13; 106 added); line 11 removed.
const QByteArray kUpdate = R"({
  "Status": 200, "CityId": 1, "CityName": "北京市", "AreaCode": "010",
  "MetroLogoUrl": "/logo/1b.png", "MetroLineMapUrl": "/map/1b.png", "Version": 4,
  "MetrolNewLineList": [
    {"LineId": 13, "LineName": "3号线", "LineEnName": "Line 3", "ShortName": "3", "Seq": 3,
     "LineColor": "0,200,0", "Version": 1, "IsCircular": "0", "StartStation": "戊", "EndStation": "己",
     "MetroLineStationList": [
       {"StationId": 104, "StationName": "戊新", "Seq": 1, "FirstTime": "06:00", "LastTime": "22:00"},
       {"StationId": 105, "StationName": "己", "Seq": 2, "Lat": "39.6", "Lng": "116.6",
        "FirstTime": "06:02", "LastTime": "22:02", "TurnFirstTime": "06:10", "TurnLastTime": "22:10"}]}],
  "MetrolUpdateLineList": [
    {"LineId": 12, "LineName": "2号线", "LineEnName": "Line 2", "ShortName": "2", "Seq": 2,
     "LineColor": "0,0,255", "Version": 6, "IsCircular": true, "StartStation": "丙", "EndStation": "庚",
     "MetroLineStationList": [
       {"StationId": 102, "StationName": "丙新", "Seq": 1, "FirstTime": "05:31"},
       {"StationId": 103, "StationName": "丁新", "Seq": 2, "FirstTime": "05:33", "Lat": 39.45},
       {"StationId": 106, "StationName": "庚", "Seq": 3, "FirstTime": "05:35"}]}],
  "MetrolDeleteLineIdList": [11]
})";

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function and each of its
// data rows. m_state lives as long as the test object, and its documents path is where the
// database file is created.
class TestMetroServiceStore : public QObject {
    Q_OBJECT

    AppState m_state;

private slots:
    // The order matters: the file gets its key and tables through a separate connection, which is
    // closed before db() is first called. A failure here makes Qt Test skip the test functions.
    void initTestCase() {
        QVERIFY(m_state.isValid());
        {
            BSDatabase file(QDir(m_state.documentsPath()).filePath(QStringLiteral("metro_db")));
            QVERIFY(file.openConnection(QvSettings::applicationSecret()));
            for (const char *sql : MetroSchema::kStatements)
                QCOMPARE(file.execute(QString::fromUtf8(sql)), 1);
            // Closed explicitly rather than left to the destructor, so that a failing close is
            // noticed.
            QVERIFY(file.closeConnetion());
        }
        QVERIFY(db());
    }

    void init() {
        for (const char *sql : kBaseRows)
            run(QString::fromUtf8(sql));
    }

    // Runs after a failed test too. A trigger left behind would refuse the relation inserts of the
    // next init; "if exists" covers the tests that never create it.
    void cleanup() { db()->execute(QStringLiteral("drop trigger if exists refuse_relations")); }

    void installCity() {
        const std::optional<MetroCity> city =
            MetroSeviceMananger::parserMetroCityData(WholeAnswer::cityData(R"({
          "Status": 200, "CityId": 3, "CityName": "上海", "AreaCode": "021",
          "MetroLogoUrl": "/logo/3.png", "MetroLineMapUrl": "/map/3.png", "Version": 1,
          "MetroLineList": [
            {"LineId": 32, "LineName": "2号线", "Seq": 2, "Version": 4, "LineColor": "0,255,0",
             "MetroLineStationList": [
               {"StationId": 301, "StationName": "人民广场", "Seq": 1, "FirstTime": "05:45",
                "LastTime": "23:00", "TurnFirstTime": "05:50", "TurnLastTime": "22:50",
                "Lat": "31.233", "Lng": 121.475},
               {"StationId": 302, "StationName": "南京东路", "Seq": 2}]},
            {"LineId": 31, "LineName": "1号线", "Seq": 1, "Version": 3, "LineColor": "255,0,0",
             "MetroLineStationList": [
               {"StationId": 300, "StationName": "上海火车站", "Seq": 1},
               {"StationId": 301, "StationName": "人民广场", "Seq": 2, "FirstTime": "05:40"}]}]
        })"));
        QVERIFY(city.has_value());
        QVERIFY(MetroSeviceMananger::addCityData(city));

        const std::optional<MetroCity> stored = db()->queryCityData(3);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->cityName(), QStringLiteral("上海"));
        QCOMPARE(stored->areaCode(), QStringLiteral("021"));
        QCOMPARE(stored->lineMapUrl(), QStringLiteral("/map/3.png"));
        QCOMPARE(stored->cityVersion(), 1);

        const QList<MetroLine> lines = db()->queryLineWithCity(3).value_or(QList<MetroLine>());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].lineId(), 31);
        QCOMPARE(lines[0].lineColor(), QColor(255, 0, 0));
        QCOMPARE(lineVersions(3), QStringLiteral("31,3 32,4"));

        const QList<MetroStation> line2 = stations(32);
        QCOMPARE(line2.size(), 2);
        QCOMPARE(line2[0].stationName(), QStringLiteral("人民广场"));
        QCOMPARE(line2[0].firstTime(), QStringLiteral("05:45"));
        QCOMPARE(line2[0].turnLastTime(), QStringLiteral("22:50"));
        QCOMPARE(line2[0].lat(), 31.233f);
        QCOMPARE(line2[0].transferLineArray()->size(), 2);
        QCOMPARE(stationIds(31), (QStringList{"300", "301"}));
        // The shared station is one row with a relation per line.
        QCOMPARE(count("select count(*) from metro_station where id = 301"), 1);
        QCOMPARE(count("select count(*) from metro_line_station where sid = 301"), 2);
        QCOMPARE(stations(31)[1].firstTime(), QStringLiteral("05:40"));
    }

    // Version 0 holds back the city row alone. The line, station and relation are still written,
    // and the line carries city id 3 without a matching city row.
    void installWithVersion0WritesNoCityRow() {
        QVERIFY(MetroSeviceMananger::addCityData(MetroSeviceMananger::parserMetroCityData(
            WholeAnswer::cityData(R"({"Status": 200, "CityId": 3, "CityName": "上海", "Version": 0,
              "MetroLineList": [{"LineId": 31, "Version": 1,
                "MetroLineStationList": [{"StationId": 300, "Seq": 1}]}]})"))));
        QCOMPARE(count("select count(*) from metro_city where id = 3"), 0);
        QCOMPARE(count("select count(*) from metro_line where id = 31 and city_id = 3"), 1);
        QCOMPARE(count("select count(*) from metro_station where id = 300"), 1);
        QCOMPARE(count("select count(*) from metro_line_station where lid = 31"), 1);
    }

    // Having nothing to install counts as success: both calls return true and leave the store
    // untouched.
    void installNothing() {
        const QStringList before = dump();
        QVERIFY(MetroSeviceMananger::addCityData(std::nullopt));
        QVERIFY(MetroSeviceMananger::addCityData(
            MetroSeviceMananger::parserMetroCityData(answer(R"({"Status": 405})"))));
        QCOMPARE(dump(), before);
    }

    // The last step fails after city, lines and stations went in: nothing of
    // the city may stay.
    void installRolledBackWhenAStepFails() {
        run(QString::fromUtf8(kRefuseRelations));
        // Taken after the trigger is in place, so the service call is the one thing between the
        // two dumps.
        const QStringList before = dump();
        QVERIFY(!MetroSeviceMananger::addCityData(MetroSeviceMananger::parserMetroCityData(
            WholeAnswer::cityData(R"({"Status": 200, "CityId": 3, "Version": 1,
              "MetroLineList": [{"LineId": 31, "Version": 1,
                "MetroLineStationList": [{"StationId": 300}, {"StationId": 301}]}]})"))));
        QCOMPARE(dump(), before);
        // The store is still usable afterwards.
        run(QStringLiteral("drop trigger refuse_relations"));
        // A second install on the same connection succeeds only if the failed one left no
        // transaction in the way. This answer has no lines, so the city row is all that is needed
        // to show it.
        QVERIFY(MetroSeviceMananger::addCityData(MetroSeviceMananger::parserMetroCityData(
            WholeAnswer::cityData(R"({"Status": 200, "CityId": 3, "Version": 1})"))));
        QCOMPARE(db()->queryCityData(3)->cityVersion(), 1);
    }

    // Parsing fills the service object and updateMetroData then applies what it holds, so both
    // calls must go to the same object, in this order.
    void update() {
        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(kUpdate)));
        QVERIFY(service.updateMetroData());

        const std::optional<MetroCity> city = db()->queryCityData(1);
        QCOMPARE(city->cityName(), QStringLiteral("北京市"));
        QCOMPARE(city->logoUrl(), QStringLiteral("/logo/1b.png"));
        QCOMPARE(city->cityVersion(), 4);
        QCOMPARE(lineVersions(1), QStringLiteral("12,6 13,1"));
        QCOMPARE(count("select count(*) from metro_line where id = 11"), 0);

        QCOMPARE(stationIds(12), (QStringList{"102", "103", "106"}));
        QCOMPARE(stationIds(13), (QStringList{"104", "105"}));
        QCOMPARE(stationIds(11), QStringList());
        // 100 and 101 belonged to the removed line alone.
        QCOMPARE(count("select count(*) from metro_station where id in (100, 101)"), 0);
        // Five base stations, plus 105 and 106, minus 100 and 101, leave 102 to 106.
        QCOMPARE(count("select count(*) from metro_station"), 5);
        QCOMPARE(count("select count(*) from metro_line_station"), 5);

        const QList<MetroStation> line12 = stations(12);
        // 102 was shared with line 11 when 12 was rewritten: it keeps its row.
        QCOMPARE(line12[0].stationName(), QStringLiteral("丙"));
        // The kept station row does not hold back the relation: the new first time applies
        // although the new name does not.
        QCOMPARE(line12[0].firstTime(), QStringLiteral("05:31"));
        // 103 was line 12's alone: rewritten from the answer.
        QCOMPARE(line12[1].stationName(), QStringLiteral("丁新"));
        QCOMPARE(line12[1].lat(), 39.45f);
        // 104 was dropped by 12 but is line 13's now, written before 12 lost it.
        QCOMPARE(stations(13)[0].stationName(), QStringLiteral("戊"));
        QCOMPARE(stations(13)[1].turnLastTime(), QStringLiteral("22:10"));

        const QList<MetroLine> lines = db()->queryLineWithCity(1).value();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].endStation(), QStringLiteral("庚"));
        QCOMPARE(lines[0].lineColor(), QColor(0, 0, 255));
        QCOMPARE(count("select iscircular from metro_line where id = 12"), 1);
    }

    void updateSharedStationDroppedByChangedLine() {
        // Line 12 drops 102, which line 11 still serves, and 104, which no
        // other line serves.
        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(R"({"Status": 200, "CityId": 1,
          "Version": 0,
          "MetrolUpdateLineList": [{"LineId": 12, "Version": 6, "MetroLineStationList": [
            {"StationId": 103, "StationName": "丁", "Seq": 1}]}]})")));
        QVERIFY(service.updateMetroData());
        QCOMPARE(count("select count(*) from metro_station where id = 102"), 1);
        QCOMPARE(count("select count(*) from metro_station where id = 104"), 0);
        QCOMPARE(stationIds(11), (QStringList{"100", "101", "102"}));
        QCOMPARE(stationIds(12), QStringList{"103"});
        // With "Version" 0 the city row stays as it was.
        QCOMPARE(db()->queryCityData(1)->cityVersion(), 3);
        // The line's version moves from 5 to 6 even though the city's version stays at 3.
        QCOMPARE(lineVersions(1), QStringLiteral("11,2 12,6"));
    }

    // "Status" and the line id both come as texts here, and must work like the numbers 200 and 12.
    void updateRemovesLinesGivenAsTexts() {
        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(
            R"({"Status": "200", "CityId": 1, "MetrolDeleteLineIdList": ["12"]})")));
        QVERIFY(service.updateMetroData());
        QCOMPARE(lineVersions(1), QStringLiteral("11,2"));
        QCOMPARE(count("select count(*) from metro_line_station where lid = 12"), 0);
        QCOMPARE(count("select count(*) from metro_station where id in (103, 104)"), 0);
        QCOMPARE(count("select count(*) from metro_station where id = 102"), 1);
    }

    // First an answer with no version and no lists, which must succeed without changing a row,
    // then one that has a version but empty lists. The same service object takes both in turn.
    void updateOfTheCityRowOnly() {
        const QStringList before = dump();
        MetroSeviceMananger service;
        QVERIFY(
            service.parserUpdateMetroData(WholeAnswer::update(R"({"Status": 200, "CityId": 1})")));
        QVERIFY(service.updateMetroData());
        QCOMPARE(dump(), before);

        QVERIFY(service.parserUpdateMetroData(answer(
            R"({"Status": 200, "CityId": 1, "CityName": "北京", "AreaCode": "010",
                "MetroLogoUrl": "/logo/1c.png", "MetroLineMapUrl": "/map/1c.png", "Version": 4,
                "MetrolNewLineList": [], "MetrolUpdateLineList": [], "MetrolDeleteLineIdList": []})")));
        QVERIFY(service.updateMetroData());
        QCOMPARE(db()->queryCityData(1)->cityVersion(), 4);
        // The dump begins with the city row. Replacing that one entry and comparing the whole list
        // also proves that lines, stations and relations did not move.
        QStringList expected = before;
        expected[0] = QStringLiteral("0:1|北京|010|/logo/1c.png|/map/1c.png|4");
        QCOMPARE(dump(), expected);
    }

    // A step fails after the city row, the new line and the removal of line
    // 12's stations went in: the store must be as before, versions included.
    void updateRolledBackWhenAStepFails_data() {
        QTest::addColumn<bool>("refuseRelations");
        // Stands in for the removal list of the answer. In the second row 11 is a valid id and
        // "eleven" follows it, so the failure comes with a usable removal ahead of it in the list.
        QTest::addColumn<QVariantList>("removed");
        // The relations of the changed line, the last step, are refused.
        QTest::newRow("last step gives false") << true << QVariantList();
        // Removing a line whose id is no number fails inside the operation
        // (an answer never gets that far: the service refuses it first).
        QTest::newRow("removal id not a number") << false << QVariantList{11, "eleven"};
    }
    void updateRolledBackWhenAStepFails() {
        QFETCH(bool, refuseRelations);
        QFETCH(QVariantList, removed);
        if (refuseRelations)
            run(QString::fromUtf8(kRefuseRelations));
        const QStringList before = dump();
        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(kUpdate)));
        // Must come between parsing and applying: parsing has read [11] from the answer, and this
        // overwrites it. With the empty list no line is removed, which leaves the trigger as the
        // cause of the failure.
        service.deleteLineIdArray = removed;
        QVERIFY(!service.updateMetroData());
        QCOMPARE(dump(), before);
        // Reads the versions through the helper's own query as well, where a half-applied update
        // would show 12,6 or 13,1.
        QCOMPARE(lineVersions(1), QStringLiteral("11,2 12,5"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed; QColor is a plain value type
// and works without a GUI application. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestMetroServiceStore)
#include "tst_metroservice_store.moc"
