/*
 * Tests positioning end to end: made-up fixes enter through the location manager, and the effects
 * are read from BSCommon, the stored history, the listener and the requests a local HTTP peer
 * received. A fix goes into BSCommon and the history at once. If a correction address is set, a
 * worker queries it, and a usable answer replaces the position in BSCommon but not the history.
 * The street address of the position then held is looked up and given to the listener.
 * Reachability, the geocoder address and the timeout are process-wide settings, renewed or reset
 * around each test.
 */
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Position/BSMapPositionViewController.h"
#include "ZuviZerurar/Base/Position/BSPosition.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Reachability.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MapView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/HttpPeer.h"
#include "support/ScreenFixture.h"
#include "support/TestServer.h"
#include "support/UserActions.h"

#include <QSettings>
#include <QtTest>

#include <memory>

using platform::Location;
using platform::Reachability;

namespace {

// Arrives through cityStreet() like an address does, so a listener gets this text in the place of
// a street when there is no network.
const QString kNoNetwork = QStringLiteral("连接网络失败，无法定位！");
const char *kCorrectionPath = "/api/geocoding.jsp";
const char *kGeocodePath = "/maps/api/geocode/json";

// respondsToCityStreet() plays the part of an optional delegate method: with responds set to
// false, BSPosition must neither call cityStreet() nor spend a request on the lookup.
struct Listener : BSPositionDelegate {
    bool responds = true;
    QStringList streets;
    bool respondsToCityStreet() const override { return responds; }
    void cityStreet(const QString &street) override { streets.append(street); }
};

Location fix(double lat, double lng) {
    Location l;
    l.coordinate = {lat, lng};
    l.horizontalAccuracy = 8;
    return l;
}

// The geocoder answers with the position it was asked about, so a test can
// tell which position was looked up.
HttpPeer::Reply echoAddress(const HttpPeer::Request &request) {
    // A request for "39.9,116.3" is answered with "地址 39.9,116.3". The second entry is there to
    // show up if anything but the first result were used.
    const QString latlng = request.params.value(QStringLiteral("latlng"));
    return HttpPeer::Reply::json(
        QStringLiteral(R"({"results":[{"formatted_address":"地址 %1"},{"formatted_address":"x"}]})")
            .arg(latlng)
            .toUtf8());
}

// Builds the text echoAddress() returns for a position, so its number format must match the
// request digit for digit. The value is a widened float: 116.368204f prints as 116.368202.
QString address(float lat, float lng) {
    return QStringLiteral("地址 ") + QString::asprintf("%f,%f", double(lat), double(lng));
}

// Tells a missing value from a stored one: a key that is absent, or whose bytes do not unarchive,
// gives nullopt and not 0.
std::optional<float> history(const char *key) {
    const QVariant v = platform::KeyedArchiver::unarchiveObjectWithData(
        platform::UserDefaults::standardUserDefaults().dataForKey(QLatin1String(key)));
    if (!v.isValid())
        return std::nullopt;
    return v.toFloat();
}

} // namespace

class TestBSPosition : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fixIsStoredWithoutRequests();
    void correction_data();
    void correction();
    void correctionsApplyInArrivalOrder();
    void correctionByTheRealServer();
    void addressReport_data();
    void addressReport();
    void reverseGeocoding_data();
    void reverseGeocoding();
    void alertClosesTwoSecondsAfterFix();
    void lastPositionUsesRawFix();
    void lastPositionWithoutUsableHistory_data();
    void lastPositionWithoutUsableHistory();
    void manualPositioning();
    void manualPositioningWithoutScreen();

private:
    ScreenFixture f;
    std::unique_ptr<HttpPeer> m_peer;
    BSViewController *m_home = nullptr;
};

void TestBSPosition::initTestCase() {
    ScreenFixture::setUpOnce();
    // Keeps the machine's own positioning out, so fixes come from feedLocation() and the counts of
    // reports and requests can be exact.
    platform::LocationManager::setSystemSourceAllowed(false);
    QvSettings::setNmeaReplayFileOverride(QStringLiteral(""));
}

void TestBSPosition::init() {
    f.setUp(AppState::EmptyDocuments);
    Reachability::setForcedStatus(Reachability::ReachableViaWiFi);
    // Each test gets a new peer, so the geocoder override below has to be set again from its
    // address. It starts out echoing positions; a test that needs other answers replaces the
    // handler for the path.
    m_peer = std::make_unique<HttpPeer>();
    QVERIFY(m_peer->isRunning());
    m_peer->on(QLatin1String(kGeocodePath), echoAddress);
    QvSettings::setGeocodingServiceUrlOverride(m_peer->baseUrl());
    // Starting from zero means that any position found later was put there by the test itself.
    BSCommon::setLatitude(0);
    BSCommon::setLongitude(0);
    m_home = new BSViewController;
    f.show(new platform::NavigationController(m_home));
}

void TestBSPosition::cleanup() {
    // The screens and the windows go before the peer they may still be talking to.
    f.tearDown();
    m_peer.reset();
    // Takes back the 500 ms limit set by correction(), which would cut short the slower answers in
    // other tests.
    BSHttpURLConnection::setTimeoutIntervalOverride(0);
}

void TestBSPosition::fixIsStoredWithoutRequests() {
    // Held by pointer so that it can be destroyed in the middle of the test: BSCommon refers to
    // the manager without owning it, and the reference must be gone with the object.
    auto position = std::make_unique<BSPosition>();
    QCOMPARE(BSCommon::locationManager(), position->locationManager());
    QCOMPARE(position->locationManager()->desiredAccuracy(),
             platform::LocationManager::kAccuracyBest);
    QCOMPARE(position->locationManager()->distanceFilter(), 1.0);

    // The argument starts positioning silently. The tests that want the alert call startLocation()
    // without it.
    position->startLocation(true);
    QVERIFY(!position->positionAlertView());
    QCOMPARE(UserActions::panelCount(), 0);
    position->locationManager()->feedLocation(fix(39.905739, 116.368204));

    // Narrowed to single precision, in BSCommon and in the preferences file.
    QCOMPARE(BSCommon::latitude(), float(39.905739));
    QCOMPARE(BSCommon::longitude(), float(116.368204));
    QCOMPARE(history("HISTORY_BS_LATITUDE"), std::optional<float>(float(39.905739)));
    QCOMPARE(history("HISTORY_BS_LONGITUDE"), std::optional<float>(float(116.368204)));
    QSettings onDisk(platform::UserDefaults::filePath(), QSettings::IniFormat);
    QVERIFY(onDisk.contains(QStringLiteral("HISTORY_BS_LATITUDE")));

    // No correction address and no listener: nothing goes out.
    QTRY_COMPARE(platform::runningWorkerCount(), 0);
    UserActions::settle();
    QVERIFY(m_peer->requests().isEmpty());

    position.reset();
    QCOMPARE(BSCommon::locationManager(), nullptr);
}

void TestBSPosition::correction_data() {
    QTest::addColumn<QString>("body");
    // The HTTP status of the reply, apart from the Status inside the body. 0 is no HTTP status and
    // marks the row in which the server is gone.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("corrected");

    QTest::newRow("numbers") << R"({"Status":200,"Lat":39.9071,"Lng":116.3702})" << 200 << 0
                             << true;
    QTest::newRow("numeric texts")
        << R"({"Status":"200","Lat":"39.9071","Lng":"116.3702"})" << 200 << 0 << true;
    // The reply carries a usable position and arrives with HTTP 200, but the Status in its body
    // refuses, and that decides.
    QTest::newRow("refused") << R"({"Status":405,"Lat":39.9071,"Lng":116.3702})" << 200 << 0
                             << false;
    QTest::newRow("server error") << R"({"Status":500})" << 500 << 0 << false;
    QTest::newRow("success without a position") << R"({"Status":200})" << 200 << 0 << false;
    QTest::newRow("success with a text position")
        << R"({"Status":200,"Lat":"north","Lng":1})" << 200 << 0 << false;
    QTest::newRow("not JSON") << "<html>busy</html>" << 200 << 0 << false;
    // The answer itself would be good, but its 1500 ms delay exceeds the 500 ms timeout that
    // correction() sets.
    QTest::newRow("too slow") << R"({"Status":200,"Lat":39.9071,"Lng":116.3702})" << 200 << 1500
                              << false;
    QTest::newRow("server down") << QString() << 0 << 0 << false;
}

void TestBSPosition::correction() {
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(bool, corrected);

    QString url = m_peer->url(QLatin1String(kCorrectionPath));
    if (status == 0) {
        // This peer is destroyed at the end of the block while its address lives on in url, so the
        // connection finds nobody listening.
        HttpPeer gone;
        url = gone.url(QLatin1String(kCorrectionPath));
    } else {
        HttpPeer::Reply reply = HttpPeer::Reply::json(body.toUtf8(), status);
        reply.delayMs = delayMs;
        m_peer->on(QLatin1String(kCorrectionPath), reply);
    }
    BSHttpURLConnection::setTimeoutIntervalOverride(500);

    Listener listener;
    BSPosition position(nullptr, url, &listener);
    position.startLocation(true);
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    // The raw fix holds until the answer is in.
    QCOMPARE(BSCommon::latitude(), float(39.905739));

    // Every row expects one report, failed corrections included: without a usable answer the
    // address is looked up for the raw fix instead.
    QTRY_COMPARE_WITH_TIMEOUT(listener.streets.size(), 1, 5000);
    const float lat = corrected ? float(39.9071) : float(39.905739);
    const float lng = corrected ? float(116.3702) : float(116.368204);
    QCOMPARE(BSCommon::latitude(), lat);
    QCOMPARE(BSCommon::longitude(), lng);
    // The address is looked up for the position now held.
    QCOMPARE(listener.streets.first(), address(lat, lng));
    // The stored last position stays the raw fix.
    QCOMPARE(history("HISTORY_BS_LATITUDE"), std::optional<float>(float(39.905739)));

    if (status != 0) {
        QCOMPARE(m_peer->requestCount(QLatin1String(kCorrectionPath)), 1);
        // The geocoder request goes to the same peer but follows the correction, so the first
        // entry is the correction request.
        const HttpPeer::Request sent = m_peer->requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        // uniqueKeys() returns the keys sorted, which is why the list is alphabetical. It is the
        // complete set, so adding or dropping a parameter fails here.
        QCOMPARE(
            QStringList(sent.params.uniqueKeys()),
            (QStringList{"apikey", "appId", "appVersion", "lat", "lng", "timestamp", "userId"}));
        QCOMPARE(sent.params.value("lat"), QStringLiteral("39.905739"));
        // The request carries the narrowed value, so 116.368204 goes out as 116.368202, whereas
        // the latitude happens to print as it was given.
        QCOMPARE(sent.params.value("lng"), QString::asprintf("%.6f", double(float(116.368204))));
    }
}

void TestBSPosition::correctionsApplyInArrivalOrder() {
    // The first fix's answer comes late and so has the last word.
    m_peer->on(QLatin1String(kCorrectionPath), [](const HttpPeer::Request &request) {
        // Tells the two fixes apart by their latitude: 39.9057 begins with 39.90 and 39.9512 does
        // not.
        const bool first = request.params.value("lat").startsWith(QStringLiteral("39.90"));
        HttpPeer::Reply reply =
            HttpPeer::Reply::json(first ? R"({"Status":200,"Lat":39.9001,"Lng":116.3001})"
                                        : R"({"Status":200,"Lat":39.9502,"Lng":116.3502})");
        reply.delayMs = first ? 700 : 0;
        return reply;
    });
    Listener listener;
    BSPosition position(nullptr, m_peer->url(QLatin1String(kCorrectionPath)), &listener);
    position.startLocation(true);
    position.locationManager()->feedLocation(fix(39.9057, 116.3682));
    // The first request must have arrived before the second fix is fed, or the order in which the
    // two were sent would be left to the threads.
    QTRY_COMPARE(m_peer->requestCount(QLatin1String(kCorrectionPath)), 1);
    position.locationManager()->feedLocation(fix(39.9512, 116.3512));

    QTRY_COMPARE_WITH_TIMEOUT(listener.streets.size(), 2, 5000);
    // The second fix is answered at once and reported first. The first fix's answer follows after
    // 700 ms and overwrites it, so the position held at the end belongs to the older fix.
    QCOMPARE(listener.streets[0], address(39.9502f, 116.3502f));
    QCOMPARE(listener.streets[1], address(39.9001f, 116.3001f));
    QCOMPARE(BSCommon::latitude(), 39.9001f);
    QCOMPARE(BSCommon::longitude(), 116.3001f);
}

void TestBSPosition::correctionByTheRealServer() {
    // A server whose station data is in the GCJ-02 datum shifts a raw fix by
    // a few hundred metres; the request must pass its signature check.
    TestServer::Options options;
    options.arguments = {QStringLiteral("--datum"), QStringLiteral("GCJ-02")};
    TestServer server(options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    Listener listener;
    // The correction goes to the real server here, while the address lookup still goes to the peer
    // that init() set as geocoder.
    BSPosition position(nullptr, server.baseUrl() + QStringLiteral("/api/geocoding.jsp"),
                        &listener);
    position.startLocation(true);
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    QTRY_COMPARE_WITH_TIMEOUT(listener.streets.size(), 1, 10000);

    const platform::Coordinate raw{39.905739, 116.368204};
    const platform::Coordinate corrected{BSCommon::latitude(), BSCommon::longitude()};
    // The bounds are wide on purpose: below 100 m the datum shift was not applied, and 1000 m or
    // more is beyond what it amounts to here.
    const double shift = raw.distanceTo(corrected);
    QVERIFY2(shift > 100 && shift < 1000, qPrintable(QString::number(shift)));
    QVERIFY(corrected.longitude > raw.longitude);
    QCOMPARE(history("HISTORY_BS_LONGITUDE"), std::optional<float>(float(116.368204)));
}

// The listener decides whether anything is reported at all, and the network decides what. Offline,
// the message replaces the address without a single request, even when a correction address is
// set.
void TestBSPosition::addressReport_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("responds");
    QTest::addColumn<bool>("withCorrection");
    QTest::addColumn<QStringList>("streets");
    QTest::addColumn<int>("requests");

    const QString here = address(39.905739f, 116.368204f);
    QTest::newRow("online, listener, no correction")
        << true << true << false << QStringList{here} << 1;
    QTest::newRow("online, silent listener") << true << false << false << QStringList{} << 0;
    QTest::newRow("offline, listener") << false << true << false << QStringList{kNoNetwork} << 0;
    QTest::newRow("offline, listener, correction set")
        << false << true << true << QStringList{kNoNetwork} << 0;
    QTest::newRow("offline, silent listener") << false << false << true << QStringList{} << 0;
}

void TestBSPosition::addressReport() {
    QFETCH(bool, reachable);
    QFETCH(bool, responds);
    QFETCH(bool, withCorrection);
    QFETCH(QStringList, streets);
    QFETCH(int, requests);

    Reachability::setForcedStatus(reachable ? Reachability::ReachableViaWiFi
                                            : Reachability::NotReachable);
    Listener listener;
    listener.responds = responds;
    BSPosition position(nullptr,
                        withCorrection ? m_peer->url(QLatin1String(kCorrectionPath)) : QString(),
                        &listener);
    position.startLocation(true);
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    // Without a correction the lookup is synchronous: the answer is already in.
    QCOMPARE(listener.streets, streets);
    // The list is compared again once the workers are done, so that a late or repeated report is
    // noticed too.
    QTRY_COMPARE(platform::runningWorkerCount(), 0);
    UserActions::settle();
    QCOMPARE(listener.streets, streets);
    QCOMPARE(m_peer->requests().size(), requests);
}

void TestBSPosition::reverseGeocoding_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("street");

    QTest::newRow("first of several")
        << QByteArray(R"({"results":[{"formatted_address":"中国北京市西城区西单北大街"},)"
                      R"({"formatted_address":"中国北京市"}],"status":"OK"})")
        << 200 << QStringLiteral("中国北京市西城区西单北大街");
    // From here on no address can be taken from the answer, and the lookup must give an empty text
    // instead of failing, whether the JSON has the wrong shape or is no JSON at all.
    QTest::newRow("empty results")
        << QByteArray(R"({"results":[],"status":"ZERO_RESULTS"})") << 200 << QStringLiteral("");
    QTest::newRow("no results") << QByteArray(R"({"status":"REQUEST_DENIED"})") << 200
                                << QStringLiteral("");
    QTest::newRow("entry without address")
        << QByteArray(R"({"results":[{"types":[]}]})") << 200 << QStringLiteral("");
    QTest::newRow("results not a list")
        << QByteArray(R"({"results":"none"})") << 200 << QStringLiteral("");
    QTest::newRow("not JSON") << QByteArray("Service Unavailable") << 503 << QStringLiteral("");
}

void TestBSPosition::reverseGeocoding() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, street);
    // Replaces the echoing handler for this path until init() makes a new peer.
    m_peer->on(QLatin1String(kGeocodePath), HttpPeer::Reply::json(body, status));

    BSPosition position;
    // The call returns the address itself, so no listener and no waiting are needed.
    const QString result = position.cityStreetByLocation(39.905739f, 116.368204f);
    QCOMPARE(result, street);
    // Needed besides the comparison, because Qt treats a null string and an empty one as equal.
    // Callers can count on getting a non-null string even after a failure.
    QVERIFY(!result.isNull());

    QCOMPARE(m_peer->requests().size(), 1);
    const HttpPeer::Request sent = m_peer->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.params.value("latlng"),
             QString::asprintf("%f,%f", double(39.905739f), double(116.368204f)));
    QCOMPARE(sent.params.value("language"), BSInternationalization::currentLanguageIdentifier());
    QCOMPARE(sent.params.value("sensor"), QStringLiteral("true"));
}

void TestBSPosition::alertClosesTwoSecondsAfterFix() {
    BSPosition position;
    position.startLocation();
    QCOMPARE(UserActions::alertTitle(), QStringLiteral("正在定位..."));
    QCOMPARE(UserActions::alertButtons(), (QStringList{"上次定位", "手动定位"}));
    QCOMPARE(UserActions::topAlert(), position.positionAlertView());

    // A source error leaves the alert up.
    position.locationManager()->feedError(platform::LocationError::LocationUnknown);
    UserActions::settle();
    QCOMPARE(UserActions::panelCount(), 1);

    QElapsedTimer clock;
    // Started before the fix is fed, so the measured time cannot come out shorter than the real
    // delay.
    clock.start();
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    QTRY_COMPARE_WITH_TIMEOUT(UserActions::panelCount(), 0, 4000);
    // Coarse Qt timers may fire up to 5 percent early, which for 2000 ms is 100 ms.
    QVERIFY(clock.elapsed() >= 1900);
    // Closed by the timer, not chosen: the position is the fix's.
    QCOMPARE(BSCommon::latitude(), float(39.905739));

    // The same alert comes back on the next start.
    platform::AlertView *first = position.positionAlertView();
    position.startLocation();
    QCOMPARE(UserActions::topAlert(), first);
}

void TestBSPosition::lastPositionUsesRawFix() {
    m_peer->on(QLatin1String(kCorrectionPath),
               HttpPeer::Reply::json(R"({"Status":200,"Lat":39.95,"Lng":116.45})"));
    Listener listener;
    BSPosition position(nullptr, m_peer->url(QLatin1String(kCorrectionPath)), &listener);
    position.startLocation(true);
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    QTRY_COMPARE(BSCommon::latitude(), 39.95f);
    // A hand-set position replaces the current one, not the stored one.
    position.mapDidPosition(31.2304f, 121.4737f);
    QCOMPARE(BSCommon::latitude(), 31.2304f);
    QCOMPARE(history("HISTORY_BS_LATITUDE"), std::optional<float>(float(39.905739)));
    QCOMPARE(listener.streets.last(), address(31.2304f, 121.4737f));

    listener.streets.clear();
    // The correction takes a while, so the restored raw fix can be seen first.
    HttpPeer::Reply slow = HttpPeer::Reply::json(R"({"Status":200,"Lat":39.95,"Lng":116.45})");
    slow.delayMs = 1000;
    m_peer->on(QLatin1String(kCorrectionPath), slow);
    // From here three latitudes are in play: 31.2304 is current, 39.905739 is stored and 39.95 is
    // the correction. "上次定位" must bring back the stored one first.
    position.startLocation();
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("上次定位")));
    QCOMPARE(UserActions::panelCount(), 0);
    QCOMPARE(BSCommon::latitude(), float(39.905739));
    QCOMPARE(BSCommon::longitude(), float(116.368204));
    // The address report follows: a correction of the restored position.
    QTRY_COMPARE(listener.streets.size(), 1);
    QCOMPARE(BSCommon::latitude(), 39.95f);
}

void TestBSPosition::lastPositionWithoutUsableHistory_data() {
    QTest::addColumn<QByteArray>("stored"); // null: nothing stored
    QTest::newRow("nothing stored") << QByteArray();
    QTest::newRow("not an archive") << QByteArray("39.9");
    // This one unarchives without trouble but yields a text, so the value has to be checked for
    // being a number as well.
    QTest::newRow("archive of a text")
        << platform::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("north"));
}

void TestBSPosition::lastPositionWithoutUsableHistory() {
    QFETCH(QByteArray, stored);
    if (!stored.isNull()) {
        platform::UserDefaults::standardUserDefaults().setObject(stored, "HISTORY_BS_LATITUDE");
        // The longitude is valid on purpose. With a bad latitude neither half may be used, or the
        // current position would become a mix of 22.5 and 116.3.
        platform::UserDefaults::standardUserDefaults().setObject(
            platform::KeyedArchiver::archivedDataWithRootObject(116.3f), "HISTORY_BS_LONGITUDE");
    }
    // A position unlike the stored one and unlike the later fix, so any change to it shows.
    BSCommon::setLatitude(22.5f);
    BSCommon::setLongitude(114.0f);
    Listener listener;
    BSPosition position(nullptr, QString(), &listener);
    position.startLocation();
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("上次定位")));
    QCOMPARE(UserActions::panelCount(), 0);
    QCOMPARE(BSCommon::latitude(), 22.5f);
    QCOMPARE(BSCommon::longitude(), 114.0f);
    // Nothing was restored, so there is no address to report either.
    QVERIFY(listener.streets.isEmpty());
    // Positioning goes on.
    position.locationManager()->feedLocation(fix(39.905739, 116.368204));
    QCOMPARE(BSCommon::latitude(), float(39.905739));
}

void TestBSPosition::manualPositioning() {
    BSViewController *home = m_home;
    // The map opens on this position, which gives the comparison after the drag its starting
    // point.
    BSCommon::setLatitude(39.905739f);
    BSCommon::setLongitude(116.368204f);
    Listener listener;
    // home is the screen over which BSPosition presents the map; manualPositioningWithoutScreen()
    // covers the case without one.
    BSPosition position(home, QString(), &listener);
    position.startLocation();
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("手动定位")));
    UserActions::settle();
    auto *screen = qobject_cast<BSMapPositionViewController *>(UserActions::topScreen());
    QVERIFY(screen);
    // BSPosition is itself the delegate of the map screen, so "完成" comes back to it through
    // mapDidPosition().
    QCOMPARE(screen->delegate(), &position);
    QVERIFY(screen->navigationController() != home->navigationController());

    // Move the map a little to the east and confirm.
    platform::MapView *map = screen->positionMapView();
    const QPoint middle(160, 208);
    QTest::mousePress(map, Qt::LeftButton, {}, middle);
    // Dragging the map 40 points to the left brings what lies further east into the middle, so the
    // centre's longitude grows.
    QTest::mouseMove(map, middle - QPoint(40, 0));
    QTest::mouseRelease(map, Qt::LeftButton, {}, middle - QPoint(40, 0));
    // Read before "完成" closes the screen, since the map may not outlive it.
    const platform::Coordinate chosen = map->region().center;
    QVERIFY(chosen.longitude > 116.368204);
    QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
    UserActions::settle();

    QCOMPARE(BSCommon::latitude(), float(chosen.latitude));
    QCOMPARE(BSCommon::longitude(), float(chosen.longitude));
    QCOMPARE(listener.streets,
             QStringList{address(float(chosen.latitude), float(chosen.longitude))});
    // A position chosen by hand is never written to the history, which is kept for fixes from the
    // location manager.
    QVERIFY(!history("HISTORY_BS_LATITUDE"));
    QCOMPARE(UserActions::topScreen(), home);
}

// With no screen to present from, "手动定位" closes the alert and shows nothing: the top screen stays
// the same.
void TestBSPosition::manualPositioningWithoutScreen() {
    BSPosition position;
    position.startLocation();
    platform::ViewController *before = UserActions::topScreen();
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("手动定位")));
    UserActions::settle();
    QCOMPARE(UserActions::topScreen(), before);
    QCOMPARE(UserActions::panelCount(), 0);
}

QTEST_MAIN(TestBSPosition)
#include "tst_bsposition.moc"
