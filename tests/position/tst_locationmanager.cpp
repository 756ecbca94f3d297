/*
 * Checks how LocationManager filters, forwards and replays position fixes, and how Coordinate
 * measures distance. Most tests push fixes in by hand with feedLocation; others point the manager
 * at a recorded log. Either way updates are started first, and a recording delegate collects what
 * comes out. The replay log source and the system source switch are static and shared by all
 * managers, so init sets both again before each test function and data row. A test that wants a
 * log must therefore choose it after init and before startUpdatingLocation.
 */
#include "platform/ui/LocationManager.h"

#include <QGeoCoordinate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using platform::Coordinate;
using platform::Location;
using platform::LocationError;
using platform::LocationManager;

// Makes Coordinate usable as a test data column; the from and to columns of the distance test need
// it.
Q_DECLARE_METATYPE(platform::Coordinate)

namespace {

// One callback appends to fixes and previous together, so the same index in both lists belongs to
// the same call. The locations are copied and stay valid after the callback returns.
struct Recorder : platform::LocationManagerDelegate {
    QList<Location> fixes;
    QList<Location> previous;
    QList<LocationError> errors;
    void locationManager(LocationManager *, const Location &newLocation,
                         const Location &oldLocation) override {
        fixes.append(newLocation);
        previous.append(oldLocation);
    }
    void locationManager(LocationManager *, LocationError error) override { errors.append(error); }
};

// Stamped with the current UTC time. Tests pass a negative or NaN accuracy to stand for an unknown
// one.
Location fix(double lat, double lng, double accuracy = 5.0) {
    Location l;
    l.coordinate = {lat, lng};
    l.horizontalAccuracy = accuracy;
    l.timestamp = QDateTime::currentDateTimeUtc();
    return l;
}

// One metre of latitude in degrees, near enough for filter thresholds.
constexpr double kMetre = 1.0 / 111195.0;
// NaN is unequal even to itself, so results are checked with std::isnan rather than compared with
// this constant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the path from the QV_SOURCE_DIR environment variable, which must point at the source
// tree. An empty name gives the data folder itself, which the "a folder" row relies on.
QString fixture(const char *name) {
    return QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR")) +
           QStringLiteral("/tests/position/data/") + QLatin1String(name);
}

} // namespace

// The log the managers replay from now on ("" for none).
static void useReplayLog(const QString &path) {
    // The path is captured by value because the manager asks for it later, when the caller's
    // string may be gone.
    LocationManager::setReplayLogSource([path] { return path; });
}
class TestLocationManager : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Keeps the machine's own positioning from mixing real fixes with the fed ones, and drops
        // a log chosen by an earlier test.
        LocationManager::setSystemSourceAllowed(false);
        useReplayLog(QStringLiteral(""));
    }

    void filters_data();
    void filters();
    void fixesOnlyWhileUpdating();
    void noSourceIsQuiet();
    void replaysNmeaLog();
    void shippedTrackStartsAtXidan();
    void unusableReplayLogFails_data();
    void unusableReplayLogFails();
    void deletingManagerInsideCallbackIsSafe();
    void distanceIsTheGeodesicOfQtPositioning_data();
    void distanceIsTheGeodesicOfQtPositioning();
};

// In the 10 m row the fix at 6 m is dropped and the one at 12 m passes. The fix at 15 m is then
// just 3 m from the last one passed and is dropped, while 25 m is 13 m away and passes, which
// gives indexes 0, 2 and 4.
void TestLocationManager::filters_data() {
    QTest::addColumn<double>("accuracy");
    QTest::addColumn<double>("distance");
    QTest::addColumn<QList<Location>>("fed");
    QTest::addColumn<QList<int>>("passed"); // indexes into fed

    const double lat = 39.9057, lng = 116.3682;
    const double any = LocationManager::kAccuracyBest;
    const double none = LocationManager::kDistanceFilterNone;

    // The first two fixes are identical and both pass: without a distance filter a repeated
    // position is still news.
    QTest::newRow("best, no filter: everything usable")
        << any << none << QList<Location>{fix(lat, lng), fix(lat, lng), fix(lat + kMetre, lng)}
        << QList<int>{0, 1, 2};
    // Distance is measured from the last fix passed on, not the last one fed.
    QTest::newRow("distance filter 10 m")
        << any << 10.0
        << QList<Location>{fix(lat, lng), fix(lat + 6 * kMetre, lng), fix(lat + 12 * kMetre, lng),
                           fix(lat + 15 * kMetre, lng), fix(lat + 25 * kMetre, lng)}
        << QList<int>{0, 2, 4};
    QTest::newRow("distance filter 1 m, as the position service sets it")
        << any << 1.0
        << QList<Location>{fix(lat, lng), fix(lat + 0.5 * kMetre, lng), fix(lat + 2 * kMetre, lng)}
        << QList<int>{0, 2};
    // The limit is inclusive: 250 m is dropped, exactly 100 m is kept. A negative or NaN accuracy
    // means unknown and must not be taken for a bad one.
    QTest::newRow("desired 100 m drops worse fixes, keeps unknown accuracy")
        << 100.0 << none
        << QList<Location>{fix(lat, lng, 250.0), fix(lat, lng, 100.0), fix(lat, lng, -1.0),
                           fix(lat, lng, kNaN)}
        << QList<int>{1, 2, 3};
    QTest::newRow("best accepts coarse fixes")
        << any << none << QList<Location>{fix(lat, lng, 3000.0)} << QList<int>{0};
    // 0,0 lies within range but counts as no position. The others fail on NaN, a latitude beyond
    // 90 or a longitude beyond 180, so the last fix alone gets through.
    QTest::newRow("unusable coordinates are dropped")
        << any << none << QList<Location>{fix(0.0, 0.0),  fix(kNaN, lng),  fix(lat, kNaN),
                                          fix(91.0, lng), fix(lat, 181.0), fix(lat, lng)}
        << QList<int>{5};
    // A dropped fix must not become the reference of the distance filter.
    QTest::newRow("a 0,0 fix does not reset the distance filter")
        << any << 10.0 << QList<Location>{fix(lat, lng), fix(0.0, 0.0), fix(lat + 3 * kMetre, lng)}
        << QList<int>{0};
}

void TestLocationManager::filters() {
    QFETCH(double, accuracy);
    QFETCH(double, distance);
    QFETCH(QList<Location>, fed);
    QFETCH(QList<int>, passed);

    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setDesiredAccuracy(accuracy);
    manager.setDistanceFilter(distance);
    // The signal and the delegate are two ways out for the same fix, so both counts must match.
    QSignalSpy signalled(&manager, &LocationManager::locationUpdated);
    manager.startUpdatingLocation();
    for (const Location &l : fed)
        manager.feedLocation(l);

    // Sizes come first: QCOMPARE leaves the function on a mismatch, so the loop below cannot index
    // past the end of the recorded lists.
    QCOMPARE(recorder.fixes.size(), passed.size());
    QCOMPARE(signalled.size(), passed.size());
    for (int i = 0; i < passed.size(); ++i) {
        QCOMPARE(recorder.fixes[i].coordinate, fed[passed[i]].coordinate);
        // The old location is the previous fix passed on (none before the first).
        if (i == 0)
            QCOMPARE(recorder.previous[i].coordinate, Coordinate{});
        else
            QCOMPARE(recorder.previous[i].coordinate, fed[passed[i - 1]].coordinate);
        QVERIFY(recorder.fixes[i].timestamp.isValid());
        // A fix fed with NaN accuracy must reach the delegate with a real number, so that
        // receivers can compare it.
        QVERIFY(!std::isnan(recorder.fixes[i].horizontalAccuracy));
    }
    // lastKnownLocation is shared by all managers, so it says something about this row only if the
    // row passed a fix.
    if (!passed.isEmpty()) {
        QVERIFY(manager.location());
        QCOMPARE(manager.location()->coordinate, fed[passed.last()].coordinate);
        QCOMPARE(LocationManager::lastKnownLocation()->coordinate, fed[passed.last()].coordinate);
    }
    QVERIFY(recorder.errors.isEmpty());
}

void TestLocationManager::fixesOnlyWhileUpdating() {
    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    // Before the start both fixes and errors are discarded.
    manager.feedLocation(fix(39.9, 116.3));
    manager.feedError(LocationError::LocationUnknown);
    QVERIFY(recorder.fixes.isEmpty());
    QVERIFY(recorder.errors.isEmpty());

    manager.startUpdatingLocation();
    QVERIFY(manager.isUpdatingLocation());
    manager.feedLocation(fix(39.9, 116.3));
    manager.feedError(LocationError::LocationUnknown);
    QCOMPARE(recorder.fixes.size(), 1);
    QCOMPARE(recorder.errors, QList<LocationError>{LocationError::LocationUnknown});

    manager.stopUpdatingLocation();
    manager.feedLocation(fix(39.91, 116.31));
    QCOMPARE(recorder.fixes.size(), 1);
    // An error does not stop updates (the source may recover).
    manager.startUpdatingLocation();
    // The total of 2 also shows that the fix fed while stopped was not kept and delivered on
    // restart.
    manager.feedLocation(fix(39.92, 116.32));
    QCOMPARE(recorder.fixes.size(), 2);
}

void TestLocationManager::noSourceIsQuiet() {
    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    QVERIFY(!manager.hasSource());
    QVERIFY(manager.sourceName().isEmpty());
    // Gives an error queued by the start a chance to arrive before the lists are checked for being
    // empty.
    QCoreApplication::processEvents();
    QVERIFY(recorder.fixes.isEmpty());
    QVERIFY(recorder.errors.isEmpty());
    QVERIFY(!manager.location());
    manager.stopUpdatingLocation();
    // Nothing is compared after this; a second start without a source just has to get through.
    manager.startUpdatingLocation();
}

void TestLocationManager::replaysNmeaLog() {
    useReplayLog(fixture("walk.nmea"));
    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    QVERIFY(manager.hasSource());
    QCOMPARE(manager.sourceName(), QStringLiteral("nmea"));
    // Three fixes one second apart in the log.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.fixes.size(), 3, 10000);
    QVERIFY(recorder.errors.isEmpty());
    const double expectedLat[] = {39.9060, 39.9061, 39.9062};
    for (int i = 0; i < 3; ++i) {
        // 1e-6 degrees is about 0.11 m of latitude, which leaves room for the rounding of the
        // log's decimal minutes.
        QVERIFY(std::abs(recorder.fixes[i].coordinate.latitude - expectedLat[i]) < 1e-6);
        QVERIFY(std::abs(recorder.fixes[i].coordinate.longitude - 116.3690) < 1e-6);
        QVERIFY(recorder.fixes[i].horizontalAccuracy > 0);
        // Times come from the log, not from the moment of replay: fix i carries 08:00:00 plus i
        // seconds.
        QCOMPARE(recorder.fixes[i].timestamp.time(), QTime(8, 0, i));
    }
}

void TestLocationManager::shippedTrackStartsAtXidan() {
    useReplayLog(QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR")) +
                 QStringLiteral("/config/nmea/xidan.nmea"));
    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    // Waits for the first fix alone, so the length of the track does not matter.
    QTRY_VERIFY(!recorder.fixes.isEmpty());
    const Coordinate xidan{39.905739, 116.368204};
    QVERIFY2(recorder.fixes.first().coordinate.distanceTo(xidan) < 300.0, "track starts far away");
}

// A path that cannot be read as a file, missing or a folder, gives Denied. A file that opens but
// yields no fix gives SourceFailed.
void TestLocationManager::unusableReplayLogFails_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<LocationError>("error");
    QTest::newRow("missing") << fixture("no-such-log.nmea") << LocationError::Denied;
    QTest::newRow("binary garbage") << fixture("garbage.nmea") << LocationError::SourceFailed;
    QTest::newRow("valid sentences, no fix")
        << fixture("nofix.nmea") << LocationError::SourceFailed;
    QTest::newRow("a folder") << fixture("") << LocationError::Denied;
}

void TestLocationManager::unusableReplayLogFails() {
    QFETCH(QString, path);
    QFETCH(LocationError, error);
    useReplayLog(path);
    LocationManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    QTRY_COMPARE(recorder.errors.size(), 1);
    QCOMPARE(recorder.errors.first(), error);
    QVERIFY(!manager.hasSource());
    // Lets a second error or a late fix show up, since a failure must be reported once per start.
    QCoreApplication::processEvents();
    QVERIFY(recorder.fixes.isEmpty());
    QCOMPARE(recorder.errors.size(), 1);
    // Starting again reports it again; fed fixes still work.
    manager.stopUpdatingLocation();
    manager.startUpdatingLocation();
    // The recorder keeps its lists across the restart, so the second report brings the total to 2.
    QTRY_COMPARE(recorder.errors.size(), 2);
    manager.feedLocation(fix(39.9, 116.3));
    QCOMPARE(recorder.fixes.size(), 1);
}

// The manager is on the heap because the delegate deletes it from within feedLocation. After
// calling the delegate, feedLocation must not touch its own members.
void TestLocationManager::deletingManagerInsideCallbackIsSafe() {
    auto *manager = new LocationManager;
    struct Deleter : platform::LocationManagerDelegate {
        void locationManager(LocationManager *m, const Location &, const Location &) override {
            delete m;
        }
    } deleter;
    manager->setDelegate(&deleter);
    // QPointer turns null when the object is destroyed, so the deletion can be checked without
    // touching the dead pointer.
    QPointer<LocationManager> watch(manager);
    manager->startUpdatingLocation();
    manager->feedLocation(fix(39.9, 116.3));
    QVERIFY(watch.isNull());
}

void TestLocationManager::distanceIsTheGeodesicOfQtPositioning_data() {
    QTest::addColumn<Coordinate>("from");
    QTest::addColumn<Coordinate>("to");
    QTest::newRow("same point") << Coordinate{39.9075, 116.3972} << Coordinate{39.9075, 116.3972};
    QTest::newRow("next station") << Coordinate{39.9075, 116.3972} << Coordinate{39.9087, 116.4101};
    QTest::newRow("across a city")
        << Coordinate{31.1443, 121.8083} << Coordinate{31.2304, 121.4737};
    QTest::newRow("one metre") << Coordinate{22.5431, 114.0579}
                               << Coordinate{22.5431 + kMetre, 114.0579};
    // The longitudes are 0.3 degrees apart across the 180 degree line; a plain difference would
    // give 359.7.
    QTest::newRow("antimeridian") << Coordinate{-16.5, 179.9} << Coordinate{-16.4, -179.8};
    QTest::newRow("poles") << Coordinate{90.0, 0.0} << Coordinate{-90.0, 0.0};
    QTest::newRow("antipodes") << Coordinate{0.0, 0.0} << Coordinate{0.0, 180.0};
}

// The distance is computed here, without the positioning library, and stays
// the very number that library gives (the nearest stations and their
// distances on screen depend on it).
void TestLocationManager::distanceIsTheGeodesicOfQtPositioning() {
    QFETCH(Coordinate, from);
    QFETCH(Coordinate, to);
    const double ours = from.distanceTo(to);
    const double qt = QGeoCoordinate(from.latitude, from.longitude)
                          .distanceTo(QGeoCoordinate(to.latitude, to.longitude));
    // Compared with == on purpose: QCOMPARE treats nearly equal doubles as equal. The message
    // prints 17 significant digits, enough to tell any two different doubles apart.
    QVERIFY2(ours == qt,
             qPrintable(QStringLiteral("%1 != %2").arg(ours, 0, 'g', 17).arg(qt, 0, 'g', 17)));
}

QTEST_MAIN(TestLocationManager)
#include "tst_locationmanager.moc"
