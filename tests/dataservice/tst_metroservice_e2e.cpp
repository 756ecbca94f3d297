/*
 * Runs the metro service's install and update paths against a live server and checks what ends up
 * in the local store. A test fetches an answer through MetroRequests, lets MetroSeviceMananger
 * parse it and then write it, and reads the store back through db() and StoreRows to compare it
 * with the server's JSON catalogue. Parsing has to come before writing, since the parser's result
 * is what gets written. The server lives for the whole run while the store is replaced around each
 * test, so a published catalogue stays in force for whatever runs afterwards.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "MetroRequests.h"
#include "StoreRows.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"
#include "support/TestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

// The data service against the real server process, on a fresh store holding
// the shipped cities (an older Beijing and Guangzhou). Every test starts from
// a fresh copy of the shipped database; the server's catalogue is the
// generated one until a test publishes a change.
namespace {

using StoreRows::count;

// Asks for the instance on each use, so no pointer is kept from one test to the next while init()
// builds a new AppState.
MetroDBHelper *db() {
    return MetroDBHelper::instance();
}

// Returns the first city with this id. An unknown id gives an empty object, whose values read as 0
// and empty text, so a caller comparing against it would look up city 0.
QJsonObject cityOf(const QJsonObject &catalogue, int cityId) {
    for (const QJsonValue &city : catalogue.value("Cities").toArray()) {
        if (city.toObject().value("CityId").toInt() == cityId)
            return city.toObject();
    }
    return {};
}

// The queries are compared with the catalogue index by index, so the catalogue side has to be put
// in Seq order first. The sort is stable: entries with the same Seq, or with none (read as 0),
// keep their catalogue order.
QList<QJsonObject> sortedBySeq(const QJsonArray &array) {
    QList<QJsonObject> objects;
    for (const QJsonValue &value : array)
        objects << value.toObject();
    std::stable_sort(objects.begin(), objects.end(),
                     [](const QJsonObject &a, const QJsonObject &b) {
                         return a.value("Seq").toInt() < b.value("Seq").toInt();
                     });
    return objects;
}

// Turns a text such as "228,0,43" into QColor(228, 0, 43). With fewer than three parts the result
// is an invalid colour, and parts after the third are ignored.
QColor colorOf(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() < 3 ? QColor()
                            : QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QList<int> lineIdsOf(const QList<MetroLine> &lines) {
    QList<int> ids;
    for (const MetroLine &line : lines)
        ids << line.lineId();
    return ids;
}

// The store holds exactly the server's data of the city, read back through
// the queries the screens use.
void verifyCityEquals(const QJsonObject &expected) {
    // A failing check in this helper marks the test as failed but returns only from the helper, so
    // the calling test normally carries on with its next line.
    const int cityId = expected.value("CityId").toInt();
    const std::optional<MetroCity> city = db()->queryCityData(cityId);
    QVERIFY(city.has_value());
    QCOMPARE(city->cityName(), expected.value("CityName").toString());
    QCOMPARE(city->areaCode(), expected.value("AreaCode").toString());
    QCOMPARE(city->logoUrl(), expected.value("MetroLogoUrl").toString());
    QCOMPARE(city->lineMapUrl(), expected.value("MetroLineMapUrl").toString());
    QCOMPARE(city->cityVersion(), expected.value("Version").toInt());

    const QList<QJsonObject> expectedLines = sortedBySeq(expected.value("MetroLineList").toArray());
    // A query without a result becomes an empty list, so it fails the size comparison below
    // instead of an empty optional being dereferenced.
    const QList<MetroLine> lines = db()->queryLineWithCity(cityId).value_or(QList<MetroLine>());
    QCOMPARE(lines.size(), expectedLines.size());
    QStringList expectedVersions;
    // A set, because a station served by several lines is visited once per line but must count
    // once in the row checks at the end.
    QSet<int> stationIds;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject &want = expectedLines[i];
        const MetroLine &line = lines[i];
        QCOMPARE(line.lineId(), want.value("LineId").toInt());
        QCOMPARE(line.lineName(), want.value("LineName").toString());
        QCOMPARE(line.startStation(), want.value("StartStation").toString());
        QCOMPARE(line.endStation(), want.value("EndStation").toString());
        QCOMPARE(line.shortLineName(), want.value("ShortName").toString());
        QCOMPARE(line.lineColor(), colorOf(want.value("LineColor").toString()));
        expectedVersions
            << QStringLiteral("%1,%2").arg(line.lineId()).arg(want.value("Version").toInt());

        const QList<QJsonObject> wantStations =
            sortedBySeq(want.value("MetroLineStationList").toArray());
        const QList<MetroStation> stations =
            db()->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>());
        QCOMPARE(stations.size(), wantStations.size());
        for (int s = 0; s < stations.size(); ++s) {
            const QJsonObject &w = wantStations[s];
            const MetroStation &station = stations[s];
            // QVERIFY2 prints only the text it is given, so the line and station names are what
            // identify the failing stop.
            const QString where =
                line.lineName() + QLatin1Char(' ') + w.value("StationName").toString();
            QVERIFY2(station.sid() == w.value("StationId").toInt(), qPrintable(where));
            QVERIFY2(station.stationName() == w.value("StationName").toString(), qPrintable(where));
            QVERIFY2(station.stationNameEn() == w.value("StationEnName").toString(),
                     qPrintable(where));
            // JSON numbers are doubles. The expected value is narrowed first because a float 39.9
            // widened to double is not equal to the double 39.9.
            QVERIFY2(station.lat() == float(w.value("Lat").toDouble()), qPrintable(where));
            QVERIFY2(station.lng() == float(w.value("Lng").toDouble()), qPrintable(where));
            QVERIFY2(station.firstTime() == w.value("FirstTime").toString(), qPrintable(where));
            QVERIFY2(station.lastTime() == w.value("LastTime").toString(), qPrintable(where));
            QVERIFY2(station.turnFirstTime() == w.value("TurnFirstTime").toString(),
                     qPrintable(where));
            QVERIFY2(station.turnLastTime() == w.value("TurnLastTime").toString(),
                     qPrintable(where));
            // The transfer list is expected to include the line the station was queried through,
            // so it is not empty even for a station with a single line.
            QVERIFY2(station.transferLineArray().has_value() &&
                         lineIdsOf(*station.transferLineArray()).contains(line.lineId()),
                     qPrintable(where));
            stationIds.insert(station.sid());
        }
    }
    // The order of this query is not part of the check. Both lists are sorted as plain text, which
    // puts "10,1" before "2,1" on both sides alike.
    QStringList versions = db()->queryLineIdAndVersionStringArray(cityId).value_or(QStringList());
    versions.sort();
    expectedVersions.sort();
    QCOMPARE(versions, expectedVersions);

    // Each station of the city is one row, and no relation points nowhere.
    const QString cityStations = QStringLiteral("select sid from metro_line_station where lid in "
                                                "(select id from metro_line where city_id = %1)")
                                     .arg(cityId);
    // The inner select yields one sid per stop, so shared stations repeat in it, but "in" matches
    // each station row once. Two lines with two stops each and one station in common give four
    // relations and a count of 3.
    QCOMPARE(count(QStringLiteral("select count(*) from metro_station where id in (%1)")
                       .arg(cityStations)),
             int(stationIds.size()));
    // Counts from the relation side. Together with the count of station rows above and the search
    // for dangling sids below, this ties both tables to the same set of stations.
    QCOMPARE(count(QStringLiteral("select count(distinct sid) from (%1)").arg(cityStations)),
             int(stationIds.size()));
    QCOMPARE(count(QStringLiteral("select count(*) from (%1) where sid not in (select id from "
                                  "metro_station)")
                       .arg(cityStations)),
             0);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, which is what keeps the
// publishing test last. The helpers stand outside the slots section because they would otherwise
// be run as tests.
class TestMetroServiceEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;
    // Started once in initTestCase() and shared by the tests. init() does not put the catalogue
    // back, so a published change remains.
    std::unique_ptr<TestServer> m_server;

    // A failed query and a store without cities both give an empty list here.
    QList<int> heldCityIds() {
        QList<int> ids;
        for (const MetroCity &city : db()->queryAllCity().value_or(QList<MetroCity>()))
            ids << city.cityId();
        return ids;
    }

    // Brings the shipped Beijing to the server's state.
    void updateBeijing(MetroSeviceMananger &service) {
        // parserUpdateMetroData() fills the service object with the changes and updateMetroData()
        // writes them, so the two calls cannot be swapped. The caller passes the object in and can
        // read its fields afterwards.
        QVERIFY(service.parserUpdateMetroData(MetroRequests::update(1)));
        QVERIFY(service.updateMetroData());
    }

private slots:
    void initTestCase() {
        // A failure in initTestCase() stops the whole run, so a missing build product gives one
        // clear message instead of an error in each test.
        if (!QFile::exists(AppState::shippedDatabase()) ||
            !QFile::exists(TestServer::generatedCatalogueFile()) ||
            !QFile::exists(TestServer::executable()))
            QFAIL("the generated metro_db, the catalogue and the server must be built first");
        m_server = std::make_unique<TestServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    void init() {
        // The right side is built before the old pointer is released. cleanup() has already
        // emptied m_state, so two AppState objects do not overlap.
        m_state = std::make_unique<AppState>(AppState::ShippedDatabase);
        QVERIFY(m_state->isValid());
        // Set for each test once the new AppState is in place, so the requests go to the server
        // started by this run.
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
        QVERIFY(db());
    }

    // Releases the store at the end of the test rather than during the next init(), where the new
    // one would be built first.
    void cleanup() { m_state.reset(); }

    void catalogueListsTheCitiesNotHeld() {
        const QList<int> held = heldCityIds();
        // Compared as sets since the order of the held cities does not matter. The extra
        // parentheses keep the comma in {1, 2} from splitting the macro's arguments.
        QCOMPARE(QSet<int>(held.begin(), held.end()), (QSet<int>{1, 2}));

        // The expected offer is worked out from the server's catalogue, so it follows the
        // generated data: each city in it except the held 1 and 2.
        QList<int> expected;
        QStringList expectedNames;
        for (const QJsonValue &city : m_server->catalogue().value("Cities").toArray()) {
            if (!held.contains(city.toObject().value("CityId").toInt())) {
                expected << city.toObject().value("CityId").toInt();
                expectedNames << city.toObject().value("CityName").toString();
            }
        }
        const std::optional<QList<MetroCity>> offered =
            MetroSeviceMananger::metroNewCityArray(held);
        QVERIFY(offered.has_value());
        QList<int> ids;
        QStringList names;
        for (const MetroCity &city : *offered) {
            ids << city.cityId();
            names << city.cityName();
            // Offered cities carry status 1, unlike a city read by metroCity(), whose status stays
            // 0.
            QCOMPARE(city.status(), 1);
            QVERIFY(city.cityVersion() > 0);
        }
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids, expected);
        QVERIFY(names.contains(QStringLiteral("上海")));
        QVERIFY(names.contains(QStringLiteral("深圳")));

        // Holding every city, nothing is offered.
        QList<int> all = held;
        // Held and offered ids together cover the whole catalogue. The service then answers with
        // an empty optional, not with an empty list.
        all << expected;
        QVERIFY(!MetroSeviceMananger::metroNewCityArray(all).has_value());
    }

    void installShanghai() {
        const QStringList before = StoreRows::dump();
        const std::optional<MetroCity> city =
            MetroSeviceMananger::parserMetroCityData(MetroRequests::cityData(3));
        QVERIFY(city.has_value());
        QCOMPARE(city->cityName(), QStringLiteral("上海"));
        QVERIFY(MetroSeviceMananger::addCityData(city));

        // Compared with the catalogue and not with the parsed city, so a mistake in reading the
        // answer shows up as well as one in writing it.
        verifyCityEquals(cityOf(m_server->catalogue(), 3));
        QVERIFY(heldCityIds().contains(3));
        // The shipped cities are untouched: all rows from before are still there.
        const QStringList after = StoreRows::dump();
        // The store has grown, so the dumps cannot be equal. Looking up each old row is enough: a
        // deleted or altered row is no longer found as the same text.
        for (const QString &row : before)
            QVERIFY2(after.contains(row), qPrintable(row));
        // Name search and the nearby query find the new city's stations.
        QVERIFY(!db()->queryStationWithLikeName(QStringLiteral("人民广场"), 3)
                     .value_or(QList<MetroStation>())
                     .isEmpty());

        // Now held, 上海 is no longer offered.
        const std::optional<QList<MetroCity>> offered =
            MetroSeviceMananger::metroNewCityArray(heldCityIds());
        // The offer still has a value because other cities, such as 深圳, are not held yet.
        QVERIFY(offered.has_value());
        for (const MetroCity &offeredCity : *offered)
            QVERIFY(offeredCity.cityId() != 3);
    }

    void unknownCityInstallsNothing() {
        const QStringList before = StoreRows::dump();
        const std::optional<MetroCity> city =
            MetroSeviceMananger::parserMetroCityData(MetroRequests::cityData(999));
        QVERIFY(!city.has_value());
        // Adding an empty city reports success and writes nothing. A true result therefore does
        // not prove that a city was installed; the optional has to be checked for that.
        QVERIFY(MetroSeviceMananger::addCityData(city));
        QCOMPARE(StoreRows::dump(), before);
    }

    void firstUpdateOfBeijingThenUpToDate() {
        const QJsonObject beijing = cityOf(m_server->catalogue(), 1);
        const std::optional<MetroCity> shipped = db()->queryCityData(1);
        QVERIFY(shipped.has_value());
        // Precondition of the test: with the store already at the server's version there would be
        // no update to parse.
        QVERIFY(shipped->cityVersion() < beijing.value("Version").toInt());
        // Flattens Guangzhou into one text per stop, made of line id, station id and first train,
        // in query order. The lambda is called on the spot so the list can be const.
        const QStringList guangzhouBefore = [] {
            QStringList rows;
            for (const MetroLine &line : db()->queryLineWithCity(2).value_or(QList<MetroLine>()))
                for (const MetroStation &station :
                     db()->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>()))
                    rows << QStringLiteral("%1:%2:%3")
                                .arg(line.lineId())
                                .arg(station.sid())
                                .arg(station.firstTime());
            return rows;
        }();

        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(MetroRequests::update(1)));
        // 3号线 is new, the extended 12号线 changed, nothing removed.
        QCOMPARE(service.newMetroLineArray.size(), 1);
        QCOMPARE(service.newMetroLineArray[0].lineName(), QStringLiteral("3号线"));
        QCOMPARE(service.updateMetroLineArray.size(), 1);
        QCOMPARE(service.updateMetroLineArray[0].lineName(), QStringLiteral("12号线"));
        // An unset list and an empty one both mean that no line is removed.
        QVERIFY(!service.deleteLineIdArray || service.deleteLineIdArray->isEmpty());
        const int line12 = service.updateMetroLineArray[0].lineId();
        // Has to be read before updateMetroData(), which replaces the stops of this line.
        const int storedStopsOf12 = int(db()->queryStationWithLine(line12)->size());
        QVERIFY(service.updateMetroData());

        verifyCityEquals(beijing);
        // Comparing with the catalogue alone would not show that the stored line was shorter
        // before; this pins the growth to exactly three stops.
        QCOMPARE(int(db()->queryStationWithLine(line12)->size()), storedStopsOf12 + 3);
        // 东坝北 came with the update and is shared by the two lines: one row.
        QCOMPARE(count(QStringLiteral("select count(*) from metro_station where name = '东坝北'")),
                 1);
        // The inner select must give a single id, which the check just above has established. Two
        // relations to that one row mean one stop on each line.
        QCOMPARE(count(QStringLiteral("select count(*) from metro_line_station where sid = (select "
                                      "id from metro_station where name = '东坝北')")),
                 2);
        // Guangzhou was not touched.
        QStringList guangzhouAfter;
        // Same loop and same text format as guangzhouBefore, so the two lists can be compared
        // directly, order included.
        for (const MetroLine &line : db()->queryLineWithCity(2).value_or(QList<MetroLine>()))
            for (const MetroStation &station :
                 db()->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>()))
                guangzhouAfter << QStringLiteral("%1:%2:%3")
                                      .arg(line.lineId())
                                      .arg(station.sid())
                                      .arg(station.firstTime());
        QCOMPARE(guangzhouAfter, guangzhouBefore);

        // The versions went along: the next request is answered "up to date".
        const QStringList before = StoreRows::dump();
        // A new object, so nothing left over from the first update can influence the second
        // answer.
        MetroSeviceMananger second;
        QVERIFY(!second.parserUpdateMetroData(MetroRequests::update(1)));
        QCOMPARE(StoreRows::dump(), before);
    }

    // Runs last: it changes what the server publishes.
    void removedLineTakesItsOwnStations() {
        MetroSeviceMananger first;
        // Brings the store level with the server first, so the later update differs only by the
        // removed line. The object also keeps the old city version for the comparison further
        // down.
        updateBeijing(first);

        // Take away the line with the most stations that no other line serves.
        QJsonObject catalogue = m_server->catalogue();
        QJsonArray cities = catalogue.value("Cities").toArray();
        // The index is needed, not just the object, because the edited city has to go back to the
        // same place in the array.
        int beijingIndex = -1;
        for (int i = 0; i < cities.size(); ++i)
            if (cities[i].toObject().value("CityId").toInt() == 1)
                beijingIndex = i;
        QJsonObject beijing = cities[beijingIndex].toObject();
        QJsonArray lines = beijing.value("MetroLineList").toArray();
        // Counts stops per station over the lines of all cities, not only Beijing's. A missing key
        // starts at 0, so the first stop makes it 1.
        QHash<int, int> linesPerStation;
        for (const QJsonValue &city : cities)
            for (const QJsonValue &line : city.toObject().value("MetroLineList").toArray())
                for (const QJsonValue &stop :
                     line.toObject().value("MetroLineStationList").toArray())
                    ++linesPerStation[stop.toObject().value("StationId").toInt()];
        int removedIndex = -1;
        // The stations of the best candidate so far: those only this line serves, and those
        // another line needs too.
        QSet<int> own, shared;
        for (int i = 0; i < lines.size(); ++i) {
            QSet<int> lineOwn, lineShared;
            for (const QJsonValue &stop :
                 lines[i].toObject().value("MetroLineStationList").toArray()) {
                // A station counted once goes to lineOwn, one counted twice or more to lineShared.
                const int sid = stop.toObject().value("StationId").toInt();
                (linesPerStation.value(sid) == 1 ? lineOwn : lineShared).insert(sid);
            }
            // The line must have both kinds of station, so that deleting and keeping can both be
            // checked. With own/shared counts of 5/0, 3/2 and 4/1 the third line wins: the first
            // shares nothing and 4 is more than 3. On a tie the earlier line stays.
            if (!lineShared.isEmpty() && lineOwn.size() > own.size()) {
                removedIndex = i;
                own = lineOwn;
                shared = lineShared;
            }
        }
        QVERIFY(removedIndex >= 0);
        // Read before removeAt(), after which this index would refer to the following line.
        const int removedLine = lines[removedIndex].toObject().value("LineId").toInt();
        lines.removeAt(removedIndex);
        // QJsonObject and QJsonArray hand out copies, so the change has to be put back level by
        // level: lines into the city, the city into the array, the array into the catalogue.
        beijing.insert("MetroLineList", lines);
        cities[beijingIndex] = beijing;
        catalogue.insert("Cities", cities);
        QString error;
        QVERIFY2(m_server->publish(catalogue, &error), qPrintable(error));

        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(MetroRequests::update(1)));
        QCOMPARE(service.deleteLineIdArray.value_or(QVariantList()).size(), 1);
        // The ids are kept as QVariants in the form they arrived, so they are converted before
        // comparing.
        QCOMPARE(service.deleteLineIdArray->first().toInt(), removedLine);
        QVERIFY(service.updateMetroData());

        // The server raised the city's version past the one the store held.
        QJsonObject expected = cityOf(m_server->catalogue(), 1);
        QVERIFY(service._metroCity.cityVersion() > first._metroCity.cityVersion());
        // Only the version is taken from the parsed answer; everything else must match the
        // published catalogue.
        expected.insert("Version", service._metroCity.cityVersion());
        verifyCityEquals(expected);
        QCOMPARE(
            count(QStringLiteral("select count(*) from metro_line where id = %1").arg(removedLine)),
            0);
        // verifyCityEquals() reaches relations only through the city's present lines, so leftovers
        // of the removed line have to be looked for by its id.
        QCOMPARE(count(QStringLiteral("select count(*) from metro_line_station where lid = %1")
                           .arg(removedLine)),
                 0);
        // Turns the set into a list such as "5,9" for the "in" clause. Neither set is empty,
        // because the chosen line has both kinds of station.
        auto idList = [](const QSet<int> &ids) {
            QStringList texts;
            for (int id : ids)
                texts << QString::number(id);
            return texts.join(QLatin1Char(','));
        };
        QCOMPARE(count(QStringLiteral("select count(*) from metro_station where id in (%1)")
                           .arg(idList(own))),
                 0);
        // Each shared station must still have its row, since another line refers to it.
        QCOMPARE(count(QStringLiteral("select count(*) from metro_station where id in (%1)")
                           .arg(idList(shared))),
                 int(shared.size()));

        MetroSeviceMananger again;
        // The removal has reached the stored versions too, so the server has nothing further to
        // report.
        QVERIFY(!again.parserUpdateMetroData(MetroRequests::update(1)));
    }
};

// Creates a QCoreApplication, which Qt's event loop needs, without requiring a display.
QTEST_GUILESS_MAIN(TestMetroServiceEndToEnd)
#include "tst_metroservice_e2e.moc"
