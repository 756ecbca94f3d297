// The metro messages of the server: catalogue, city data and line update,
// and how published catalogues move the versions clients see.

#include "CatalogueBuilder.h"
#include "ServerClient.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Beijing as the server holds it now: 1号线 unchanged since the app shipped,
// 12号线 extended by three stations (version 2) and 3号线 new since then.
QJsonObject currentCatalogue() {
    return catalogueOf(
        {catCity(1, "北京", 2,
                 {catLine(101, "1号线", 1, 1, 1001, 4), catLine(112, "12号线", 2, 2, 1201, 6),
                  catLine(103, "3号线", 3, 1, 1301, 3)}),
         catCity(2, "上海", 1, {catLine(201, "1号线", 1, 1, 2001, 3)}),
         catCity(3, "广州", 1, {catLine(301, "1号线", 1, 1, 3001, 3)})});
}

// What an app holding the shipped (older) Beijing sends.
Params shippedBeijing() {
    Params p = signedParams();
    p += {{"civ", "1,1"}, {"liv", "101,1"}, {"liv", "112,1"}};
    return p;
}

// With a key, each element is read as an object and that member is taken. With a null key the
// elements are bare numbers, as in the list of deleted line ids. The order of the array is kept,
// so comparing the result also checks the order of the answer. A value that is not a number comes
// out as 0, and a list absent from the answer gives an empty result.
QList<int> ids(const QJsonArray &array, const char *key) {
    QList<int> out;
    for (const QJsonValue &v : array)
        out.append(key ? v.toObject().value(QLatin1String(key)).toInt() : v.toInt());
    return out;
}

} // namespace

// The tests share one server and are independent only as long as none leaves its versions raised,
// because publishing the old catalogue again does not bring versions back down. A test that
// publishes changes successfully must therefore use a local server or replace the shared one
// before it ends. Refused catalogues may go to the shared server, since they must leave it as it
// was.
class TestServerMetro : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the temporary directory, so that it is destroyed before the directory holding
    // its catalogue file.
    std::unique_ptr<TestServer> m_server;

    // Talks to the shared server only. Tests that start their own server call post directly with
    // that one.
    HttpAnswer update(const Params &params) {
        return post(*m_server, "/api/metro/metroUpdate.jsp", params);
    }

private slots:
    // Also called as a plain function at the end of publishedChangesRaiseVersions to get a fresh
    // server, so it must stay repeatable: it writes the catalogue file anew and replaces whatever
    // m_server held.
    void initTestCase() {
        const QString file = m_dir.filePath("catalogue.json");
        QVERIFY(writeCatalogue(file, currentCatalogue()));
        TestServer::Options options;
        options.catalogueFile = file;
        m_server = std::make_unique<TestServer>(options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    // Qt Test runs this before each data row as well, not just before each test function. When the
    // published data already equal this catalogue nothing changes, so the repeated calls do not
    // raise any version.
    void init() {
        // Every test starts from the current catalogue.
        QVERIFY(m_server->publish(currentCatalogue()));
    }

    // Each row gives the city ids the client says it holds and the ids it should then be offered,
    // in catalogue order.
    void catalogueListsCitiesNotHeld_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QList<int>>("offered");
        QTest::newRow("none held") << QStringList{} << QList<int>{1, 2, 3};
        QTest::newRow("Beijing") << QStringList{"1"} << QList<int>{2, 3};
        QTest::newRow("two, repeated key") << QStringList{"1", "3"} << QList<int>{2};
        QTest::newRow("all") << QStringList{"3", "2", "1"} << QList<int>{};
        // An id the server does not know is no error here: it excludes nothing, and all three
        // cities are offered. The city data message, in contrast, answers 404 to the same id.
        QTest::newRow("unknown id") << QStringList{"99"} << QList<int>{1, 2, 3};
    }
    void catalogueListsCitiesNotHeld() {
        QFETCH(QStringList, held);
        QFETCH(QList<int>, offered);
        Params p = signedParams();
        // Every id goes in as a parameter of its own under the same key, so a server that kept
        // just one value per key would offer city 1 or city 3 again in the row with two.
        for (const QString &id : held)
            p.append({QStringLiteral("cityId"), id});
        const HttpAnswer a = post(*m_server, "/api/metro/metroCityList.jsp", p);
        // Two statuses are in play. The HTTP status stays 200 even when the message is refused, as
        // the tests with bad input check, and the outcome itself is in status().
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), 200);
        const QJsonArray list = a.json.value("MetroCityList").toArray();
        QCOMPARE(ids(list, "CityId"), offered);
        for (const QJsonValue &v : list) {
            const QJsonObject city = v.toObject();
            // QJsonObject returns its keys sorted, so the expected names must be in alphabetical
            // order. Comparing the full list also catches an extra key, for example a
            // MetroLineList sent where just the summary of a city belongs.
            QCOMPARE(city.keys(), (QStringList{"AreaCode", "CityId", "CityName", "MetroLineMapUrl",
                                               "MetroLogoUrl", "Version"}));
            // Qt has one JSON number type, so isDouble is true for a whole number too. The check
            // is that the version is a number and not text.
            QVERIFY(city.value("Version").isDouble());
        }
    }

    void cityDataCarriesLinesAndStations() {
        Params p = signedParams();
        p.append({QStringLiteral("cityId"), QStringLiteral("1")});
        const HttpAnswer a = post(*m_server, "/api/metro/metroCityAdd.jsp", p);
        QCOMPARE(a.status(), 200);
        QCOMPARE(a.json.value("CityId").toInt(), 1);
        QCOMPARE(a.json.value("CityName").toString(), QString("北京"));
        QCOMPARE(a.json.value("AreaCode").toString(), QString("010"));
        QCOMPARE(a.json.value("MetroLogoUrl").toString(), QString("/images/metro/logo/1.png"));
        QCOMPARE(a.json.value("MetroLineMapUrl").toString(), QString("/images/metro/map/1.png"));
        QCOMPARE(a.json.value("Version").toInt(), 2);
        const QJsonArray lines = a.json.value("MetroLineList").toArray();
        QCOMPARE(ids(lines, "LineId"), (QList<int>{101, 112, 103}));
        const QJsonObject line12 = lines.at(1).toObject();
        QCOMPARE(line12.value("Version").toInt(), 2);
        QVERIFY(line12.value("IsCircular").isBool());
        QCOMPARE(line12.value("LineColor").toString(), QString("0,146,188"));
        const QJsonArray stations = line12.value("MetroLineStationList").toArray();
        QCOMPARE(stations.size(), 6);
        const QJsonObject s = stations.first().toObject();
        QCOMPARE(s.value("StationId").toInt(), 1201);
        QVERIFY(s.value("Lat").isDouble() && s.value("Lng").isDouble());
        QCOMPARE(s.value("FirstTime").toString(), QString("05:30"));
        QCOMPARE(s.value("TurnLastTime").toString(), QString(""));
        // Seq counts from 1, not from 0.
        QCOMPARE(s.value("Seq").toInt(), 1);
    }

    // The two refusals differ in kind: 404 is for a well-formed id that no city has, 400 for a
    // value that cannot be read as an id.
    void cityDataRefusesBadCity_data() {
        QTest::addColumn<QString>("cityId");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown") << "99" << 404;
        QTest::newRow("not a number") << "北京" << 400;
        QTest::newRow("empty") << "" << 400;
        // Larger than 2147483647, the highest 32-bit integer, so it must count as unreadable and
        // not wrap round to some other id or be reported as an unknown city.
        QTest::newRow("overflow") << "99999999999" << 400;
    }
    void cityDataRefusesBadCity() {
        QFETCH(QString, cityId);
        QFETCH(int, status);
        Params p = signedParams();
        p.append({"cityId", cityId});
        const HttpAnswer a = post(*m_server, "/api/metro/metroCityAdd.jsp", p);
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
        // A refusal must not carry any part of the city data along.
        QVERIFY(!a.json.contains("MetroLineList"));
    }

    void shippedBeijingGetsNewAndChangedLineThenUpToDate() {
        const HttpAnswer first = update(shippedBeijing());
        QCOMPARE(first.status(), 200);
        QCOMPARE(first.json.value("CityId").toInt(), 1);
        QCOMPARE(first.json.value("Version").toInt(), 2);
        QCOMPARE(first.json.value("CityName").toString(), QString("北京"));
        QCOMPARE(ids(first.json.value("MetrolNewLineList").toArray(), "LineId"), QList<int>{103});
        const QJsonArray changed = first.json.value("MetrolUpdateLineList").toArray();
        QCOMPARE(ids(changed, "LineId"), QList<int>{112});
        QCOMPARE(changed.first().toObject().value("MetroLineStationList").toArray().size(), 6);
        QCOMPARE(first.json.value("MetrolDeleteLineIdList").toArray().size(), 0);

        Params current = signedParams();
        current += {{"civ", "1,2"}, {"liv", "101,1"}, {"liv", "112,2"}, {"liv", "103,1"}};
        const HttpAnswer second = update(current);
        QCOMPARE(second.httpStatus, 200);
        // The whole object is compared, so an up-to-date answer may hold nothing but the status:
        // no city fields and no empty lists.
        QCOMPARE(second.json, QJsonObject({{"Status", 304}}));
    }

    // City version and the three real lines are all current here. The one extra line, 199, is
    // enough to turn the answer from 304 into 200, since otherwise the client would keep it for
    // good.
    void updateNamesLinesTheCityNoLongerHas() {
        Params p = signedParams();
        p += {
            {"civ", "1,2"}, {"liv", "101,1"}, {"liv", "112,2"}, {"liv", "103,1"}, {"liv", "199,4"}};
        const HttpAnswer a = update(p);
        QCOMPARE(a.status(), 200);
        QCOMPARE(ids(a.json.value("MetrolDeleteLineIdList").toArray(), nullptr), QList<int>{199});
        QVERIFY(a.json.value("MetrolNewLineList").toArray().isEmpty());
        QVERIFY(a.json.value("MetrolUpdateLineList").toArray().isEmpty());
    }

    // What a client holds, however it lists it: a line sent twice counts with
    // its last version; a line the city no longer has is named once, in the
    // order first sent; a stale city version alone is not "up to date".
    void updateReadsHeldLinesAsSent_data() {
        QTest::addColumn<Params>("held");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("added");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<QList<int>>("removed");
        QTest::newRow("repeated line, last version stale")
            << Params{{"civ", "1,2"},
                      {"liv", "112,2"},
                      {"liv", "101,1"},
                      {"liv", "103,1"},
                      {"liv", "112,1"}}
            << 200 << QList<int>{} << QList<int>{112} << QList<int>{};
        QTest::newRow("repeated line, last version current")
            << Params{{"civ", "1,2"},
                      {"liv", "112,1"},
                      {"liv", "101,1"},
                      {"liv", "103,1"},
                      {"liv", "112,2"}}
            << 304 << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("gone lines once each, first sent first")
            << Params{{"civ", "1,2"},   {"liv", "199,4"}, {"liv", "101,1"}, {"liv", "112,2"},
                      {"liv", "198,1"}, {"liv", "103,1"}, {"liv", "199,5"}}
            << 200 << QList<int>{} << QList<int>{} << QList<int>{199, 198};
        // All lines match but the city version is 1 instead of 2. The answer is 200 with three
        // empty lists, which still lets the client learn the new city version.
        QTest::newRow("only the city version stale")
            << Params{{"civ", "1,1"}, {"liv", "101,1"}, {"liv", "112,2"}, {"liv", "103,1"}} << 200
            << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("one line missing")
            << Params{{"civ", "1,2"}, {"liv", "101,1"}, {"liv", "112,2"}} << 200 << QList<int>{103}
            << QList<int>{} << QList<int>{};
    }
    void updateReadsHeldLinesAsSent() {
        QFETCH(Params, held);
        QFETCH(int, status);
        QFETCH(QList<int>, added);
        QFETCH(QList<int>, changed);
        QFETCH(QList<int>, removed);
        // The shared parameters come first and the row's own follow in the order written, which
        // matters because that order decides which repeated "liv" counts.
        const HttpAnswer a = update(signedParams() + held);
        QCOMPARE(a.status(), status);
        // A 304 answer has no lists at all. They read as empty here, so the same three comparisons
        // serve the 304 row as well.
        QCOMPARE(ids(a.json.value("MetrolNewLineList").toArray(), "LineId"), added);
        QCOMPARE(ids(a.json.value("MetrolUpdateLineList").toArray(), "LineId"), changed);
        QCOMPARE(ids(a.json.value("MetrolDeleteLineIdList").toArray(), nullptr), removed);
    }

    void updateWithoutLinesSendsEveryLine() {
        // A city held without any line sends no "liv" at all.
        Params p = signedParams();
        p.append({QStringLiteral("civ"), QStringLiteral("2,1")});
        const HttpAnswer a = update(p);
        QCOMPARE(a.status(), 200);
        QCOMPARE(ids(a.json.value("MetrolNewLineList").toArray(), "LineId"), QList<int>{201});
    }

    // Each row spoils one thing in an otherwise signed message. Malformed values give 400, while a
    // well-formed "civ" for a city that does not exist gives 404.
    void updateRefusesBadInput_data() {
        QTest::addColumn<Params>("extra");
        QTest::addColumn<int>("status");
        QTest::newRow("no civ") << Params{{"liv", "101,1"}} << 400;
        QTest::newRow("civ without version") << Params{{"civ", "1"}} << 400;
        QTest::newRow("civ not numbers") << Params{{"civ", "a,b"}} << 400;
        QTest::newRow("civ three parts") << Params{{"civ", "1,2,3"}} << 400;
        QTest::newRow("liv malformed") << Params{{"civ", "1,2"}, {"liv", "101;1"}} << 400;
        // A "liv" that is present but empty is refused, unlike a message with no "liv" at all,
        // which updateWithoutLinesSendsEveryLine expects to be accepted.
        QTest::newRow("liv empty") << Params{{"civ", "1,2"}, {"liv", ""}} << 400;
        QTest::newRow("unknown city") << Params{{"civ", "99,1"}, {"liv", "101,1"}} << 404;
    }
    void updateRefusesBadInput() {
        QFETCH(Params, extra);
        QFETCH(int, status);
        const HttpAnswer a = update(signedParams() + extra);
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
        QVERIFY(!a.json.contains("MetrolNewLineList"));
    }

    // Follows one client through several publications of the same city. The steps build on each
    // other: each expected version results from the publication before it, so they cannot be
    // reordered or split into separate tests without redoing the numbers.
    void publishedChangesRaiseVersions() {
        Params upToDate = signedParams();
        upToDate += {{"civ", "1,2"}, {"liv", "101,1"}, {"liv", "112,2"}, {"liv", "103,1"}};

        // Same catalogue again: nothing moves.
        QVERIFY(m_server->publish(currentCatalogue()));
        QCOMPARE(update(upToDate).status(), 304);

        // 1号线 gains a station but the catalogue still says version 1; 3号线
        // is gone; 4号线 opens.
        QJsonObject catalogue = currentCatalogue();
        // Qt's JSON arrays and objects are values, so this and the next line work on copies. A
        // change takes effect only after each level is written back into the one above it: lines
        // into the city, the city into the array, the array into the catalogue. The other tests
        // that alter a catalogue work the same way.
        QJsonArray cities = catalogue.value("Cities").toArray();
        QJsonObject beijing = cities.at(0).toObject();
        beijing["MetroLineList"] =
            QJsonArray{catLine(101, "1号线", 1, 1, 1001, 5), catLine(112, "12号线", 2, 2, 1201, 6),
                       catLine(104, "4号线", 4, 1, 1401, 3)};
        cities[0] = beijing;
        catalogue["Cities"] = cities;
        QString error;
        QVERIFY2(m_server->publish(catalogue, &error), qPrintable(error));

        const HttpAnswer a = update(upToDate);
        QCOMPARE(a.status(), 200);
        QCOMPARE(a.json.value("Version").toInt(), 3); // held 2, plus one
        QCOMPARE(ids(a.json.value("MetrolNewLineList").toArray(), "LineId"), QList<int>{104});
        const QJsonArray changed = a.json.value("MetrolUpdateLineList").toArray();
        QCOMPARE(ids(changed, "LineId"), QList<int>{101});
        QCOMPARE(changed.first().toObject().value("Version").toInt(), 2);
        QCOMPARE(changed.first().toObject().value("MetroLineStationList").toArray().size(), 5);
        QCOMPARE(ids(a.json.value("MetrolDeleteLineIdList").toArray(), nullptr), QList<int>{103});

        // The catalogue of other clients shows the new city version too, and a
        // client that applied the answer is up to date.
        Params applied = signedParams();
        applied += {{"civ", "1,3"}, {"liv", "101,2"}, {"liv", "112,2"}, {"liv", "104,1"}};
        QCOMPARE(update(applied).status(), 304);

        // A catalogue version above the held one wins over held plus one.
        beijing["Version"] = 9;
        cities[0] = beijing;
        catalogue["Cities"] = cities;
        QJsonArray lines = beijing["MetroLineList"].toArray();
        lines[1] = catLine(112, "12号线", 2, 7, 1201, 7);
        beijing["MetroLineList"] = lines;
        cities[0] = beijing;
        catalogue["Cities"] = cities;
        QVERIFY(m_server->publish(catalogue));
        const HttpAnswer b = update(applied);
        QCOMPARE(b.json.value("Version").toInt(), 9);
        QCOMPARE(b.json.value("MetrolUpdateLineList")
                     .toArray()
                     .first()
                     .toObject()
                     .value("Version")
                     .toInt(),
                 7);

        // The versions now stand above the catalogue's: the other tests start
        // from a server of their own.
        m_server.reset();
        // Called directly, since Qt Test runs it by itself just once, before the first test.
        initTestCase();
    }

    // The whole catalogue is checked before any of it is published; a refusal
    // names the city, line and station, and the published data keep serving.
    void catalogueRefusals_data() {
        // The first column selects the branch of the test that spoils the catalogue, the second is
        // text the error message must contain. It need not be the whole message.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("named");
        QTest::newRow("station twice on a line") << "twice"
                                                 << "北京, line 101 1号线, station 1001";
        QTest::newRow("line without a name") << "lineName"
                                             << "line 101";
        QTest::newRow("station without a name") << "stationName"
                                                << "station 1001";
        QTest::newRow("station of another city") << "otherCity"
                                                 << "上海, line 201 1号线, station 1001";
        QTest::newRow("line version below the published") << "lineVersion"
                                                          << "line 112 12号线";
        QTest::newRow("city version below the published") << "cityVersion"
                                                          << "city 1 北京";
    }
    void catalogueRefusals() {
        QFETCH(QString, spoil);
        QFETCH(QString, named);
        QJsonObject catalogue = currentCatalogue();
        QJsonArray cities = catalogue["Cities"].toArray();
        QJsonObject beijing = cities[0].toObject();
        QJsonArray lines = beijing["MetroLineList"].toArray();
        QJsonObject line1 = lines[0].toObject();
        QJsonArray stations = line1["MetroLineStationList"].toArray();
        if (spoil == "twice") {
            stations.append(stations.first()); // not a loop: no closing entry
        } else if (spoil == "lineName") {
            // A single space, so a name made up of blanks has to be refused just like an empty
            // one.
            line1["LineName"] = " ";
        } else if (spoil == "stationName") {
            QJsonObject s = stations[0].toObject();
            s["StationName"] = "";
            stations[0] = s;
        } else if (spoil == "otherCity") {
            QJsonObject shanghai = cities[1].toObject();
            QJsonArray shLines = shanghai["MetroLineList"].toArray();
            QJsonObject sh1 = shLines[0].toObject();
            QJsonArray shStations = sh1["MetroLineStationList"].toArray();
            // The stray station is added to Shanghai, so four levels of copies have to be written
            // back here. Beijing is written back by the common code further down.
            shStations.append(stations.first());
            sh1["MetroLineStationList"] = shStations;
            shLines[0] = sh1;
            shanghai["MetroLineList"] = shLines;
            cities[1] = shanghai;
        } else if (spoil == "lineVersion") {
            lines[1] = catLine(112, "12号线", 2, 1, 1201, 7); // published at 2
        } else if (spoil == "cityVersion") {
            beijing["Version"] = 1; // published at 2
            lines.removeAt(2);
        }
        line1["MetroLineStationList"] = stations;
        lines[0] = line1;
        // The city version case has already removed index 2 and has two lines left, so a second
        // removal would be out of range.
        if (spoil != "cityVersion")
            lines.removeAt(2); // a change that must not be published either
        beijing["MetroLineList"] = lines;
        cities[0] = beijing;
        catalogue["Cities"] = cities;

        QString error;
        QVERIFY(!m_server->publish(catalogue, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        // The old client still being offered exactly one new line, 103, shows that nothing was
        // published. The refused catalogue no longer has that line, so the list would be empty if
        // any of it had taken effect.
        QCOMPARE(update(shippedBeijing()).json.value("MetrolNewLineList").toArray().size(), 1);
    }

    void loopsAndMissingPositionsAreAccepted() {
        // A server of its own: the published versions move past the catalogue's.
        TestServer::Options options;
        options.catalogueFile = m_dir.filePath("catalogue.json");
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QJsonObject catalogue = currentCatalogue();
        QJsonArray cities = catalogue["Cities"].toArray();
        QJsonObject beijing = cities[0].toObject();
        QJsonArray lines = beijing["MetroLineList"].toArray();
        // A ring written with its first station again at the end.
        QJsonObject ring = catLine(102, "2号线", 4, 1, 1021, 5);
        // The flag is what separates this ring from the "twice" case above: there the first
        // station is repeated on a line that is not circular, and the catalogue is refused.
        ring["IsCircular"] = true;
        QJsonArray stations = ring["MetroLineStationList"].toArray();
        QJsonObject closing = stations.first().toObject();
        closing["Seq"] = 6;
        stations.append(closing);
        // A station whose position is not known.
        QJsonObject unplaced = stations[2].toObject();
        // Index 2 is station 1023. Both coordinates are removed altogether, which is accepted,
        // while a latitude given as text is refused in the test below.
        unplaced.remove("Lat");
        unplaced.remove("Lng");
        stations[2] = unplaced;
        ring["MetroLineStationList"] = stations;
        lines.append(ring);
        beijing["MetroLineList"] = lines;
        cities[0] = beijing;
        catalogue["Cities"] = cities;
        QString error;
        QVERIFY2(server.publish(catalogue, &error), qPrintable(error));

        Params p = signedParams();
        p.append({QStringLiteral("cityId"), QStringLiteral("1")});
        const HttpAnswer a = post(server, "/api/metro/metroCityAdd.jsp", p);
        QJsonObject served;
        for (const QJsonValue &l : a.json.value("MetroLineList").toArray())
            if (l.toObject().value("LineId").toInt() == 102)
                served = l.toObject();
        const QJsonArray servedStations = served.value("MetroLineStationList").toArray();
        // Six entries were published and five are served: the closing entry is dropped, so each
        // station of the ring appears once.
        QCOMPARE(ids(servedStations, "StationId"), (QList<int>{1021, 1022, 1023, 1024, 1025}));
        // The default of -1 tells a served 0 from a missing key. A station without a position must
        // be sent with both coordinates as the number 0, not without them.
        QCOMPARE(servedStations[2].toObject().value("Lat").toDouble(-1), 0.0);
        QCOMPARE(servedStations[2].toObject().value("Lng").toDouble(-1), 0.0);
    }

    void refusedCatalogueLeavesDataAlone_data() {
        QTest::addColumn<QString>("path"); // key to spoil, as city/line/station
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("city id text") << "city:CityId" << QJsonValue("1");
        QTest::newRow("city version zero") << "city:Version" << QJsonValue(0);
        // A default QJsonValue is null, which the test takes as an order to remove the key instead
        // of storing a null.
        QTest::newRow("line without stations list") << "line:MetroLineStationList" << QJsonValue();
        QTest::newRow("circular as number") << "line:IsCircular" << QJsonValue(1);
        QTest::newRow("bad time") << "station:FirstTime" << QJsonValue("5:30am");
        QTest::newRow("latitude text") << "station:Lat" << QJsonValue("39.9");
    }
    void refusedCatalogueLeavesDataAlone() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QJsonObject catalogue = currentCatalogue();
        QJsonArray cities = catalogue["Cities"].toArray();
        QJsonObject city = cities[0].toObject();
        QJsonArray lines = city["MetroLineList"].toArray();
        QJsonObject line = lines[0].toObject();
        QJsonArray stations = line["MetroLineStationList"].toArray();
        QJsonObject station = stations[0].toObject();
        const QString kind = path.section(':', 0, 0), key = path.section(':', 1);
        // Refers to one of the three local copies, so the change has to be made before those
        // copies are written back below, station first and city last.
        QJsonObject &target = kind == "city" ? city : kind == "line" ? line : station;
        if (value.isUndefined() || value.isNull())
            target.remove(key);
        else
            target[key] = value;
        stations[0] = station;
        line["MetroLineStationList"] = stations;
        // The station list was put back into the line just above, which would undo its removal, so
        // for this row it has to be removed a second time.
        if (kind == "line" && key == "MetroLineStationList")
            line.remove(key);
        lines[0] = line;
        lines.removeAt(2); // the change that must not be published
        city["MetroLineList"] = lines;
        cities[0] = city;
        catalogue["Cities"] = cities;

        QString error;
        QVERIFY(!m_server->publish(catalogue, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(update(shippedBeijing()).json.value("MetrolNewLineList").toArray().size(), 1);
    }

    // An element of the wrong type in any list refuses the whole catalogue,
    // naming where it stands; read as an empty object it would cut the list
    // short and publish the rest as deleted.
    void strayElementRefusesTheCatalogue_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("at"); // -1: appended
        QTest::addColumn<QJsonValue>("stray");
        QTest::addColumn<QString>("named");
        QTest::newRow("city first") << "cities" << 0 << QJsonValue("北京") << "city at position 1";
        QTest::newRow("city middle") << "cities" << 1 << QJsonValue(7) << "city at position 2";
        QTest::newRow("city last")
            << "cities" << -1 << QJsonValue(QJsonArray{}) << "city at position 4";
        QTest::newRow("line first")
            << "lines" << 0 << QJsonValue(101) << "city 1 北京: line at position 1";
        QTest::newRow("line middle")
            << "lines" << 1 << QJsonValue("2号线") << "city 1 北京: line at position 2";
        QTest::newRow("line last")
            << "lines" << -1 << QJsonValue(QJsonValue::Null) << "city 1 北京: line at position 4";
        QTest::newRow("station first") << "stations" << 0 << QJsonValue(true)
                                       << "city 1 北京, line 101 1号线: station at position 1";
        QTest::newRow("station middle") << "stations" << 2 << QJsonValue(1003)
                                        << "city 1 北京, line 101 1号线: station at position 3";
        QTest::newRow("station last") << "stations" << -1 << QJsonValue(QJsonArray{1004})
                                      << "city 1 北京, line 101 1号线: station at position 5";
    }
    void strayElementRefusesTheCatalogue() {
        QFETCH(QString, list);
        QFETCH(int, at);
        QFETCH(QJsonValue, stray);
        QFETCH(QString, named);
        // Adds the stray element and replaces nothing, so all real entries are still there and the
        // stray one is the sole reason for a refusal.
        const auto place = [&](QJsonArray &array) {
            if (at < 0)
                array.append(stray);
            else
                array.insert(at, stray);
        };
        QJsonObject catalogue = currentCatalogue();
        QJsonArray cities = catalogue["Cities"].toArray();
        QJsonObject beijing = cities[0].toObject();
        QJsonArray lines = beijing["MetroLineList"].toArray();
        QJsonObject line1 = lines[0].toObject();
        QJsonArray stations = line1["MetroLineStationList"].toArray();
        // Each list is spoiled just before it is written into its parent. Placed any later, the
        // element would end up in a copy that is no longer used.
        if (list == "stations")
            place(stations);
        line1["MetroLineStationList"] = stations;
        lines[0] = line1;
        if (list == "lines")
            place(lines);
        beijing["MetroLineList"] = lines;
        cities[0] = beijing;
        if (list == "cities")
            place(cities);
        catalogue["Cities"] = cities;

        Params p = signedParams();
        p.append({QStringLiteral("cityId"), QStringLiteral("1")});
        // The raw answers are kept from before the attempt, so that the comparison afterwards is
        // byte by byte and covers every field, not just the ones a test would think of.
        const QByteArray before = post(*m_server, "/api/metro/metroCityAdd.jsp", p).body;
        const QByteArray listBefore =
            post(*m_server, "/api/metro/metroCityList.jsp", signedParams()).body;
        QString error;
        QVERIFY(!m_server->publish(catalogue, &error));
        QVERIFY2(error.contains(named) && error.contains("not an object"), qPrintable(error));
        // The last good catalogue keeps serving, every line and station of it.
        QCOMPARE(post(*m_server, "/api/metro/metroCityAdd.jsp", p).body, before);
        QCOMPARE(post(*m_server, "/api/metro/metroCityList.jsp", signedParams()).body, listBefore);
        QCOMPARE(update(shippedBeijing()).json.value("MetrolNewLineList").toArray().size(), 1);
    }

    // Builds two clients in one pass over the server's own catalogue: "shipped" holds every line
    // but 3号线, all at version 1, and "current" holds everything at the served versions. Lines are
    // found by name, so the test does not depend on the ids in the real data. It does expect those
    // two lines to be the only differences.
    void generatedCatalogueAgainstTheShippedBeijing() {
        // The real data: the app ships Beijing before 3号线 opened and before
        // 12号线 was extended; every shipped line is at version 1.
        TestServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QJsonArray cities = server.catalogue().value("Cities").toArray();
        QVERIFY(!cities.isEmpty());
        int newLine = 0, changedLine = 0;
        Params shipped = signedParams();
        shipped.append({QStringLiteral("civ"), QStringLiteral("1,1")});
        Params current = signedParams();
        for (const QJsonValue &c : cities) {
            if (c.toObject().value("CityId").toInt() != 1)
                continue;
            current.append({QStringLiteral("civ"),
                            QStringLiteral("1,%1").arg(c.toObject().value("Version").toInt())});
            for (const QJsonValue &l : c.toObject().value("MetroLineList").toArray()) {
                const QJsonObject line = l.toObject();
                const int id = line.value("LineId").toInt(),
                          version = line.value("Version").toInt();
                // Has to come before the check for 3号线, whose continue would otherwise leave that
                // line out of the current client too and spoil the final 304.
                current.append(
                    {QStringLiteral("liv"), QStringLiteral("%1,%2").arg(id).arg(version)});
                if (line.value("LineName").toString() == QStringLiteral("3号线")) {
                    newLine = id;
                    continue;
                }
                // There is no continue here on purpose: 12号线 is still added to the shipped client
                // below, at version 1, and that is what makes it a changed line and not a new one.
                if (line.value("LineName").toString() == QStringLiteral("12号线"))
                    changedLine = id;
                shipped.append({QStringLiteral("liv"), QStringLiteral("%1,1").arg(id)});
            }
        }
        // Both ids start at 0, so this fails if either name is not in the catalogue, before the
        // comparisons below could mislead.
        QVERIFY(newLine && changedLine);
        const HttpAnswer first = post(server, "/api/metro/metroUpdate.jsp", shipped);
        QCOMPARE(first.status(), 200);
        QCOMPARE(ids(first.json.value("MetrolNewLineList").toArray(), "LineId"),
                 QList<int>{newLine});
        QCOMPARE(ids(first.json.value("MetrolUpdateLineList").toArray(), "LineId"),
                 QList<int>{changedLine});
        QVERIFY(first.json.value("MetrolDeleteLineIdList").toArray().isEmpty());
        QCOMPARE(post(server, "/api/metro/metroUpdate.jsp", current).status(), 304);
    }

    // Ends the server while the temporary directory with its catalogue file still exists.
    void cleanupTestCase() { m_server.reset(); }
};

// Runs the tests with a QCoreApplication, which provides an event loop but needs no display.
QTEST_GUILESS_MAIN(TestServerMetro)
#include "tst_server_metro.moc"
