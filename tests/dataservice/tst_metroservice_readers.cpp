/*
 * Checks how JSON answers become cities, lines, stations and relations, using only texts held in
 * memory. The first tests call the readers for single objects, which are lenient and turn odd
 * values into 0 or an absent text. The later ones pass whole answers through parserMetroCityData()
 * and parserUpdateMetroData(), which refuse an answer with a broken part. The helpers answer() and
 * object() turn JSON text into QVariants, and WholeAnswer completes the short answers so that they
 * pass the strict check.
 */
#include "Classes/UI/Metro/MetroManager/MetroAnswerReader.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "WholeAnswer.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// What the transport's JSON reader hands over for a JSON text.
QVariant answer(const QByteArray &json) {
    // Text that is not JSON gives a null document and so an invalid QVariant, the same as no
    // answer at all. An object becomes a QVariantMap and an array a QVariantList.
    return QJsonDocument::fromJson(json).toVariant();
}

// Anything but a JSON object becomes an empty map, which the readers treat as an object with all
// its keys missing.
QVariantMap object(const QByteArray &json) {
    return answer(json).toMap();
}

const QByteArray kCityAnswer = R"({
  "Status": 200, "CityId": 3, "CityName": "上海", "AreaCode": "021",
  "MetroLogoUrl": "/images/metro/logo/3.png", "MetroLineMapUrl": "/images/metro/map/3.png",
  "Version": 1,
  "MetroLineList": [
    {"LineId": 301, "LineName": "1号线", "LineEnName": "Line 1", "ShortName": "1",
     "StartStation": "富锦路", "EndStation": "莘庄", "IsCircular": false, "Seq": 1,
     "LineColor": "228,0,43", "Version": 1,
     "MetroLineStationList": [
       {"Key": "a", "StationId": 9001, "StationName": "富锦路", "Seq": 1, "Lat": 31.39, "Lng": 121.42,
        "FirstTime": "05:30", "LastTime": "22:30", "TurnFirstTime": "", "TurnLastTime": "23:00"},
       {"Key": "b", "StationId": 9002, "StationName": "人民广场", "Seq": 2, "Lat": 31.23, "Lng": 121.47}
     ]},
    {"LineId": 302, "LineName": "2号线", "Seq": 2, "Version": 1,
     "MetroLineStationList": [
       {"StationId": 9002, "StationName": "人民广场", "Seq": 7},
       {"StationId": 9003, "StationName": "南京东路", "Seq": 8}
     ]},
    {"LineId": 303, "LineName": "3号线", "Seq": 3, "Version": 1}
  ]
})";

} // namespace

// Each slot ending in _data supplies the rows for the slot named before the suffix, which runs
// once per row. The tests share no members; each one builds its own service object.
class TestMetroServiceReaders : public QObject {
    Q_OBJECT
private slots:
    void cityReadsAllSixKeys() {
        const MetroCity city = MetroSeviceMananger::metroCity(object(kCityAnswer));
        QCOMPARE(city.cityId(), 3);
        QCOMPARE(city.cityName(), QStringLiteral("上海"));
        QCOMPARE(city.areaCode(), QStringLiteral("021"));
        QCOMPARE(city.logoUrl(), QStringLiteral("/images/metro/logo/3.png"));
        QCOMPARE(city.lineMapUrl(), QStringLiteral("/images/metro/map/3.png"));
        QCOMPARE(city.cityVersion(), 1);
        // "Status": 200 belongs to the answer and is not taken over as the status of the city.
        QCOMPARE(city.status(), 0);
        // This reader leaves the lines out although the answer has them; parserMetroCityData() is
        // the one that attaches them.
        QVERIFY(!city.lineDataArray().has_value());
    }

    void lineAndStationReadEveryKey() {
        const QVariantMap lineObject =
            object(kCityAnswer).value("MetroLineList").toList().first().toMap();
        const MetroLine line = MetroSeviceMananger::metroLine(lineObject);
        QCOMPARE(line.lineId(), 301);
        QCOMPARE(line.lineName(), QStringLiteral("1号线"));
        QCOMPARE(line.lineNameEn(), QStringLiteral("Line 1"));
        QCOMPARE(line.shortLineName(), QStringLiteral("1"));
        QCOMPARE(line.startStation(), QStringLiteral("富锦路"));
        QCOMPARE(line.endStation(), QStringLiteral("莘庄"));
        QCOMPARE(line.iscircular(), false);
        QCOMPARE(line.seq(), 1);
        QCOMPARE(line.lineColorString(), QStringLiteral("228,0,43"));
        QCOMPARE(line.lineVersion(), 1);
        // The reader leaves the city id and the stations to its callers.
        QCOMPARE(line.cityId(), 0);
        QVERIFY(!line.stationDataArray().has_value());
        // Only the colour text is read. It is not turned into a QColor here, even though
        // "228,0,43" is complete.
        QVERIFY(!line.lineColor().isValid());

        const MetroStation station = MetroSeviceMananger::metroStation(
            lineObject.value("MetroLineStationList").toList().first().toMap());
        QCOMPARE(station.key(), QStringLiteral("a"));
        QCOMPARE(station.sid(), 9001);
        QCOMPARE(station.stationName(), QStringLiteral("富锦路"));
        QCOMPARE(station.seq(), 1);
        QCOMPARE(station.lat(), 31.39f);
        QCOMPARE(station.lng(), 121.42f);
        QCOMPARE(station.firstTime(), QStringLiteral("05:30"));
        QCOMPARE(station.lastTime(), QStringLiteral("22:30"));
        QCOMPARE(station.turnFirstTime(), QStringLiteral(""));
        // QString compares null and empty as equal, so the line above cannot tell them apart. The
        // difference matters because an absent text is written as NULL while an empty one is a
        // value.
        QVERIFY(!station.turnFirstTime().isNull());
        QCOMPARE(station.turnLastTime(), QStringLiteral("23:00"));
    }

    // Numbers may come as JSON numbers or as texts holding one; anything that
    // is no number reads as 0.
    void numbersAsNumbersOrTexts_data() {
        // The values streamed into each row must follow the order and the types of these columns.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("sid");
        QTest::addColumn<float>("lat");
        QTest::addColumn<int>("seq");
        QTest::newRow("numbers") << QByteArray(R"({"StationId": 12, "Lat": 39.9, "Seq": 4})") << 12
                                 << 39.9f << 4;
        // Blanks around a number are ignored: " 4 " reads as 4.
        QTest::newRow("texts") << QByteArray(R"({"StationId": "12", "Lat": "39.9", "Seq": " 4 "})")
                               << 12 << 39.9f << 4;
        QTest::newRow("negative") << QByteArray(R"({"StationId": "-3", "Lat": "-33.8", "Seq": -1})")
                                  << -3 << -33.8f << -1;
        QTest::newRow("missing") << QByteArray("{}") << 0 << 0.0f << 0;
        QTest::newRow("null") << QByteArray(R"({"StationId": null, "Lat": null, "Seq": null})") << 0
                              << 0.0f << 0;
        QTest::newRow("garbage texts")
            << QByteArray(R"({"StationId": "abc", "Lat": "north", "Seq": ""})") << 0 << 0.0f << 0;
        // An object and a list read as 0, but the JSON value true counts as 1.
        QTest::newRow("objects and lists")
            << QByteArray(R"({"StationId": {}, "Lat": [1], "Seq": true})") << 0 << 0.0f << 1;
    }
    void numbersAsNumbersOrTexts() {
        // QFETCH finds a column by the variable's name, so the names here must match those given
        // to addColumn().
        QFETCH(QByteArray, json);
        QFETCH(int, sid);
        QFETCH(float, lat);
        QFETCH(int, seq);
        const MetroStation station = MetroSeviceMananger::metroStation(object(json));
        QCOMPARE(station.sid(), sid);
        QCOMPARE(station.lat(), lat);
        QCOMPARE(station.seq(), seq);
    }

    void circularFlagForms_data() {
        // A text is judged by its content, not by its presence: "1" and "true" are true while "0"
        // is false. A missing key means not circular.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("circular");
        QTest::newRow("true") << QByteArray(R"({"IsCircular": true})") << true;
        QTest::newRow("1") << QByteArray(R"({"IsCircular": 1})") << true;
        QTest::newRow("text 1") << QByteArray(R"({"IsCircular": "1"})") << true;
        QTest::newRow("text true") << QByteArray(R"({"IsCircular": "true"})") << true;
        QTest::newRow("false") << QByteArray(R"({"IsCircular": false})") << false;
        QTest::newRow("text 0") << QByteArray(R"({"IsCircular": "0"})") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void circularFlagForms() {
        QFETCH(QByteArray, json);
        QFETCH(bool, circular);
        QCOMPARE(MetroSeviceMananger::metroLine(object(json)).iscircular(), circular);
    }

    // Missing texts stay absent (they are written as NULL); numbers where a
    // text belongs become their decimal text.
    void textKeys() {
        const MetroCity city =
            MetroSeviceMananger::metroCity(object(R"({"CityId": 4, "AreaCode": 755})"));
        // isNull() and not isEmpty(), because an empty text would pass the latter without being
        // absent.
        QVERIFY(city.cityName().isNull());
        QCOMPARE(city.areaCode(), QStringLiteral("755"));
        QVERIFY(city.logoUrl().isNull());
    }

    void relationsFollowTheStations() {
        QList<MetroStation> stations;
        // The stations are sorted neither by sid nor by seq, so a result that was reordered, or
        // numbered by position, would differ from the input.
        for (const auto &[sid, seq] : {std::pair{5, 10}, std::pair{3, 2}, std::pair{9, 7}}) {
            MetroStation station;
            station.setSid(sid);
            station.setSeq(seq);
            // The four times of a station all differ, so swapped fields are noticed. Station 5
            // gets 05:5, 23:5, 06:5 and 22:5.
            station.setFirstTime(QStringLiteral("05:%1").arg(sid));
            station.setLastTime(QStringLiteral("23:%1").arg(sid));
            station.setTurnFirstTime(QStringLiteral("06:%1").arg(sid));
            station.setTurnLastTime(QStringLiteral("22:%1").arg(sid));
            stations.append(station);
        }
        // The stations do not know their line, so the id 42 comes from the caller and is put on
        // each relation.
        const QList<MetroLineStationRelation> relations =
            MetroSeviceMananger::metroLineStationRelationArray(stations, 42);
        QCOMPARE(relations.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(relations[i].lineId(), 42);
            QCOMPARE(relations[i].stationId(), stations[i].sid());
            QCOMPARE(relations[i].seq(), stations[i].seq()); // not the index
            QCOMPARE(relations[i].firstTime(), stations[i].firstTime());
            QCOMPARE(relations[i].lastTime(), stations[i].lastTime());
            QCOMPARE(relations[i].turnFirstTime(), stations[i].turnFirstTime());
            QCOMPARE(relations[i].turnLastTime(), stations[i].turnLastTime());
        }
        QVERIFY(MetroSeviceMananger::metroLineStationRelationArray({}, 42).isEmpty());
    }

    void cityDataAnswer() {
        const std::optional<MetroCity> city =
            MetroSeviceMananger::parserMetroCityData(WholeAnswer::cityData(kCityAnswer));
        QVERIFY(city.has_value());
        QCOMPARE(city->cityId(), 3);
        QCOMPARE(city->cityVersion(), 1);
        // value() throws if the lines are absent, so the test cannot go on to index a missing
        // list.
        const QList<MetroLine> lines = city->lineDataArray().value();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].lineId(), 301);
        QCOMPARE(lines[1].lineId(), 302);
        // The line objects carry no city id of their own; the parser copies it from the top of the
        // answer.
        for (const MetroLine &line : lines)
            QCOMPARE(line.cityId(), 3);
        // The shared station comes once per line that serves it.
        QCOMPARE(lines[0].stationDataArray()->at(1).sid(), 9002);
        QCOMPARE(lines[1].stationDataArray()->at(0).sid(), 9002);
        QCOMPARE(lines[1].stationDataArray()->at(0).seq(), 7);
        // A line with an empty station list.
        QVERIFY(lines[2].stationDataArray().has_value());
        QVERIFY(lines[2].stationDataArray()->isEmpty());
    }

    void cityDataAnswerWithoutLines() {
        const std::optional<MetroCity> city = MetroSeviceMananger::parserMetroCityData(
            WholeAnswer::cityData(R"({"Status": "200", "CityId": 8})"));
        // The status may be the text "200", and a city without lines is still a valid one to
        // install.
        QVERIFY(city.has_value());
        QCOMPARE(city->cityId(), 8);
        // Present but empty, in contrast to metroCity(), which leaves the list absent.
        QVERIFY(city->lineDataArray().has_value());
        QVERIFY(city->lineDataArray()->isEmpty());
    }

    // Only a status that is no error means "up to date"; anything else
    // without an update is refused.
    void answersWithoutUpdate_data() {
        // The second column separates the two meanings of a false return from
        // parserUpdateMetroData(): an unusable answer, or nothing new. Only the two 304 rows are
        // the latter.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no answer") << QVariant() << true;
        // Reaches the parser as an invalid QVariant, just like the row above.
        QTest::newRow("not JSON") << answer("<html>busy</html>") << true;
        // The list is refused as a whole, although the object inside it has a good status.
        QTest::newRow("array") << answer(R"([{"Status": 200}])") << true;
        // Without a status the version 9 counts for nothing, however new it is.
        QTest::newRow("no status") << answer(R"({"CityId": 1, "Version": 9})") << true;
        QTest::newRow("304") << answer(R"({"Status": 304, "CityId": 1, "Version": 9})") << false;
        QTest::newRow("304 as text") << answer(R"({"Status": "304"})") << false;
        QTest::newRow("404") << answer(R"({"Status": 404, "Message": "unknown city"})") << true;
        QTest::newRow("500 as text") << answer(R"({"Status": "500", "CityId": 1})") << true;
        QTest::newRow("status garbage") << answer(R"({"Status": "ok", "CityId": 1})") << true;
        // Zero is also what the number readers make of a value that is no number, so it must not
        // pass as a status.
        QTest::newRow("status 0") << answer(R"({"Status": 0})") << true;
    }
    void answersWithoutUpdate() {
        // The variable must bear the column's name and hides the helper function answer() inside
        // this test.
        QFETCH(QVariant, answer);
        QFETCH(bool, refused);
        // None of the rows yields a city to install, 304 included.
        QVERIFY(!MetroSeviceMananger::parserMetroCityData(answer).has_value());

        MetroSeviceMananger service;
        // Values from an imagined earlier answer. An answer that brings no update must leave them
        // as they are, which the last two checks confirm.
        service._metroCity.setCityId(77);
        service.deleteLineIdArray = QVariantList{1};
        QVERIFY(!service.parserUpdateMetroData(answer));
        QCOMPARE(service.answerRefused(), refused);
        QCOMPARE(service._metroCity.cityId(), 77);
        QCOMPARE(service.deleteLineIdArray->size(), 1);
    }

    // One key of a whole answer broken at a time: the answer is refused, so
    // nothing of it can reach the database. Keys the check does not know,
    // and numbers written as texts, pass.
    void brokenAnswersAreRefused_data() {
        QTest::addColumn<bool>("update");    // else a city data answer
        QTest::addColumn<QString>("path");   // keys and list indexes from the top
        QTest::addColumn<QVariant>("value"); // invalid QVariant: the key is removed
        QTest::addColumn<bool>("accepted");
        const QString station = QStringLiteral("MetrolUpdateLineList/0/MetroLineStationList/0/");
        const QString line = QStringLiteral("MetrolUpdateLineList/0/");
        QTest::newRow("stations as a text")
            << true << line + "MetroLineStationList" << QVariant("oops") << false;
        QTest::newRow("no stations")
            << true << line + "MetroLineStationList" << QVariant() << false;
        QTest::newRow("changed line without stations")
            << true << line + "MetroLineStationList" << QVariant(QVariantList()) << false;
        QTest::newRow("station not an object")
            << true << line + "MetroLineStationList/0" << QVariant(5) << false;
        // Where the single readers turn a text that is no number into 0, the check on whole
        // answers refuses the answer.
        QTest::newRow("station id with letters")
            << true << station + "StationId" << QVariant("12abc") << false;
        QTest::newRow("station id a fraction")
            << true << station + "StationId" << QVariant(12.5) << false;
        QTest::newRow("latitude a list")
            << true << station + "Lat" << QVariant(QVariantList{1}) << false;
        QTest::newRow("latitude a word") << true << station + "Lat" << QVariant("north") << false;
        // The largest float is about 3.4e38, so 1e39 has no finite float form.
        QTest::newRow("latitude beyond a float")
            << true << station + "Lat" << QVariant(1e39) << false;
        QTest::newRow("longitude beyond a float")
            << true << station + "Lng" << QVariant(-1e300) << false;
        // Floats near 90 are about 0.0000076 apart, so this value would round to exactly 90 as a
        // float. It is only caught if the range is checked on the double before narrowing.
        QTest::newRow("latitude past the pole")
            << true << station + "Lat" << QVariant(90.000001) << false;
        QTest::newRow("longitude past the date line")
            << true << station + "Lng" << QVariant(-180.5) << false;
        QTest::newRow("latitude as a huge text")
            << true << station + "Lat" << QVariant("1e39") << false;
        QTest::newRow("install: longitude out of range")
            << false << "MetroLineList/0/MetroLineStationList/0/Lng" << QVariant(360) << false;
        QTest::newRow("name a number") << true << station + "StationName" << QVariant(7) << false;
        // This QVariant is valid and holds a null, so the key stays in the map with a JSON null.
        // An invalid QVariant would remove the key instead.
        QTest::newRow("name null")
            << true << station + "StationName" << QVariant::fromValue(nullptr) << false;
        QTest::newRow("no first train") << true << station + "FirstTime" << QVariant() << false;
        QTest::newRow("line without version") << true << line + "Version" << QVariant() << false;
        // 2 to the power of 40 is 1099511627776, far beyond a 32-bit int, and must not be cut down
        // to some other id.
        QTest::newRow("line id too large")
            << true << line + "LineId" << QVariant(qint64(1) << 40) << false;
        QTest::newRow("circular flag a word")
            << true << line + "IsCircular" << QVariant("maybe") << false;
        QTest::newRow("city version a word") << true << "Version" << QVariant("new") << false;
        QTest::newRow("no city name") << true << "CityName" << QVariant() << false;
        QTest::newRow("no city id") << true << "CityId" << QVariant() << false;
        QTest::newRow("new lines an object")
            << true << "MetrolNewLineList" << QVariant(QVariantMap()) << false;
        // The list has to be there even when no line is removed; an empty list is the way to say
        // so.
        QTest::newRow("no removed lines")
            << true << "MetrolDeleteLineIdList" << QVariant() << false;
        QTest::newRow("removed line an object")
            << true << "MetrolDeleteLineIdList" << QVariant(QVariantList{QVariantMap()}) << false;
        QTest::newRow("install: lines as a text")
            << false << "MetroLineList" << QVariant("oops") << false;
        QTest::newRow("install: version a list")
            << false << "Version" << QVariant(QVariantList{1}) << false;
        QTest::newRow("install: line not an object")
            << false << "MetroLineList/0" << QVariant("line") << false;
        QTest::newRow("install: station without id")
            << false << "MetroLineList/0/MetroLineStationList/0/StationId" << QVariant() << false;

        QTest::newRow("numbers as texts") << true << station + "Lat" << QVariant(" 39.9 ") << true;
        // The limits themselves are allowed, both here for -90 and for 180 in the next row.
        QTest::newRow("pole") << true << station + "Lat" << QVariant(-90) << true;
        QTest::newRow("date line") << true << station + "Lng" << QVariant("180") << true;
        QTest::newRow("id as text") << true << station + "StationId" << QVariant("501") << true;
        QTest::newRow("flag as text") << true << line + "IsCircular" << QVariant("1") << true;
        QTest::newRow("removed ids as texts")
            << true << "MetrolDeleteLineIdList" << QVariant(QVariantList{"7"}) << true;
        QTest::newRow("unknown key") << true << "Weather" << QVariant("sunny") << true;
        // Nothing is broken here: the status merely changes from a number to a text, which shows
        // that the walk itself leaves an install answer intact.
        QTest::newRow("install: whole") << false << "Status" << QVariant("200") << true;
    }
    void brokenAnswersAreRefused() {
        QFETCH(bool, update);
        QFETCH(QString, path);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        const QByteArray json = update ? R"({"Status": 200, "CityId": 1, "Version": 4,
            "MetrolNewLineList": [],
            "MetrolUpdateLineList": [{"LineId": 112, "Version": 2, "MetroLineStationList": [
              {"StationId": 501, "Seq": 1}, {"StationId": 502, "Seq": 2}]}],
            "MetrolDeleteLineIdList": [7]})"
                                       : kCityAnswer;
        QVariant whole = update ? WholeAnswer::update(json) : WholeAnswer::cityData(json);
        // The unchanged answer must be accepted first. Otherwise a later refusal could come from
        // the base answer and would prove nothing about the changed key.
        MetroSeviceMananger probe;
        QVERIFY(update ? probe.parserUpdateMetroData(whole)
                       : MetroSeviceMananger::parserMetroCityData(whole).has_value());

        // Walks down the path and sets (or removes) the last key.
        const std::function<QVariant(QVariant, QStringList)> change = [&](QVariant node,
                                                                          QStringList keys) {
            // Each call takes one key off its own copy of the path and returns a rebuilt node, so
            // whole stays unchanged. For "MetroLineList/0" the first call picks the map entry, the
            // second replaces element 0, and the new list is put back under its key.
            const QString key = keys.takeFirst();
            if (node.typeId() == QMetaType::QVariantList) {
                QVariantList list = node.toList();
                const int i = key.toInt();
                // In a list the last key overwrites an element and never removes one. The index
                // must exist, since the list is not extended.
                list[i] = keys.isEmpty() ? value : change(list[i], keys);
                return QVariant(list);
            }
            // toMap() returns a copy, which is why the changed map has to be handed back to the
            // level above.
            QVariantMap map = node.toMap();
            if (!keys.isEmpty())
                map.insert(key, change(map.value(key), keys));
            else if (value.isValid())
                map.insert(key, value);
            else
                map.remove(key);
            return QVariant(map);
        };
        const QVariant broken = change(whole, path.split(QLatin1Char('/')));
        if (update) {
            MetroSeviceMananger service;
            QCOMPARE(service.parserUpdateMetroData(broken), accepted);
            // The rows here contain no "up to date" answer, so a false return must come with a
            // refusal.
            QCOMPARE(service.answerRefused(), !accepted);
            // The reader's own classification has to agree with what the service does with the
            // same answer.
            QCOMPARE(MetroAnswerReader::updateKind(broken) == MetroAnswerReader::UpdateKind::Update,
                     accepted);
        } else {
            QCOMPARE(MetroSeviceMananger::parserMetroCityData(broken).has_value(), accepted);
        }
    }

    void updateAnswer() {
        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(R"({
          "Status": 200, "CityId": "1", "CityName": "北京", "Version": 2,
          "MetrolNewLineList": [
            {"LineId": 103, "LineName": "3号线", "Version": 1, "MetroLineStationList": [
              {"StationId": 500, "Seq": 1}, {"StationId": 501, "Seq": 2}]}],
          "MetrolUpdateLineList": [
            {"LineId": 112, "LineName": "12号线", "Version": "2", "MetroLineStationList": [
              {"StationId": 501, "Seq": 9}]}],
          "MetrolDeleteLineIdList": [7, "8"],
          "MetroLineList": [{"LineId": 999}]
        })")));
        QCOMPARE(service._metroCity.cityId(), 1);
        QCOMPARE(service._metroCity.cityName(), QStringLiteral("北京"));
        QCOMPARE(service._metroCity.cityVersion(), 2);
        QCOMPARE(service.newMetroLineArray.size(), 1);
        QCOMPARE(service.newMetroLineArray[0].lineId(), 103);
        // As with an install, the city id is copied from the top of the answer to each line, here
        // from the text "1".
        QCOMPARE(service.newMetroLineArray[0].cityId(), 1);
        QCOMPARE(service.newMetroLineArray[0].stationDataArray()->size(), 2);
        QCOMPARE(service.updateMetroLineArray.size(), 1);
        QCOMPARE(service.updateMetroLineArray[0].lineId(), 112);
        QCOMPARE(service.updateMetroLineArray[0].lineVersion(), 2);
        QCOMPARE(service.updateMetroLineArray[0].cityId(), 1);
        QCOMPARE(service.updateMetroLineArray[0].stationDataArray()->at(0).seq(), 9);
        // The removed ids are kept as they came.
        QCOMPARE(service.deleteLineIdArray.value(), (QVariantList{7, QStringLiteral("8")}));
    }

    void updateAnswerWithoutChanges() {
        MetroSeviceMananger service;
        // Leftovers from an earlier use of the object. An accepted answer replaces them, while one
        // that brings no update leaves the old content in place.
        service.newMetroLineArray.append(MetroLine());
        service.deleteLineIdArray = QVariantList{5};
        // Status 200 with nothing in its lists still counts as an update and returns true; it is
        // not the same as a 304.
        QVERIFY(service.parserUpdateMetroData(WholeAnswer::update(R"({"Status": 200})")));
        QCOMPARE(service._metroCity.cityVersion(), 0);
        QVERIFY(service.newMetroLineArray.isEmpty());
        QVERIFY(service.updateMetroLineArray.isEmpty());
        // The list is set and empty, not unset, after an accepted answer.
        QVERIFY(service.deleteLineIdArray->isEmpty());
    }
};

// Runs without an application object, which is enough for plain parsing. A test that needs an
// event loop would require QTEST_GUILESS_MAIN instead.
QTEST_APPLESS_MAIN(TestMetroServiceReaders)
#include "tst_metroservice_readers.moc"
