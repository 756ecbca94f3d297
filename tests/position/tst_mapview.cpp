/*
 * Drives a MapView with synthesised mouse and wheel events and checks the region it holds, when it
 * reports that region to its delegate, and what it paints. Regions set by code are reported from
 * the event loop, a drag on release and the wheel once it rests, so tests wait for the recorder's
 * count before taking the next step. Painting tests grab the widget as an image and probe pixels
 * at places given by convertCoordinate. Shared layers and the user's location live outside a
 * single map, so they reach maps that were never handed them.
 */
#include "platform/ui/LocationManager.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const Coordinate kXidan{39.905739, 116.368204};

// A NaN on either side makes the comparison false, so a broken region fails the check instead of
// slipping through.
bool near(double a, double b, double eps = 1e-9) {
    return std::abs(a - b) <= eps;
}

// Reads the region back from the map during the callback, so it records what the map held at the
// time of the report.
struct RegionRecorder : MapViewDelegate {
    QList<CoordinateRegion> regions;
    void mapView(MapView *map, bool) override { regions.append(map->region()); }
};

// A 320 x 416 map, shown offscreen so input events reach it.
struct ShownMap {
    MapView map;
    RegionRecorder recorder;
    // The delegate is set before show, so a report caused by showing the map would be recorded
    // too.
    ShownMap() {
        map.resize(320, 416);
        map.setDelegate(&recorder);
        map.show();
    }
};

// Compares the pixel nearest to the point channel by channel; the tolerance leaves room for
// antialiased edges. The point must lie inside the image.
bool isColor(const QImage &image, QPointF at, const QColor &color, int tolerance = 40) {
    const QColor c = image.pixelColor(at.toPoint());
    return std::abs(c.red() - color.red()) <= tolerance &&
           std::abs(c.green() - color.green()) <= tolerance &&
           std::abs(c.blue() - color.blue()) <= tolerance;
}

// Counts pixels dark enough to be text. The bounds are inclusive because QRect's bottom and right
// are its last row and column. The red line colour used below has a qGray of (167 × 11 + 60 × 16 +
// 52 × 5) / 32 = 95, so a line crossing the area is not counted at the limit of 80.
int darkPixels(const QImage &image, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
    return n;
}

} // namespace

class TestMapView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LocationManager::setSystemSourceAllowed(false); }

    void regionSetByCodeIsFittedAndReportedLater();
    void resizeKeepsCentreAndScale();
    void badRegionsAreIgnored_data();
    void badRegionsAreIgnored();
    void dragMovesAndReportsOnRelease();
    void clickWithoutMoveReportsNothing();
    void wheelZoomsAroundCursorAndReportsWhenSettled();
    void doubleClickZoomsIn();
    void linesLayerShowsStationsOnlyWhenZoomedIn();
    void sharedLinesLayerSkipsStationsAtZero();
    void userLocationDotFollowsFlag();
};

void TestMapView::regionSetByCodeIsFittedAndReportedLater() {
    ShownMap m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.map));
    QCoreApplication::processEvents();
    // Drops reports that came from showing the map, so the counts below start from zero.
    m.recorder.regions.clear();

    m.map.setRegion({kXidan, {0.005, 0.005}});
    // Reported from the event loop, not inside setRegion.
    QVERIFY(m.recorder.regions.isEmpty());
    QTRY_COMPARE(m.recorder.regions.size(), 1);

    const CoordinateRegion r = m.map.region();
    QCOMPARE(m.recorder.regions.first(), r);
    QVERIFY(near(r.center.latitude, kXidan.latitude));
    QVERIFY(near(r.center.longitude, kXidan.longitude));
    // The portrait view is bound by latitude: that span is exact, the other wider.
    QVERIFY(near(r.span.latitudeDelta, 0.005, 1e-7));
    // At 39.9 degrees a degree of longitude is about 0.767 times as long as one of latitude. With
    // 0.005 degrees of latitude on 416 px, the 320 px of width hold 0.005 × 320 / 416 / 0.767,
    // about 0.00501 degrees.
    QVERIFY(r.span.longitudeDelta >= 0.005);
    QVERIFY(r.span.longitudeDelta < 0.0052);
    // regionThatFits must predict the same spans that setRegion really produced.
    const CoordinateRegion fits = m.map.regionThatFits({kXidan, {0.005, 0.005}});
    QVERIFY(near(fits.span.latitudeDelta, r.span.latitudeDelta, 1e-12));
    QVERIFY(near(fits.span.longitudeDelta, r.span.longitudeDelta, 1e-12));

    // Two settings in one turn of the loop: one report, of the last region.
    m.map.setRegion({{31.2304, 121.4737}, {0.1, 0.1}});
    m.map.setCenterCoordinate(kXidan);
    QTRY_COMPARE(m.recorder.regions.size(), 2);
    // A second queued report would arrive here and break the count of 2.
    QCoreApplication::processEvents();
    QCOMPARE(m.recorder.regions.size(), 2);
    QVERIFY(near(m.recorder.regions.last().center.latitude, kXidan.latitude));
    // Moving the centre keeps the scale of the region set just before. There the width was the
    // tighter side, with 0.1 degrees on 320 px. At 39.9 degrees the height then holds 0.1 × 416 /
    // 320 × 0.767, about 0.0997 degrees, slightly under 0.1.
    QVERIFY(m.recorder.regions.last().span.latitudeDelta > 0.09);

    // Reading a region back and setting it again is stable (a screen that
    // reappears keeps the user's zoom this way).
    const CoordinateRegion before = m.map.region();
    // If fitting widened an already fitted region, the map would zoom out a little on each round
    // trip.
    m.map.setRegion(before);
    const CoordinateRegion after = m.map.region();
    QVERIFY(near(after.span.latitudeDelta, before.span.latitudeDelta, 1e-9));
    QVERIFY(near(after.span.longitudeDelta, before.span.longitudeDelta, 1e-9));
}

void TestMapView::resizeKeepsCentreAndScale() {
    MapView map;
    map.resize(320, 416);
    map.setRegion({kXidan, {0.02, 0.03}});
    const CoordinateRegion r = map.region();
    // Fitting makes one side exact and lets the other grow; the next check makes sure neither side
    // shows less than was asked for.
    QVERIFY(near(r.span.longitudeDelta, 0.03, 1e-7) || near(r.span.latitudeDelta, 0.02, 1e-7));
    QVERIFY(r.span.longitudeDelta >= 0.03 - 1e-7 && r.span.latitudeDelta >= 0.02 - 1e-7);

    // A later resize keeps centre and scale: a wider view shows more.
    map.resize(640, 416);
    // Twice the width at the same scale covers twice the longitude.
    QVERIFY(near(map.region().span.longitudeDelta, 2 * r.span.longitudeDelta, 1e-7));
    QVERIFY(near(map.region().center.latitude, kXidan.latitude));
}

// Each row spoils one value of an otherwise usable region, so a row that fails names the missing
// check.
void TestMapView::badRegionsAreIgnored_data() {
    QTest::addColumn<CoordinateRegion>("bad");
    QTest::newRow("NaN latitude") << CoordinateRegion{{kNaN, 116.0}, {0.01, 0.01}};
    QTest::newRow("NaN span") << CoordinateRegion{kXidan, {kNaN, 0.01}};
    QTest::newRow("zero span") << CoordinateRegion{kXidan, {0.0, 0.01}};
    QTest::newRow("negative span") << CoordinateRegion{kXidan, {0.01, -0.01}};
    QTest::newRow("latitude out of range") << CoordinateRegion{{95.0, 116.0}, {0.01, 0.01}};
    QTest::newRow("infinite longitude")
        << CoordinateRegion{{39.9, std::numeric_limits<double>::infinity()}, {0.01, 0.01}};
}

void TestMapView::badRegionsAreIgnored() {
    QFETCH(CoordinateRegion, bad);
    ShownMap m;
    m.map.setRegion({kXidan, {0.01, 0.01}});
    QTRY_COMPARE(m.recorder.regions.size(), 1);
    const CoordinateRegion good = m.map.region();
    m.map.setRegion(bad);
    // Rows with a bad span have a valid centre, and setting that would be a proper change that
    // queues a report. So only the bad centres are also tried on their own.
    if (!bad.center.isValid())
        m.map.setCenterCoordinate(bad.center);
    QCoreApplication::processEvents(); // a report would be queued by now
    // Compared exactly: a rejected region must leave no trace, not even a rounding difference.
    QCOMPARE(m.map.region(), good);
    QCOMPARE(m.recorder.regions.size(), 1);
    // Still paints.
    QVERIFY(!m.map.grab().isNull());
}

void TestMapView::dragMovesAndReportsOnRelease() {
    ShownMap m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.map));
    m.map.setRegion({kXidan, {0.01, 0.01}});
    QTRY_COMPARE(m.recorder.regions.size(), 1);

    // Dragging by (+60, +40) brings the point that was up-left of the centre
    // under the centre.
    const QPoint middle(160, 208);
    // Taken before the drag, because convertPoint answers for the region currently shown. The
    // point is (100, 168).
    const Coordinate expected = m.map.convertPoint(QPointF(middle) - QPointF(60, 40));
    QTest::mousePress(&m.map, Qt::LeftButton, {}, middle);
    // Two steps, so that the shifts must add up to (60, 40) over the whole gesture.
    QTest::mouseMove(&m.map, middle + QPoint(30, 20));
    QTest::mouseMove(&m.map, middle + QPoint(60, 40));
    QCOMPARE(m.recorder.regions.size(), 1); // nothing while the finger is down
    QTest::mouseRelease(&m.map, Qt::LeftButton, {}, middle + QPoint(60, 40));
    // Checked without waiting: the report must already be there when the release has been handled.
    QCOMPARE(m.recorder.regions.size(), 2);
    const Coordinate c = m.map.region().center;
    QVERIFY(near(c.latitude, expected.latitude, 1e-7));
    QVERIFY(near(c.longitude, expected.longitude, 1e-7));
    // Pulling the map right and down uncovers what lay to the west and north, so longitude falls
    // and latitude rises.
    QVERIFY(c.latitude > kXidan.latitude && c.longitude < kXidan.longitude);
    QCOMPARE(m.recorder.regions.last().center, c);

    // A second gesture reports again, with the new centre.
    QTest::mousePress(&m.map, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&m.map, middle + QPoint(-100, 0));
    QTest::mouseRelease(&m.map, Qt::LeftButton, {}, middle + QPoint(-100, 0));
    QCOMPARE(m.recorder.regions.size(), 3);
    QVERIFY(m.recorder.regions.last().center.longitude > c.longitude);
    // A sideways drag changes neither scale nor latitude, so the span equals that of the first
    // drag's report, regions[1].
    QVERIFY(near(m.recorder.regions.last().span.latitudeDelta,
                 m.recorder.regions[1].span.latitudeDelta, 1e-7));
}

void TestMapView::clickWithoutMoveReportsNothing() {
    ShownMap m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.map));
    m.map.setRegion({kXidan, {0.01, 0.01}});
    QTRY_COMPARE(m.recorder.regions.size(), 1);
    QTest::mouseClick(&m.map, Qt::LeftButton, {}, QPoint(100, 100));
    QCoreApplication::processEvents();
    // Press and release in one place are not a drag, so the count stays at the report from
    // setRegion.
    QCOMPARE(m.recorder.regions.size(), 1);

    // With scrolling off a drag does nothing either.
    m.map.setScrollEnabled(false);
    // A 50 px move, far more than a click's jitter, so the switch alone is what holds the map
    // still.
    QTest::mousePress(&m.map, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&m.map, QPoint(150, 150));
    QTest::mouseRelease(&m.map, Qt::LeftButton, {}, QPoint(150, 150));
    QCOMPARE(m.recorder.regions.size(), 1);
    QVERIFY(near(m.map.region().center.latitude, kXidan.latitude));
}

void TestMapView::wheelZoomsAroundCursorAndReportsWhenSettled() {
    ShownMap m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.map));
    m.map.setRegion({kXidan, {0.04, 0.04}});
    QTRY_COMPARE(m.recorder.regions.size(), 1);
    const CoordinateRegion before = m.map.region();

    // Away from the centre on purpose: zooming about the centre would shift the ground under this
    // point and fail the check below.
    const QPointF cursor(80, 300);
    const Coordinate under = m.map.convertPoint(cursor);
    for (int i = 0; i < 2; ++i) {
        // An angle delta of 120 is one wheel notch in Qt, so the loop turns the wheel by two.
        QWheelEvent wheel(cursor, m.map.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&m.map, &wheel);
    }
    // Two notches zoom in by two; the report waits for the wheel to rest.
    QCOMPARE(m.recorder.regions.size(), 1);
    QVERIFY(near(m.map.region().span.longitudeDelta, before.span.longitudeDelta / 2, 1e-7));
    // Both notches share one report, which brings the total from 1 to 2.
    QTRY_COMPARE(m.recorder.regions.size(), 2);
    const Coordinate still = m.map.convertPoint(cursor);
    QVERIFY(near(still.latitude, under.latitude, 1e-7));
    QVERIFY(near(still.longitude, under.longitude, 1e-7));

    // Zooming out is bounded: the whole world at most, never a broken region.
    for (int i = 0; i < 80; ++i) {
        // Far more notches than are needed to reach the whole world, so the later ones push
        // against the limit.
        QWheelEvent wheel(cursor, m.map.mapToGlobal(cursor), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&m.map, &wheel);
    }
    const CoordinateRegion out = m.map.region();
    QVERIFY(out.span.longitudeDelta <= 360.0 + 1e-9);
    QVERIFY(out.center.isValid());
    // The 80 notches, even those stopped by the limit, end in a single report.
    QTRY_COMPARE(m.recorder.regions.size(), 3);
}

void TestMapView::doubleClickZoomsIn() {
    ShownMap m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.map));
    m.map.setRegion({kXidan, {0.04, 0.04}});
    QTRY_COMPARE(m.recorder.regions.size(), 1);
    const double before = m.map.region().span.longitudeDelta;
    QTest::mouseDClick(&m.map, Qt::LeftButton, {}, QPoint(160, 208));
    QVERIFY(near(m.map.region().span.longitudeDelta, before / 2, 1e-7));
    // Already there when mouseDClick returns, and just one for the whole series of presses and
    // releases.
    QCOMPARE(m.recorder.regions.size(), 2);
}

void TestMapView::linesLayerShowsStationsOnlyWhenZoomedIn() {
    auto layer = std::make_shared<MapViewLinesLayer>();
    const QColor red(167, 60, 52);
    layer->setLines({{QStringLiteral("1号线"),
                      red,
                      {{QStringLiteral("西单"), kXidan},
                       {QStringLiteral("天安门西"), {39.90597, 116.385162}}}}});
    MapView map;
    map.resize(320, 416);
    map.addLayer(layer);

    // Far out: the line is drawn, no station dot, no names.
    map.setRegion({kXidan, {0.2, 0.2}});
    // The layer decides from the projection, so the same layer can show stations on one map and
    // hide them on another.
    QVERIFY(!layer->showsStations(map.projection()));
    QImage image = map.grab().toImage();
    QPointF at = map.convertCoordinate(kXidan);
    QVERIFY(isColor(image, at, red));
    // Starts 8 px right of the station and is centred on its height, where the name begins once it
    // is drawn. The line to the next station runs east through this area.
    const QRect nameArea = QRect(at.toPoint() + QPoint(8, -9), QSize(30, 18));
    QCOMPARE(darkPixels(image, nameArea), 0);

    // Close in: a white station dot and its name beside it.
    map.setRegion({kXidan, {0.01, 0.01}});
    QVERIFY(layer->showsStations(map.projection()));
    image = map.grab().toImage();
    at = map.convertCoordinate(kXidan);
    QVERIFY(isColor(image, at, Qt::white));
    QVERIFY(darkPixels(image, QRect(at.toPoint() + QPoint(8, -9), QSize(30, 18))) > 10);

    map.removeLayer(layer);
    QVERIFY(map.layers().empty());
    image = map.grab().toImage();
    // The tolerance is 5 instead of 40, so that a pale background is not mistaken for the white
    // dot.
    QVERIFY(!isColor(image, at, Qt::white, 5));
}

void TestMapView::sharedLinesLayerSkipsStationsAtZero() {
    // A station stored without coordinates would pull the line off towards
    // 0,0 (south-west of the view) if it were drawn.
    auto layer = std::make_shared<MapViewLinesLayer>();
    const QColor blue(0, 90, 200);
    layer->setLines({{QStringLiteral("4号线"),
                      blue,
                      {{QStringLiteral("灵境胡同"), {39.91478, 116.367274}},
                       {QStringLiteral("无坐标"), {0.0, 116.37}},
                       {QStringLiteral("西单"), kXidan}}}});
    // Registered once for every map of the app, as the city's lines are.
    MapView::addSharedLayer(layer);
    // The layer is never added to this map; it is drawn because it is registered as shared.
    MapView map;
    map.resize(320, 416);
    map.setRegion({kXidan, {0.03, 0.03}});
    QImage image = map.grab().toImage();
    const QPointF xidan = map.convertCoordinate(kXidan);
    const QPointF north = map.convertCoordinate({39.91478, 116.367274});
    // Straight between the two real stations, nothing towards the bottom edge.
    QVERIFY(isColor(image, (xidan + north) / 2, blue));
    // A line drawn to latitude 0 would leave Xidan straight downwards, so one point near the
    // bottom edge and one 40 px below the station would catch it.
    QVERIFY(!isColor(image, QPointF(xidan.x() + 2, 400), blue));
    QVERIFY(!isColor(image, QPointF(xidan.x(), xidan.y() + 40), blue));

    // Shared layers outlive the map, so one left registered would also be drawn in the tests that
    // follow. The existing map must lose it as well, which the last grab checks.
    MapView::removeSharedLayer(layer);
    QVERIFY(MapView::sharedLayers().empty());
    image = map.grab().toImage();
    QVERIFY(!isColor(image, (xidan + north) / 2, blue));
}

void TestMapView::userLocationDotFollowsFlag() {
    LocationManager::setReplayLogSource({}); // no log: only fed fixes
    LocationManager manager;
    // Needed before feedLocation, since a manager that is not updating drops fed fixes. The
    // manager is never handed to the map, which finds the user's location through
    // LocationManager's shared state.
    manager.startUpdatingLocation();
    Location fix;
    fix.coordinate = {39.9062, 116.3700};
    fix.horizontalAccuracy = 5;
    manager.feedLocation(fix);

    MapView map;
    map.resize(320, 416);
    map.setRegion({kXidan, {0.01, 0.01}});
    const QColor dot(42, 127, 255);
    QPointF at = map.convertCoordinate(fix.coordinate);
    // With the flag off the known fix must not be drawn; this also shows that the background is
    // not dot-coloured here.
    QVERIFY(!isColor(map.grab().toImage(), at, dot, 10));
    map.setShowsUserLocation(true);
    QVERIFY(isColor(map.grab().toImage(), at, dot, 10));

    // A new fix moves the dot.
    fix.coordinate = {39.9050, 116.3660};
    manager.feedLocation(fix);
    // grab paints the widget anew, so no wait is needed. The two fixes are more than 100 px apart,
    // so the old spot must be clear of the dot.
    const QImage image = map.grab().toImage();
    QVERIFY(!isColor(image, at, dot, 10));
    QVERIFY(isColor(image, map.convertCoordinate(fix.coordinate), dot, 10));
}

QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
