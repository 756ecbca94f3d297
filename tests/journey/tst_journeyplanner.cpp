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

// The stored line records beside the network built from them. Both are kept because the planner
// needs just the network, while the oracle rebuilds its own graph from the lines and takes its
// shared costs from the network.
struct City {
    QList<MetroLine> lines;
    std::shared_ptr<const JourneyNetwork> network;
};

// Clock text to seconds on the planner's scale, where the day runs on past midnight: at("08:00")
// is 28800 and at("00:30") is 88200, not 1800. Text that cannot be read gives -1.
int at(const char *clock) {
    return JourneyTime::parse(QString::fromLatin1(clock));
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in the order declared, calling a slot's
// _data partner before it to fill its table. The tests share m_cities, loaded once, and make their
// own planners and oracles from it, so none depends on what another has planned.
class TestJourneyPlanner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void timeTexts_data();
    void timeTexts();
    void chinaClock_data();
    void chinaClock();
    void rideTimeSources();
    void matchesOracle_data();
    void matchesOracle();
    void handChecked_data();
    void handChecked();
    void badInput();
    void citiesWithoutTimes();
    void walksAtTheEnds_data();
    void walksAtTheEnds();
    void noJourneyBeatenByAnother();
    void estimatedRideTimes();
    void lastTrainMessage();
    void arriveBy_data();
    void arriveBy();
    void jsonShape();

private:
    int sid(int cityId, const QString &name) const;
    QString describe(const Journey &j) const;

    // Holds the working copy of the database and removes it when the fixture is destroyed.
    QTemporaryDir m_dir;
    // City id to its data. Tests look up ids 1 to 4 with operator[], which would insert an entry
    // with a null network for an id that was not loaded, so those four cities have to be in the
    // database.
    QHash<int, City> m_cities;
};

// When a check in here fails, Qt Test runs none of the other tests, so they can take a filled
// m_cities for granted.
void TestJourneyPlanner::initTestCase() {
    const QString built =
        QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane/metro_db_all");
    QVERIFY2(QFile::exists(built), qPrintable(built));
    const QString path = m_dir.filePath("metro_db_all");
    // Opening the copy leaves the built database as it was, whatever the connection does to its
    // file.
    QVERIFY(QFile::copy(built, path));
    // QFile::copy carries over the source's permissions; a read-only built file would give a
    // read-only copy without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db=false"));
    MetroDBHelper db(path);
    QVERIFY(db.openConnection(QvSettings::applicationSecret()));
    // Every served city: those added later are checked as they come.
    const std::optional<QList<MetroCity>> cities = db.queryAllCity();
    // The optional is tested before it is read. Four is the least that works, as the tests below
    // name cities 1 to 4.
    QVERIFY(cities && cities->size() >= 4);
    for (const MetroCity &city : *cities) {
        const std::optional<QList<MetroLine>> lines = db.queryLineDataWithCity(city.cityId());
        QVERIFY(lines && !lines->isEmpty());
        // Network and oracle input come from the same query result, so a difference between
        // planner and oracle cannot come from different data.
        m_cities.insert(city.cityId(), City{*lines, std::make_shared<JourneyNetwork>(*lines)});
    }
}

// Looks a station up by name and gives its id, or 0 when the city has none of that name. Where
// several stations share a name the first one wins, which is why the walking tests use ids for
// 木樨地. The city must be loaded already.
int TestJourneyPlanner::sid(int cityId, const QString &name) const {
    const JourneyNetwork &net = *m_cities.value(cityId).network;
    // The reference outlives the temporary City that value() returns, since the entry in m_cities
    // still shares ownership of the network.
    const QList<int> named = net.stationsNamed(name);
    return named.isEmpty() ? 0 : net.station(named.first()).sid;
}

// Puts the rides of a journey on one line for failure messages, joined by " | ". A journey that is
// only a walk has no legs and gives an empty text.
QString TestJourneyPlanner::describe(const Journey &j) const {
    QStringList legs;
    for (const JourneyLeg &l : j.legs)
        legs << QStringLiteral("%1 %2→%3 (%4 stops, towards %5) %6-%7")
                    .arg(l.line, l.from, l.to)
                    .arg(l.stops)
                    .arg(l.towards, JourneyTime::format(l.depart), JourneyTime::format(l.arrive));
    return legs.join(QStringLiteral(" | "));
}

// The rule behind the numbers: a day runs from 04:00 to just before the next 04:00, and earlier
// clock times count on from the evening. So 03:59 is 27 h 59 min, or 100740 seconds, and sorts
// after 23:59 rather than before 04:00.
void TestJourneyPlanner::timeTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("morning") << "05:09" << (5 * 60 + 9) * 60 << "05:09";
    QTest::newRow("one-digit hour") << "5:09" << (5 * 60 + 9) * 60 << "05:09";
    QTest::newRow("after midnight belongs to the evening before")
        << "00:30" << (24 * 60 + 30) * 60 << "00:30";
    // Stays 86400 seconds but is shown as 00:00, so parsing and formatting do not give back the
    // same text here.
    QTest::newRow("24:00 as timetables write it") << "24:00" << 24 * 3600 << "00:00";
    QTest::newRow("day starts at four") << "04:00" << 4 * 3600 << "04:00";
    QTest::newRow("just before four is the night before")
        << "03:59" << (27 * 60 + 59) * 60 << "03:59";
    // From here on the rows are unreadable input: -1 seconds, which in turn is shown as an empty
    // text. The handChecked table relies on that for journeys without a latest departure.
    QTest::newRow("empty") << "" << -1 << "";
    QTest::newRow("null") << QString() << -1 << "";
    QTest::newRow("minutes out of range") << "12:60" << -1 << "";
    // Not accepted as another way to write one in the morning, although 25 hours is a valid count
    // of seconds on this scale.
    QTest::newRow("hour out of range") << "25:00" << -1 << "";
    QTest::newRow("letters") << "ab:cd" << -1 << "";
    QTest::newRow("sign") << "+5:09" << -1 << "";
    QTest::newRow("no colon") << "0509" << -1 << "";
}

void TestJourneyPlanner::timeTexts() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    // One row checks both directions. They are separate checks, not a round trip: "5:09" is read
    // as 18540 seconds and shown as "05:09".
    QCOMPARE(JourneyTime::parse(text), seconds);
    QCOMPARE(JourneyTime::format(seconds), shown);
}

// The planner's "now" and day are China's, whatever zone the instant was
// read in.
void TestJourneyPlanner::chinaClock_data() {
    // Each row gives an instant with its own offset, the clock in China (UTC+8) and the service
    // day. The first: 08:36 at +01:00 is 07:36 UTC, so 15:36 in China.
    QTest::addColumn<QString>("instant");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QDate>("day");
    QTest::newRow("Berlin morning, Beijing afternoon") << "2026-12-18T08:36:00+01:00"
                                                       << "15:36" << QDate(2026, 12, 18);
    // 16:30 UTC is 00:30 on 2 July in China, but before 04:00 the service day is still 1 July.
    QTest::newRow("Berlin summer evening, after midnight in Beijing")
        << "2026-07-01T18:30:00+02:00"
        << "00:30" << QDate(2026, 7, 1);
    QTest::newRow("New York evening, next morning in Beijing") << "2026-12-17T20:00:00-05:00"
                                                               << "09:00" << QDate(2026, 12, 18);
    // This row and the next are one minute apart. Both fall on 19 December in China, yet 03:59
    // belongs to the 18th and 04:00 opens the 19th.
    QTest::newRow("UTC just before four in Beijing") << "2026-12-18T19:59:00Z"
                                                     << "03:59" << QDate(2026, 12, 18);
    QTest::newRow("four in Beijing starts the next day") << "2026-12-18T20:00:00Z"
                                                         << "04:00" << QDate(2026, 12, 19);
}

void TestJourneyPlanner::chinaClock() {
    QFETCH(QString, instant);
    QFETCH(QString, clock);
    QFETCH(QDate, day);
    const QDateTime when = QDateTime::fromString(instant, Qt::ISODate);
    QVERIFY(when.isValid());
    QCOMPARE(JourneyTime::format(JourneyTime::fromInstant(when)), clock);
    // Compared as seconds too, because the planner works with the number: 00:30 has to come back
    // as 88200, as parse gives it, to count as late evening.
    QCOMPARE(JourneyTime::fromInstant(when), JourneyTime::parse(clock));
    QCOMPARE(JourneyTime::serviceDate(when), day);
}

// Where the ride times come from: the timed cities mostly from their
// timetables, the others from positions; Guangzhou's stations without a
// position fall back to the line's typical segment.
void TestJourneyPlanner::rideTimeSources() {
    for (int cityId : {1, 3}) {
        const JourneyNetwork::RideSources &s = m_cities[cityId].network->rideSources();
        // More than nine tenths of the segments, by integer division: with 405 segments the bound
        // is 364, so at least 365 must come from timetables, read along the ride or in reverse.
        QVERIFY2(s.timetable + s.reverse > s.total() * 9 / 10, qPrintable(QString::number(cityId)));
    }
    const JourneyNetwork::RideSources &gz = m_cities[2].network->rideSources();
    QCOMPARE(gz.timetable + gz.reverse, 0);
    QVERIFY(gz.fallback > 0);
    // The typical segment has to stay the exception: more segments are timed by distance than by
    // it.
    QVERIFY(gz.distance > gz.fallback);
    const JourneyNetwork::RideSources &sz = m_cities[4].network->rideSources();
    // The counts are added up so that one comparison rules out three sources; city 4 has a
    // position for each segment end and no timetable.
    QCOMPARE(sz.timetable + sz.reverse + sz.fallback, 0);
}

// The rows are built from m_cities, which works because Qt Test calls a _data slot after
// initTestCase.
void TestJourneyPlanner::matchesOracle_data() {
    QTest::addColumn<int>("cityId");
    QTest::addColumn<int>("departure");
    QList<int> ids = m_cities.keys();
    // QHash gives its keys in no fixed order; sorting keeps the rows in the same order from run to
    // run.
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

    // The seed depends on the city alone, so a failure can be repeated, and the 08:00 and 22:30
    // rows of a city test the same pairs.
    QRandomGenerator random(quint32(cityId * 7919));
    int pairs = 0, lastTrainGone = 0, multiple = 0, walks = 0;
    for (int o = 0; o < 20; ++o) {
        // Twenty origins with fifteen targets each make 300 pairs, less those where the target
        // drawn is the origin itself.
        const int origin = net.station(int(random.bounded(net.stationCount()))).sid;
        // One oracle search covers all stations, so it is run once per origin and serves its
        // fifteen targets.
        const JourneyOracle::Arrivals tonight =
            oracle.fromStation(origin, departure, JourneyCosts::kMaxRides);
        // The search from the start of the day is made when the first target needs it and then
        // kept for the rest of this origin.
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
            // `expected` is the search the plan is measured against and `asked` the time its
            // journeys are replayed from. They have to change together: a next-morning plan is
            // compared with a search from 04:00, not from tonight.
            const JourneyOracle::Arrivals *expected = &tonight;
            int asked = departure;
            if (plan.status == JourneyPlan::Status::NextMorning) {
                // The planner may turn to the morning only if no way is left tonight, whatever the
                // number of rides up to the maximum.
                QVERIFY2(tonight.earliest(target) == JourneyOracle::kNever, where);
                if (!morning)
                    morning = oracle.fromStation(origin, at("04:00"), JourneyCosts::kMaxRides);
                expected = &*morning;
                asked = at("04:00");
                ++lastTrainGone;
            } else if (plan.status == JourneyPlan::Status::LastTrainUnknown) {
                // Allowed just for a city without train times and from the cut-off hour on. There
                // is no journey to compare, so the pair ends here.
                QVERIFY(!net.hasTimes() && departure >= JourneyCosts::kUnknownLastTrain);
                continue;
            } else if (plan.status != JourneyPlan::Status::Ok) {
                // Whatever is neither of these nor Ok must be Unreachable, and the oracle has to
                // agree.
                QCOMPARE(plan.status, JourneyPlan::Status::Unreachable);
                QVERIFY2(tonight.earliest(target) == JourneyOracle::kNever, where);
                continue;
            }
            QVERIFY2(plan.hasJourneys() && plan.journeys.size() <= 3, where);
            multiple += plan.journeys.size() > 1 ? 1 : 0;
            walks +=
                std::count_if(plan.journeys.cbegin(), plan.journeys.cend(), [](const Journey &j) {
                    return !j.startWalk.isEmpty() || !j.endWalk.isEmpty();
                });
            // Arrivals are compared in whole minutes, as a rider sees them: the planner may prefer
            // fewer changes among journeys that arrive in the same minute, so its best can be some
            // seconds behind the oracle's.
            int bestArrival = INT_MAX, fewest = INT_MAX;
            for (const Journey &j : plan.journeys) {
                bestArrival = std::min(bestArrival, JourneyTime::minutes(j.arrive));
                // Legs are rides, so a journey that is only a walk counts 0, matching the oracle's
                // k = 0.
                fewest = std::min(fewest, int(j.legs.size()));
                QCOMPARE(j.originId(), origin);
                QCOMPARE(j.destinationId(), target);
                QString problem;
                // The replay is compared to the second, unlike the best arrival: here the same
                // rides are followed under the same rules, so nothing may differ. `problem` is
                // checked first, as an arrival means little if the rides do not exist on the line.
                const int arrival = oracle.follow(j, asked, &problem);
                QVERIFY2(problem.isEmpty(), qPrintable(problem + " in " + describe(j)));
                QVERIFY2(arrival == j.arrive, qPrintable(describe(j)));
                if (plan.status == JourneyPlan::Status::NextMorning) {
                    // Boarding as late as it can for the same arrival.
                    const int platform = j.depart - JourneyCosts::kBoardingWait;
                    QVERIFY2(oracle.follow(j, platform, &problem) == j.arrive,
                             qPrintable(describe(j)));
                    // One minute later must change the arrival, be it later or never. Otherwise
                    // the planner could have let the rider leave later.
                    QVERIFY2(oracle.follow(j, platform + 60, &problem) != j.arrive,
                             qPrintable(describe(j)));
                    QCOMPARE(j.latestDeparture, -1);
                }
                // At the latest departure (boarding then, so on the platform
                // the usual wait before) it still works, a minute later not.
                if (j.latestDeparture >= 0) {
                    QVERIFY2(j.latestDeparture >= j.depart, qPrintable(describe(j)));
                    const int platform = j.latestDeparture - JourneyCosts::kBoardingWait;
                    // With a latest departure of 22:53 the rider is on the platform at 22:50 and
                    // must still get there.
                    QVERIFY2(oracle.follow(j, platform, &problem) != JourneyOracle::kNever,
                             qPrintable(describe(j)));
                    // Counted from the departure, not from the platform time: the wait is cut
                    // short for a last train, so someone coming at 22:51 may still catch the one
                    // at 22:53. At 22:54 it has gone.
                    QVERIFY2(oracle.follow(j, j.latestDeparture + 60, &problem) ==
                                 JourneyOracle::kNever,
                             qPrintable(describe(j)));
                }
                for (const Journey &other : plan.journeys) {
                    // Comparing addresses leaves out the journey itself; two different entries may
                    // not be the same route.
                    QVERIFY(&other == &j || !other.sameRoute(j));
                    // None beaten or equalled on everything a rider sees.
                    const bool noWorse =
                        JourneyTime::minutes(other.arrive) <= JourneyTime::minutes(j.arrive) &&
                        other.transfers() <= j.transfers() && other.walkSeconds <= j.walkSeconds;
                    // A tie on arrival minute, changes and walking fails as well, so each journey
                    // offered has to be better than each other one in at least one of the three.
                    QVERIFY2(&other == &j || !noWorse, qPrintable(describe(j)));
                }
            }
            QVERIFY2(bestArrival == JourneyTime::minutes(expected->earliest(target)),
                     where + " " + QByteArray::number(bestArrival) + " vs " +
                         QByteArray::number(expected->earliest(target)));
            // The journey with the fewest rides has to be among those offered even when it is
            // slower than the best.
            QCOMPARE(fewest, expected->fewestRides(target));
        }
    }
    qInfo("%d pairs, %d after the last train, %d with a choice, %d journeys walk at an end", pairs,
          lastTrainGone, multiple, walks);
    // Catches a run that tested nothing, as with a network of one station, where each target drawn
    // would be the origin.
    QVERIFY(pairs > 0);
}

// Journeys checked by hand against the stored times: each ride's minutes are
// the difference of the first-train times along it (the ring's seam segment
// is estimated from the distance), boarding waits three minutes or for the
// last train, a change costs three.
void TestJourneyPlanner::handChecked_data() {
    // The expected values describe the first journey of the plan. They depend on the stored
    // timetables, so a change of data can call for new numbers here.
    QTest::addColumn<int>("cityId");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("at");
    QTest::addColumn<JourneyPlan::Status>("status");
    // `lines`, `stops` and `towards` run in parallel with one entry per ride: {5号线, 1号线} with {16,
    // 4} is sixteen stops, a change, then four.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("stops");
    // The terminus on an ordinary line. A ring has none; in the ring row below it is 西直门, the stop
    // right after boarding.
    QTest::addColumn<QStringList>("towards");
    QTest::addColumn<QString>("depart");
    QTest::addColumn<QString>("arrive");
    // Empty when the journey has no latest departure: the next-morning rows and the city without
    // times.
    QTest::addColumn<QString>("latest");
    using S = JourneyPlan::Status;
    // On the platform at 08:00, boarding three minutes later at 08:03, then 19 minutes of riding
    // to 08:22.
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
                                              << "22:57";
    // The very last minute: 22:50 plus the wait is 22:53, which is the latest departure too. The
    // next row asks four minutes later and gets the morning train; the ride takes 38 minutes in
    // both.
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
        << "";
    // The morning's first trains from a station without times of its own:
    // when the line's timed stations say its first train passes, not 04:03.
    QTest::newRow("next morning where the station has no times")
        << 3 << "呼兰路"
        << "人民广场"
        << "23:55" << S::NextMorning << QStringList{"1号线"} << QList<int>{11}
        << QStringList{"莘庄"} << "05:40"
        << "06:04"
        << "";
    // Not 9 stops out to 陕西南路 and 9 back on the other branch: change
    // where the branches meet, on the latest train for the same arrival.
    QTest::newRow("next morning, not out and back on a branch")
        << 3 << "紫藤路"
        << "虹桥1号航站楼"
        << "23:50" << S::NextMorning
        << QStringList{"10号线(航中路-基隆路)", "10号线(虹桥火车站-基隆路)"} << QList<int>{2, 2}
        << QStringList{"基隆路", "虹桥火车站"} << "06:02"
        << "06:18"
        << "";
    // 00:05 is read as 24:05, so it is compared with last trains of the same evening and gives Ok,
    // not NextMorning.
    QTest::newRow("after midnight, still the evening's trains")
        << 1 << "东单"
        << "四惠东"
        << "00:05" << S::Ok << QStringList{"1号线"} << QList<int>{6} << QStringList{"环球度假区"}
        << "00:08"
        << "00:23"
        << "00:09";
    // With no timetable to go by, boarding is just the asked time plus the wait, and there is no
    // latest departure.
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
    // This local hides the helper at(), which is why the call below uses JourneyTime::parse.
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
    // Has to come before first(), which must not be called on an empty list.
    QVERIFY(plan.hasJourneys());
    const Journey &j = plan.journeys.first();
    // `best` is a set of flags, and the first journey must carry Fastest, whatever else it is best
    // at.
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
    // True throughout city 2, which has no times, and for 呼兰路, whose own times are missing
    // although its city is timed.
    QCOMPARE(j.estimated, cityId == 2 || from == QStringLiteral("呼兰路"));
    // None of these journeys walks at an end, so the walking is the changes alone, three minutes
    // each.
    QCOMPARE(j.walkMinutes(), 3 * j.transfers());
}

// Bad input gets a clear status, never a crash.
void TestJourneyPlanner::badInput() {
    JourneyPlanner beijing(m_cities[1].network);
    const int xidan = sid(1, "西单");
    const int guomao = sid(1, "国贸");
    // sid() gives 0 for a name it does not find; without this check the cases below could pass or
    // fail for the wrong reason.
    QVERIFY(xidan && guomao);
    QCOMPARE(beijing.plan(xidan, xidan, at("08:00")).status, JourneyPlan::Status::SameStation);
    QCOMPARE(beijing.plan(xidan, 999999999, at("08:00")).status,
             JourneyPlan::Status::UnknownStation);
    // A Shanghai station is not in Beijing's network.
    QCOMPARE(beijing.plan(sid(3, "人民广场"), xidan, at("08:00")).status,
             JourneyPlan::Status::UnknownStation);
    // parse gives -1 here, and the planner has to turn that into a status of its own.
    QCOMPARE(beijing.plan(xidan, guomao, JourneyTime::parse("8 o'clock")).status,
             JourneyPlan::Status::BadTime);
    // 0 would be midnight on a plain clock, but the service day starts at 14400 seconds, so it is
    // no time at all.
    QCOMPARE(beijing.plan(xidan, guomao, 0).status, JourneyPlan::Status::BadTime);
    // A plan that was never filled in still has something to show.
    QVERIFY(!JourneyPlan{}.message().isEmpty());

    JourneyPlanner empty(std::make_shared<JourneyNetwork>(QList<MetroLine>()));
    // The ids exist nowhere, yet the answer is NoLines: an empty network is reported before an
    // unknown station.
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
        // Not a time, and neither are the first times passed in below ("", "x", "25:99"), so the
        // network built from these records has none.
        s.setLastTime(QStringLiteral("soon"));
        return s;
    };
    // `odd` lists B twice, as B, C, B, D, and shares D with `ring2`, which is the only link
    // between the two. `single` has neither a second stop nor a station in common with the others.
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
    // A is alone on its line and no other station has its name, so no ride or walk leads away from
    // it.
    QCOMPARE(planner.plan(10, 12, at("08:00")).status, JourneyPlan::Status::Unreachable);
    // From B along `odd` to D, then one ride on the ring to E: two legs.
    const JourneyPlan ok = planner.plan(11, 14, at("08:00"));
    QCOMPARE(ok.status, JourneyPlan::Status::Ok);
    QVERIFY(ok.estimated);
    QCOMPARE(ok.journeys.first().legs.size(), 2);
    // B to C to D; the second listing of B does not count as a stop.
    QCOMPARE(ok.journeys.first().legs.first().stops, 2);
    QCOMPARE(ok.journeys.first().latestDeparture, -1);
    // The same pair on both sides of the hour from which the last train is unknown: 21:59 is still
    // planned, 23:59 is not.
    QCOMPARE(planner.plan(14, 11, at("21:59")).status, JourneyPlan::Status::Ok);
    QCOMPARE(planner.plan(14, 11, at("23:59")).status, JourneyPlan::Status::LastTrainUnknown);
    // One minute after the day begins there is no time for the boarding wait, let alone the rides.
    QCOMPARE(planner.planArriveBy(11, 14, at("04:01")).status, JourneyPlan::Status::TooEarly);
    // 03:59 is the end of the service day, not its beginning, so this deadline lies in the hours
    // when trains may have stopped.
    QCOMPARE(planner.planArriveBy(11, 14, at("03:59")).status,
             JourneyPlan::Status::LastTrainUnknown);
    QCOMPARE(planner.planArriveBy(11, 14, at("12:00")).status, JourneyPlan::Status::Ok);
    QCOMPARE(beijing.planArriveBy(xidan, guomao, 0).status, JourneyPlan::Status::BadTime);
    QCOMPARE(beijing.planArriveBy(xidan, xidan, at("09:00")).status,
             JourneyPlan::Status::SameStation);
}

// A city without train times plans on ride times alone, with no last train;
// late at night it says the last train is not known instead.
void TestJourneyPlanner::citiesWithoutTimes() {
    for (int cityId : {2, 4}) {
        const City &city = m_cities[cityId];
        QVERIFY(!city.network->hasTimes());
        JourneyPlanner planner(city.network);
        // First and last station by index, so the test needs no names and works for both cities.
        const int a = city.network->station(0).sid;
        const int b = city.network->station(city.network->stationCount() - 1).sid;
        const JourneyPlan evening = planner.plan(a, b, at("21:30"));
        QCOMPARE(evening.status, JourneyPlan::Status::Ok);
        QVERIFY(evening.estimated);
        const Journey &j = evening.journeys.first();
        QVERIFY(j.estimated);
        QCOMPARE(j.latestDeparture, -1);
        // No first or last train can shift the boarding, so this holds exactly: 21:30 asked, 21:33
        // boarded.
        QCOMPARE(j.depart, at("21:30") + JourneyCosts::kBoardingWait);
        // With false the JSON leaves the clock time out although j.depart holds one; jsonShape
        // passes true and gets the text.
        QVERIFY(j.toJson(false).value("depart").isNull());
        QVERIFY(j.toJson(false).value("latest_departure").isNull());
        // The two times after midnight count on from the evening, so they lie past the cut-off as
        // well and do not start a new day.
        for (const char *late : {"22:30", "23:50", "00:30", "03:30"}) {
            const JourneyPlan unknown = planner.plan(a, b, at(late));
            QCOMPARE(unknown.status, JourneyPlan::Status::LastTrainUnknown);
            QVERIFY(!unknown.hasJourneys());
            QCOMPARE(unknown.message(), QStringLiteral("末班车时间未知"));
        }
    }
}

// Walks in the street between stations of one name start or end a journey
// (木樨地 of 1号线 and of 16号线 are 400 m apart), or are all of it.
void TestJourneyPlanner::walksAtTheEnds_data() {
    // `from` is a station id, or 0 for 红莲南路. `to` is a name or an id written as text. Ids are
    // needed because a name alone cannot tell the two 木樨地 apart.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("startWalk");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("endWalk");
    QTest::addColumn<QString>("times");
    // Not two stops out on 1号线 and back on 16号线.
    QTest::newRow("walk first") << 100009 << "红莲南路"
                                << "木樨地 → 木樨地" << QStringList{"16号线"} << ""
                                << "08:03–08:16";
    QTest::newRow("walk last") << 0 << "100009"
                               << "" << QStringList{"16号线"} << "木樨地 → 木樨地"
                               << "08:03–08:16";
    // A journey without rides: the walk is held as the end walk, and with no train to board there
    // is no wait, so it starts at 08:00 sharp and takes seven minutes.
    QTest::newRow("only the walk") << 100009 << "木樨地"
                                   << "" << QStringList{} << "木樨地 → 木樨地"
                                   << "08:00–08:07";
}

void TestJourneyPlanner::walksAtTheEnds() {
    QFETCH(int, from);
    QFETCH(QString, to);
    QFETCH(QString, startWalk);
    QFETCH(QStringList, lines);
    QFETCH(QString, endWalk);
    QFETCH(QString, times);
    const JourneyNetwork &net = *m_cities[1].network;
    // The station of that name which is not 100009, or 0 if there is no second one.
    const int sixteen = [&] {
        for (int i : net.stationsNamed(QStringLiteral("木樨地")))
            if (net.station(i).sid != 100009)
                return net.station(i).sid;
        return 0;
    }();
    int origin = from ? from : sid(1, "红莲南路");
    // Tried in this order: the shared name means the other 木樨地, digits are taken as an id, and
    // anything else is looked up by name. toInt() gives 0 for text that is no number, which leads
    // to the lookup.
    int target = to == QStringLiteral("木樨地") ? sixteen : to.toInt() ? to.toInt() : sid(1, to);
    JourneyPlanner planner(m_cities[1].network);
    const JourneyPlan plan = planner.plan(origin, target, at("08:00"));
    QCOMPARE(plan.status, JourneyPlan::Status::Ok);
    const Journey &j = plan.journeys.first();
    QVERIFY(j.best & Journey::Fastest);
    // Empty text for no walk, so that it compares equal to the "" in the table.
    auto walk = [](const JourneyWalk &w) {
        return w.isEmpty() ? QString() : w.from + QStringLiteral(" → ") + w.to;
    };
    QStringList gotLines;
    for (const JourneyLeg &leg : j.legs)
        gotLines << leg.line;
    QCOMPARE(walk(j.startWalk), startWalk);
    QCOMPARE(gotLines, lines);
    QCOMPARE(walk(j.endWalk), endWalk);
    QCOMPARE(JourneyTime::format(j.depart) + "–" + JourneyTime::format(j.arrive), times);
    QCOMPARE(j.originId(), origin);
    QCOMPARE(j.destinationId(), target);
    // Walking is the sum of both ends and 180 seconds for each change.
    QCOMPARE(j.walkSeconds, j.startWalk.seconds + j.endWalk.seconds + 180 * j.transfers());
    if (!j.startWalk.isEmpty()) {
        QCOMPARE(j.startWalkText(), QStringLiteral("从 木樨地 步行至 16号线 木樨地 · 约7分钟"));
        // Leaving later than the latest departure misses the last train.
        QVERIFY(j.latestDeparture > j.depart);
    }
    const QJsonObject json = j.toJson(true);
    // A missing walk is null in the JSON, not an object with empty fields.
    QCOMPARE(json.value("start_walk").isNull(), startWalk.isEmpty());
    QCOMPARE(json.value("end_walk").isNull(), endWalk.isEmpty());
}

// Of journeys that arrive the same minute, the one with fewer changes is the
// fastest, and one with more changes and no less walking is not offered.
void TestJourneyPlanner::noJourneyBeatenByAnother() {
    JourneyPlanner planner(m_cities[1].network);
    const JourneyPlan plan = planner.plan(100221, 100404, at("08:00"));
    QCOMPARE(plan.status, JourneyPlan::Status::Ok);
    // One journey is left, so it has to be the best in all three respects and carry exactly those
    // flags.
    QCOMPARE(plan.journeys.size(), 1);
    QCOMPARE(plan.journeys.first().transfers(), 2);
    QCOMPARE(plan.journeys.first().best,
             Journey::Fastest | Journey::FewestTransfers | Journey::LeastWalking);
}

// Ride times where the data have no times: no longer than the distance
// allows across stations without positions, and said to be estimates.
void TestJourneyPlanner::estimatedRideTimes() {
    JourneyPlanner guangzhou(m_cities[2].network);
    const JourneyPlan plan14 = guangzhou.plan(sid(2, "乐嘉路"), sid(2, "嘉禾望岗"), at("08:00"));
    QCOMPARE(plan14.status, JourneyPlan::Status::Ok);
    const Journey &direct = plan14.journeys.first();
    QCOMPARE(direct.legs.size(), 1);
    QCOMPARE(direct.legs.first().stops, 7);
    // At most three minutes per segment: seven stops may take up to 21 minutes.
    QVERIFY2(direct.legs.first().rideMinutes() <= 7 * 3,
             qPrintable(QString::number(direct.legs.first().rideMinutes())));

    JourneyPlanner shanghai(m_cities[3].network);
    const JourneyPlan maglev =
        shanghai.plan(sid(3, "龙阳路"), sid(3, "浦东1号2号航站楼"), at("08:00"));
    QCOMPARE(maglev.status, JourneyPlan::Status::Ok);
    // City 3 has timetables, but not for this line: the estimate is marked on the single ride, and
    // the plan passes it on as a note.
    QVERIFY(maglev.journeys.first().legs.first().rideEstimated);
    QCOMPARE(maglev.estimateNote(), QStringLiteral("部分区间缺少列车时刻，运行时间为估算"));
    // A ride on timed stretches only says nothing.
    JourneyPlanner beijing(m_cities[1].network);
    // The counterpart: a fully timed ride leaves the note empty.
    QCOMPARE(beijing.plan(sid(1, "复兴门"), sid(1, "国贸"), at("08:00")).estimateNote(), QString());
}

// After the last train: the next morning's journeys, and when the last one
// that would have made it left.
void TestJourneyPlanner::lastTrainMessage() {
    JourneyPlanner beijing(m_cities[1].network);
    const JourneyPlan plan = beijing.plan(sid(1, "国贸"), sid(1, "复兴门"), at("23:45"));
    QCOMPARE(plan.status, JourneyPlan::Status::NextMorning);
    // The time named is when the last train that would have done left, 23:37, not the 23:45 asked
    // for.
    QCOMPARE(plan.message(), QStringLiteral("末班车已过（23:37）"));
    QCOMPARE(plan.journeys.first().latestDeparture, -1);
    // Just in time for it.
    const JourneyPlan last = beijing.plan(sid(1, "国贸"), sid(1, "复兴门"), at("23:34"));
    // 23:34 plus the three minutes of waiting is exactly 23:37.
    QCOMPARE(last.status, JourneyPlan::Status::Ok);
    QCOMPARE(JourneyTime::format(last.journeys.first().depart), QStringLiteral("23:37"));
}

// Arriving by a time: per number of changes the latest departure that makes
// it, checked against the independent search: leaving a minute later with
// no more rides arrives too late.
void TestJourneyPlanner::arriveBy_data() {
    QTest::addColumn<int>("cityId");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("by");
    // First journey's departure and arrival; empty where the row leaves them to the general
    // checks.
    QTest::addColumn<QString>("times");
    // 52 minutes, as in the 08:03–08:55 journey of handChecked, here moved to end at the deadline.
    QTest::newRow("one change") << 1 << "天通苑北"
                                << "西单"
                                << "09:00"
                                << "08:08–09:00";
    QTest::newRow("choices") << 3 << "人民广场"
                             << "虹桥火车站"
                             << "09:00"
                             << "";
    QTest::newRow("before the first trains") << 1 << "天通苑北"
                                             << "西单"
                                             << "05:30"
                                             << "";
    // 01:30 is read as 25:30, so the evening's last train at 23:37 still counts and is the latest
    // way there.
    QTest::newRow("by the last train") << 1 << "国贸"
                                       << "复兴门"
                                       << "01:30"
                                       << "23:37–23:57";
    QTest::newRow("without times") << 2 << "体育西路"
                                   << "广州南站"
                                   << "09:00"
                                   << "";
}

void TestJourneyPlanner::arriveBy() {
    QFETCH(int, cityId);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, by);
    QFETCH(QString, times);
    const City &city = m_cities[cityId];
    JourneyPlanner planner(city.network);
    const JourneyOracle oracle(city.lines, *city.network);
    const int origin = sid(cityId, from), target = sid(cityId, to);
    const int deadline = at(qPrintable(by));
    const JourneyPlan plan = planner.planArriveBy(origin, target, deadline);
    // This row is known by its text alone: changing the time in the table means changing it here.
    if (by == QStringLiteral("05:30")) {
        QCOMPARE(plan.status, JourneyPlan::Status::TooEarly);
        QVERIFY(!plan.hasJourneys());
        return;
    }
    QCOMPARE(plan.status, JourneyPlan::Status::Ok);
    QVERIFY(plan.arriveBy && plan.hasJourneys() && plan.journeys.size() <= 3);
    const Journey &first = plan.journeys.first();
    // The order differs from plan(): here the journey that leaves last comes first.
    QVERIFY(first.best & Journey::LeavesLatest);
    if (!times.isEmpty())
        QCOMPARE(JourneyTime::format(first.depart) + "–" + JourneyTime::format(first.arrive),
                 times);
    for (const Journey &j : plan.journeys) {
        QVERIFY2(j.arrive <= deadline, qPrintable(describe(j)));
        // The departure is itself the latest that makes the deadline, so no separate one is given.
        QCOMPARE(j.latestDeparture, -1);
        // Compared in whole minutes; a few seconds' difference within a minute does not count
        // against the order.
        QVERIFY(first.depart / 60 >= j.depart / 60);
        QString problem;
        const int platform = j.depart - JourneyCosts::kBoardingWait;
        QCOMPARE(oracle.follow(j, platform, &problem), j.arrive);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A minute later no way with as many rides makes it (on the
        // platform of a last train a minute after it left, that is).
        auto makesIt = [&](int onPlatform) {
            // The search is limited to as many rides as the journey has, and back() is the entry
            // for that number. More rides might allow a later start, but that would be another
            // choice for the rider.
            const int t = oracle.fromStation(origin, onPlatform, int(j.legs.size()))
                              .byRides.back()
                              .value(target, JourneyOracle::kNever);
            return t != JourneyOracle::kNever && t <= deadline;
        };
        // One failing start is enough. Usually a minute later on the platform is too late. For a
        // last train at 23:37 the platform time is 23:34, and 23:35 still catches it, so 23:38 is
        // tried as well.
        QVERIFY2(!makesIt(platform + 60) || !makesIt(j.depart + 60), qPrintable(describe(j)));
    }
}

// Guards the key names that readers of the JSON depend on.
void TestJourneyPlanner::jsonShape() {
    JourneyPlanner planner(m_cities[1].network);
    const JourneyPlan plan = planner.plan(sid(1, "苹果园"), sid(1, "国贸"), at("08:00"));
    QCOMPARE(plan.status, JourneyPlan::Status::Ok);
    const QJsonObject j = plan.journeys.first().toJson(true);
    for (const char *key : {"total_minutes", "transfers", "walk_minutes", "depart", "arrive",
                            "latest_departure", "start_walk", "legs", "end_walk"})
        QVERIFY2(j.contains(QLatin1String(key)), key);
    const QJsonObject leg = j.value("legs").toArray().first().toObject();
    for (const char *key : {"line_id", "line", "from_id", "from", "to_id", "to", "towards", "stops",
                            "ride_minutes", "depart", "arrive"})
        QVERIFY2(leg.contains(QLatin1String(key)), key);
    QCOMPARE(j.value("depart").toString(), "08:03");
    // A timed city, so the latest departure is a text here; citiesWithoutTimes covers the null.
    QVERIFY(j.value("latest_departure").isString());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to follow
// the class, which is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestJourneyPlanner)
#include "tst_journeyplanner.moc"
