// The journey planner on the generated database with every served city:
// checked against an independent search on a fixed sample of station pairs,
// on journeys checked by hand, and on bad input.

#include "JourneyOracle.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyPlanner.h"
#include "Classes/Journey/JourneyTime.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

struct City {
    QList<MetroLine> lines;
    std::shared_ptr<const JourneyNetwork> network;
};

int at(const char *clock) {
    return JourneyTime::parse(QString::fromLatin1(clock));
}

} // namespace

class TestJourneyPlanner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void timeTexts_data();
    void timeTexts();
    void rideTimeSources();
    void matchesOracle_data();
    void matchesOracle();
    void handChecked_data();
    void handChecked();
    void badInput();
    void citiesWithoutTimes();
    void jsonShape();

private:
    int sid(int cityId, const QString &name) const;
    QString describe(const Journey &j) const;

    QTemporaryDir m_dir;
    QHash<int, City> m_cities;
};

void TestJourneyPlanner::initTestCase() {
    const QString built =
        QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane/metro_db_all");
    QVERIFY2(QFile::exists(built), qPrintable(built));
    const QString path = m_dir.filePath("metro_db_all");
    QVERIFY(QFile::copy(built, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db=false"));
    MetroDBHelper db(path);
    QVERIFY(db.openConnection(QvSettings::applicationSecret()));
    // Every served city: those added later are checked as they come.
    const std::optional<QList<MetroCity>> cities = db.queryAllCity();
    QVERIFY(cities && cities->size() >= 4);
    for (const MetroCity &city : *cities) {
        const std::optional<QList<MetroLine>> lines = db.queryLineDataWithCity(city.cityId());
        QVERIFY(lines && !lines->isEmpty());
        m_cities.insert(city.cityId(), City{*lines, std::make_shared<JourneyNetwork>(*lines)});
    }
}

int TestJourneyPlanner::sid(int cityId, const QString &name) const {
    const JourneyNetwork &net = *m_cities.value(cityId).network;
    const QList<int> named = net.stationsNamed(name);
    return named.isEmpty() ? 0 : net.station(named.first()).sid;
}

QString TestJourneyPlanner::describe(const Journey &j) const {
    QStringList legs;
    for (const JourneyLeg &l : j.legs)
        legs << QStringLiteral("%1 %2→%3 (%4 stops, towards %5) %6-%7")
                    .arg(l.line, l.from, l.to)
                    .arg(l.stops)
                    .arg(l.towards, JourneyTime::format(l.depart), JourneyTime::format(l.arrive));
    return legs.join(QStringLiteral(" | "));
}

void TestJourneyPlanner::timeTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("morning") << "05:09" << (5 * 60 + 9) * 60 << "05:09";
    QTest::newRow("one-digit hour") << "5:09" << (5 * 60 + 9) * 60 << "05:09";
    QTest::newRow("after midnight belongs to the evening before")
        << "00:30" << (24 * 60 + 30) * 60 << "00:30";
    QTest::newRow("24:00 as timetables write it") << "24:00" << 24 * 3600 << "00:00";
    QTest::newRow("day starts at four") << "04:00" << 4 * 3600 << "04:00";
    QTest::newRow("just before four is the night before")
        << "03:59" << (27 * 60 + 59) * 60 << "03:59";
    QTest::newRow("empty") << "" << -1 << "";
    QTest::newRow("null") << QString() << -1 << "";
    QTest::newRow("minutes out of range") << "12:60" << -1 << "";
    QTest::newRow("hour out of range") << "25:00" << -1 << "";
    QTest::newRow("letters") << "ab:cd" << -1 << "";
    QTest::newRow("sign") << "+5:09" << -1 << "";
    QTest::newRow("no colon") << "0509" << -1 << "";
}

void TestJourneyPlanner::timeTexts() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    QCOMPARE(JourneyTime::parse(text), seconds);
    QCOMPARE(JourneyTime::format(seconds), shown);
}

// Where the ride times come from: the timed cities mostly from their
// timetables, the others from positions; Guangzhou's stations without a
// position fall back to the line's typical segment.
void TestJourneyPlanner::rideTimeSources() {
    for (int cityId : {1, 3}) {
        const JourneyNetwork::RideSources &s = m_cities[cityId].network->rideSources();
        QVERIFY2(s.timetable + s.reverse > s.total() * 9 / 10, qPrintable(QString::number(cityId)));
    }
    const JourneyNetwork::RideSources &gz = m_cities[2].network->rideSources();
    QCOMPARE(gz.timetable + gz.reverse, 0);
    QVERIFY(gz.fallback > 0);
    QVERIFY(gz.distance > gz.fallback);
    const JourneyNetwork::RideSources &sz = m_cities[4].network->rideSources();
    QCOMPARE(sz.timetable + sz.reverse + sz.fallback, 0);
}

void TestJourneyPlanner::matchesOracle_data() {
    QTest::addColumn<int>("cityId");
    QTest::addColumn<int>("departure");
    QList<int> ids = m_cities.keys();
    std::sort(ids.begin(), ids.end());
    for (int cityId : ids)
        for (const char *clock : {"08:00", "22:30"})
            QTest::addRow("city %d at %s", cityId, clock) << cityId << at(clock);
}

// A fixed sample of about three hundred pairs per city: the best arrival and
// the fewest changes agree with the oracle; every ride is a stretch of its
// line in the right direction; following the journey at its departure
// arrives when it says; at its latest departure it still works, a minute
// later it does not.
void TestJourneyPlanner::matchesOracle() {
    QFETCH(int, cityId);
    QFETCH(int, departure);
    const City &city = m_cities[cityId];
    JourneyPlanner planner(city.network);
    const JourneyOracle oracle(city.lines, *city.network);
    const JourneyNetwork &net = *city.network;

    QRandomGenerator random(quint32(cityId * 7919));
    int pairs = 0, lastTrainGone = 0, multiple = 0;
    for (int o = 0; o < 20; ++o) {
        const int origin = net.station(int(random.bounded(net.stationCount()))).sid;
        const JourneyOracle::Arrivals tonight =
            oracle.fromStation(origin, departure, JourneyCosts::kMaxRides);
        std::optional<JourneyOracle::Arrivals> morning;
        for (int d = 0; d < 15; ++d) {
            const int target = net.station(int(random.bounded(net.stationCount()))).sid;
            if (target == origin)
                continue;
            ++pairs;
            const JourneyPlan plan = planner.plan(origin, target, departure);
            const QByteArray where = QStringLiteral("%1 → %2")
                                         .arg(net.station(net.stationIndex(origin)).name,
                                              net.station(net.stationIndex(target)).name)
                                         .toUtf8();
            const JourneyOracle::Arrivals *expected = &tonight;
            int asked = departure;
            if (plan.status == JourneyPlan::Status::NextMorning) {
                QVERIFY2(tonight.earliest(target) == JourneyOracle::kNever, where);
                if (!morning)
                    morning = oracle.fromStation(origin, at("04:00"), JourneyCosts::kMaxRides);
                expected = &*morning;
                asked = at("04:00");
                ++lastTrainGone;
            } else if (plan.status != JourneyPlan::Status::Ok) {
                QCOMPARE(plan.status, JourneyPlan::Status::Unreachable);
                QVERIFY2(tonight.earliest(target) == JourneyOracle::kNever, where);
                continue;
            }
            QVERIFY2(plan.hasJourneys() && plan.journeys.size() <= 3, where);
            multiple += plan.journeys.size() > 1 ? 1 : 0;
            int bestArrival = INT_MAX, fewest = INT_MAX;
            for (const Journey &j : plan.journeys) {
                bestArrival = std::min(bestArrival, j.arrive);
                fewest = std::min(fewest, j.transfers());
                QCOMPARE(j.legs.first().fromId, origin);
                QCOMPARE(j.legs.last().toId, target);
                QString problem;
                const int arrival = oracle.follow(j, asked, &problem);
                QVERIFY2(problem.isEmpty(), qPrintable(problem + " in " + describe(j)));
                QVERIFY2(arrival == j.arrive, qPrintable(describe(j)));
                if (j.latestDeparture >= 0) {
                    QVERIFY2(j.latestDeparture >= asked, qPrintable(describe(j)));
                    QVERIFY2(oracle.follow(j, j.latestDeparture, &problem) != JourneyOracle::kNever,
                             qPrintable(describe(j)));
                    QVERIFY2(oracle.follow(j, j.latestDeparture + 60, &problem) ==
                                 JourneyOracle::kNever,
                             qPrintable(describe(j)));
                }
                for (const Journey &other : plan.journeys)
                    QVERIFY(&other == &j || !other.sameRoute(j));
            }
            QVERIFY2(bestArrival == expected->earliest(target),
                     where + " " + QByteArray::number(bestArrival) + " vs " +
                         QByteArray::number(expected->earliest(target)));
            QCOMPARE(fewest, expected->fewestRides(target) - 1);
        }
    }
    qInfo("%d pairs, %d after the last train, %d with a choice", pairs, lastTrainGone, multiple);
    QVERIFY(pairs > 0);
}

// Journeys checked by hand against the stored times: each ride's minutes are
// the difference of the first-train times along it (the ring's seam segment
// is estimated from the distance), boarding waits three minutes or for the
// last train, a change costs three.
void TestJourneyPlanner::handChecked_data() {
    QTest::addColumn<int>("cityId");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("at");
    QTest::addColumn<JourneyPlan::Status>("status");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("stops");
    QTest::addColumn<QStringList>("towards");
    QTest::addColumn<QString>("depart");
    QTest::addColumn<QString>("arrive");
    QTest::addColumn<QString>("latest");
    using S = JourneyPlan::Status;
    QTest::newRow("same line") << 1 << "复兴门"
                               << "国贸"
                               << "08:00" << S::Ok << QStringList{"1号线"} << QList<int>{8}
                               << QStringList{"环球度假区"} << "08:03"
                               << "08:22"
                               << "23:58";
    QTest::newRow("one change") << 1 << "天通苑北"
                                << "西单"
                                << "08:00" << S::Ok << QStringList{"5号线", "1号线"}
                                << QList<int>{16, 4} << QStringList{"宋家庄", "苹果园"} << "08:03"
                                << "08:55"
                                << "22:47";
    // Stored order 西直门, 车公庄 … 积水潭: the short way crosses the seam.
    QTest::newRow("ring the short way round") << 1 << "积水潭"
                                              << "车公庄"
                                              << "08:00" << S::Ok << QStringList{"2号线"}
                                              << QList<int>{2} << QStringList{"西直门"} << "08:03"
                                              << "08:09"
                                              << "22:54";
    QTest::newRow("needs the last train") << 1 << "黄村火车站"
                                          << "西单"
                                          << "22:50" << S::Ok << QStringList{"4号线"}
                                          << QList<int>{15} << QStringList{"安河桥北"} << "22:53"
                                          << "23:31"
                                          << "22:53";
    QTest::newRow("last train gone: first of the morning")
        << 1 << "黄村火车站"
        << "西单"
        << "22:54" << S::NextMorning << QStringList{"4号线"} << QList<int>{15}
        << QStringList{"安河桥北"} << "05:13"
        << "05:51"
        << "22:53";
    QTest::newRow("after midnight, still the evening's trains")
        << 1 << "东单"
        << "四惠东"
        << "00:05" << S::Ok << QStringList{"1号线"} << QList<int>{6} << QStringList{"环球度假区"}
        << "00:08"
        << "00:23"
        << "00:09";
    QTest::newRow("Guangzhou without times")
        << 2 << "体育西路"
        << "广州南站"
        << "08:00" << S::Ok << QStringList{"3号线", "7号线"} << QList<int>{8, 4}
        << QStringList{"海傍", "美的大道"} << "08:03"
        << "08:51"
        << "";
}

void TestJourneyPlanner::handChecked() {
    QFETCH(int, cityId);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, at);
    QFETCH(JourneyPlan::Status, status);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, stops);
    QFETCH(QStringList, towards);
    QFETCH(QString, depart);
    QFETCH(QString, arrive);
    QFETCH(QString, latest);
    JourneyPlanner planner(m_cities[cityId].network);
    const JourneyPlan plan =
        planner.plan(sid(cityId, from), sid(cityId, to), JourneyTime::parse(at));
    QCOMPARE(plan.status, status);
    QVERIFY(plan.hasJourneys());
    const Journey &j = plan.journeys.first();
    QVERIFY(j.best & Journey::Fastest);
    QStringList gotLines, gotTowards;
    QList<int> gotStops;
    for (const JourneyLeg &leg : j.legs) {
        gotLines << leg.line;
        gotTowards << leg.towards;
        gotStops << leg.stops;
    }
    QCOMPARE(gotLines, lines);
    QCOMPARE(gotStops, stops);
    QCOMPARE(gotTowards, towards);
    QCOMPARE(JourneyTime::format(j.depart), depart);
    QCOMPARE(JourneyTime::format(j.arrive), arrive);
    QCOMPARE(JourneyTime::formatFloor(j.latestDeparture), latest);
    QCOMPARE(j.estimated, latest.isEmpty());
    QCOMPARE(j.walkMinutes(), 3 * j.transfers());
}

// Bad input gets a clear status, never a crash.
void TestJourneyPlanner::badInput() {
    JourneyPlanner beijing(m_cities[1].network);
    const int xidan = sid(1, "西单");
    const int guomao = sid(1, "国贸");
    QVERIFY(xidan && guomao);
    QCOMPARE(beijing.plan(xidan, xidan, at("08:00")).status, JourneyPlan::Status::SameStation);
    QCOMPARE(beijing.plan(xidan, 999999999, at("08:00")).status,
             JourneyPlan::Status::UnknownStation);
    // A Shanghai station is not in Beijing's network.
    QCOMPARE(beijing.plan(sid(3, "人民广场"), xidan, at("08:00")).status,
             JourneyPlan::Status::UnknownStation);
    QCOMPARE(beijing.plan(xidan, guomao, JourneyTime::parse("8 o'clock")).status,
             JourneyPlan::Status::BadTime);
    QCOMPARE(beijing.plan(xidan, guomao, 0).status, JourneyPlan::Status::BadTime);
    QVERIFY(!JourneyPlan{}.message().isEmpty());

    JourneyPlanner empty(std::make_shared<JourneyNetwork>(QList<MetroLine>()));
    QCOMPARE(empty.plan(1, 2, at("08:00")).status, JourneyPlan::Status::NoLines);
    JourneyPlanner none(nullptr);
    QCOMPARE(none.plan(1, 2, at("08:00")).status, JourneyPlan::Status::NoLines);

    // Records as broken as they come: a line without stations, a one-station
    // line, a station without position or times, garbage times, a station
    // listed twice on one line, a ring of two.
    auto station = [](int id, const QString &name, float lat, float lng, const QString &first) {
        MetroStation s;
        s.setSid(id);
        s.setStationName(name);
        s.setLat(lat);
        s.setLng(lng);
        s.setFirstTime(first);
        s.setLastTime(QStringLiteral("soon"));
        return s;
    };
    MetroLine empty1, single, odd, ring2;
    empty1.setLineId(1);
    single.setLineId(2);
    single.setStationDataArray(QList<MetroStation>{station(10, "A", 39.9f, 116.3f, "")});
    odd.setLineId(3);
    odd.setStationDataArray(
        QList<MetroStation>{station(11, "B", 0, 0, "x"), station(12, "C", 39.91f, 116.31f, "25:99"),
                            station(11, "B", 0, 0, ""), station(13, "D", 39.92f, 0, "")});
    ring2.setLineId(4);
    ring2.setIscircular(true);
    ring2.setStationDataArray(
        QList<MetroStation>{station(13, "D", 0, 0, ""), station(14, "E", 0, 0, "")});
    auto broken = std::make_shared<JourneyNetwork>(QList<MetroLine>{empty1, single, odd, ring2});
    QVERIFY(!broken->hasTimes());
    JourneyPlanner planner(broken);
    QCOMPARE(planner.plan(10, 12, at("08:00")).status, JourneyPlan::Status::Unreachable);
    const JourneyPlan ok = planner.plan(11, 14, at("08:00"));
    QCOMPARE(ok.status, JourneyPlan::Status::Ok);
    QVERIFY(ok.estimated);
    QCOMPARE(ok.journeys.first().legs.size(), 2);
    QCOMPARE(ok.journeys.first().legs.first().stops, 2);
    QCOMPARE(ok.journeys.first().latestDeparture, -1);
    QCOMPARE(planner.plan(14, 11, at("23:59")).status, JourneyPlan::Status::Ok);
}

// A city without train times plans on ride times alone, with no last train.
void TestJourneyPlanner::citiesWithoutTimes() {
    for (int cityId : {2, 4}) {
        const City &city = m_cities[cityId];
        QVERIFY(!city.network->hasTimes());
        JourneyPlanner planner(city.network);
        const int a = city.network->station(0).sid;
        const int b = city.network->station(city.network->stationCount() - 1).sid;
        const JourneyPlan late = planner.plan(a, b, at("03:30"));
        QCOMPARE(late.status, JourneyPlan::Status::Ok);
        QVERIFY(late.estimated);
        const Journey &j = late.journeys.first();
        QVERIFY(j.estimated);
        QCOMPARE(j.latestDeparture, -1);
        QCOMPARE(j.depart, at("03:30") + JourneyCosts::kBoardingWait);
        QVERIFY(j.toJson(false).value("depart").isNull());
        QVERIFY(j.toJson(false).value("latest_departure").isNull());
    }
}

void TestJourneyPlanner::jsonShape() {
    JourneyPlanner planner(m_cities[1].network);
    const JourneyPlan plan = planner.plan(sid(1, "苹果园"), sid(1, "国贸"), at("08:00"));
    QCOMPARE(plan.status, JourneyPlan::Status::Ok);
    const QJsonObject j = plan.journeys.first().toJson(true);
    for (const char *key : {"total_minutes", "transfers", "walk_minutes", "depart", "arrive",
                            "latest_departure", "legs"})
        QVERIFY2(j.contains(QLatin1String(key)), key);
    const QJsonObject leg = j.value("legs").toArray().first().toObject();
    for (const char *key : {"line_id", "line", "from_id", "from", "to_id", "to", "towards", "stops",
                            "ride_minutes", "depart", "arrive"})
        QVERIFY2(leg.contains(QLatin1String(key)), key);
    QCOMPARE(j.value("depart").toString(), "08:03");
    QVERIFY(j.value("latest_departure").isString());
}

QTEST_GUILESS_MAIN(TestJourneyPlanner)
#include "tst_journeyplanner.moc"
