/*
 * Drives the map screen for choosing a position through presentation, mouse and bar button events,
 * and checks what it hands to its delegate. Each test starts with a Beijing position in BSCommon
 * and a home screen in a window, and most then show the map screen over it with present(). The map
 * opens on the BSCommon position, "完成" passes its centre to mapDidPosition() and closes, and "返回"
 * closes without passing anything. Positions cross the delegate as float while the map works in
 * double, so expected values are narrowed before they are compared.
 */
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Position/BSMapPositionViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/UserActions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using platform::Coordinate;
using platform::MapView;

namespace {

// Keeps each call in order, so a test can check how often the screen reported as well as what. One
// instance serves all tests and init() empties it.
struct Listener : BSMapPositionViewControllerDelegate {
    QList<QPair<float, float>> positions;
    void mapDidPosition(float lat, float lng) override { positions.append({lat, lng}); }
};

const Coordinate kXidan{39.905739, 116.368204};

// The press lands in the middle of the 320 by 416 map and the move takes two steps. A drag by (50,
// 30) goes from (160, 208) over (185, 223) to (210, 238).
void drag(MapView *map, QPoint by) {
    const QPoint middle(160, 208);
    QTest::mousePress(map, Qt::LeftButton, {}, middle);
    QTest::mouseMove(map, middle + by / 2);
    QTest::mouseMove(map, middle + by);
    QTest::mouseRelease(map, Qt::LeftButton, {}, middle + by);
}

// Beijing's lines from the city data, as the app registers them for its maps.
std::shared_ptr<platform::MapViewLinesLayer> beijingLines() {
    QFile file(QString::fromLocal8Bit(qgetenv("QV_SOURCE_DIR")) +
               QStringLiteral("/data/beijing.json"));
    auto layer = std::make_shared<platform::MapViewLinesLayer>();
    // If the file cannot be opened, the empty layer is returned and the test goes on. No check
    // looks at the lines, so just the screenshots would lack them.
    if (!file.open(QIODevice::ReadOnly))
        return layer;
    QList<platform::MapViewLinesLayer::Line> lines;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll())["lines"].toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        platform::MapViewLinesLayer::Line line;
        line.name = object["name"].toString();
        // The colour is text such as "200,30,40". With any other number of parts the line keeps
        // its default colour.
        const QStringList rgb = object["color"].toString().split(QLatin1Char(','));
        if (rgb.size() == 3)
            line.color = QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt());
        line.loop = object["loop"].toBool();
        for (const QJsonValue &s : object["stations"].toArray())
            line.stations.append(
                {s["name"].toString(), {s["lat"].toDouble(), s["lng"].toDouble()}});
        lines.append(line);
    }
    layer->setLines(lines);
    return layer;
}

} // namespace

class TestBSMapPositionViewController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void init();
    void cleanup();

    void buildsMarkerStripAndButtons();
    void doneHandsBackOnlyAReportedCentre();
    void doneAfterTwoGesturesHandsBackTheSecondCentre();
    void backNeverHandsBack();
    void centreOnZeroIsNotHandedBack();
    void secondAppearanceKeepsZoomAndRecentres();

private:
    // Presents a new screen modally, in its own navigation stack, over a home
    // screen; the test keeps the screen (parented) so it outlives a dismissal.
    BSMapPositionViewController *present(BSMapPositionViewController *screen = nullptr);

    BSViewController *m_home = nullptr;
    Listener m_listener;
};

void TestBSMapPositionViewController::init() {
    // Set before a screen is made, since this is the position on which the map opens.
    BSCommon::setLatitude(float(kXidan.latitude));
    BSCommon::setLongitude(float(kXidan.longitude));
    m_home = new BSViewController;
    UserActions::showInWindow(new platform::NavigationController(m_home));
    m_listener.positions.clear();
}

void TestBSMapPositionViewController::cleanup() {
    delete UserActions::window();
    UserActions::settle();
}

BSMapPositionViewController *
TestBSMapPositionViewController::present(BSMapPositionViewController *screen) {
    // A screen passed in is shown as it is, so its caller must have set the delegate. It gets a
    // new navigation stack on each call, which lets the same screen be shown a second time.
    if (!screen) {
        screen = new BSMapPositionViewController;
        screen->setDelegate(&m_listener);
    }
    m_home->navigationController()->presentModalViewController(
        new platform::NavigationController(screen), true);
    return screen;
}

void TestBSMapPositionViewController::buildsMarkerStripAndButtons() {
    auto layer = beijingLines();
    // A shared layer is registered on the MapView class and not on one map, so it has to be taken
    // away again at the end of this test.
    MapView::addSharedLayer(layer);
    BSMapPositionViewController *screen = present();
    UserActions::settle();

    QCOMPARE(UserActions::topScreen(), screen);
    QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("完成"));
    QCOMPARE(UserActions::leftBarButtonTitle(), QStringLiteral("返回"));
    QVERIFY(UserActions::navigationTitle().isEmpty());

    MapView *map = screen->positionMapView();
    QCOMPARE(map->geometry(), QRect(0, 0, 320, 416));
    QCOMPARE(map->mapType(), platform::MapType::Standard);
    QVERIFY(!map->showsUserLocation());
    QVERIFY(std::abs(map->region().span.latitudeDelta - 0.005) < 1e-9);
    // The expected latitude goes through float because BSCommon stores it that way. Narrowing
    // moves 39.905739 by about 0.0000002, far more than the tolerance of 1e-9, so a comparison
    // with the plain double would fail.
    QVERIFY(std::abs(map->region().center.latitude - double(float(kXidan.latitude))) < 1e-9);

    // The marker's middle is the map's middle, and it shows the marker image.
    const auto markers = screen->view()->findChildren<platform::ImageView *>();
    QCOMPARE(markers.size(), 1);
    // QRect::center() rounds down: for the map it gives (159, 207). The marker's own rounded
    // centre must fall on that same pixel.
    QCOMPARE(markers.first()->geometry().center(), map->geometry().center());
    QVERIFY(!markers.first()->image().isNull());
    const auto labels = screen->view()->findChildren<platform::Label *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("请以地图中心定义所在位置"));
    QCOMPARE(labels.first()->geometry(), QRect(0, 0, 320, 40));

    UserActions::saveScreenshot(QStringLiteral("BSMapPositionViewController_xidan"));
    // Zoomed out, the marker sits over the lines and named stations around it.
    map->setRegion({map->region().center, {0.03, 0.03}});
    UserActions::settle();
    UserActions::saveScreenshot(QStringLiteral("BSMapPositionViewController_beijing"));
    MapView::removeSharedLayer(layer);
}

void TestBSMapPositionViewController::doneHandsBackOnlyAReportedCentre() {
    // Pressed before the map reported its first region: nothing goes back.
    auto *early = new BSMapPositionViewController;
    early->setDelegate(&m_listener);
    // The steps are called by hand, with no window and no return to the event loop, so the map has
    // had no chance to report a region when locateDone() runs.
    early->view();
    early->viewWillAppear(false);
    early->locateDone();
    QVERIFY(m_listener.positions.isEmpty());
    delete early;

    // Once the map has reported, "完成" hands back the centre it showed.
    present();
    UserActions::settle();
    QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
    // Checked before settle(), so the delegate must have been called by the time the tap returns
    // and not after the screen has closed.
    QCOMPARE(m_listener.positions.size(), 1);
    QCOMPARE(m_listener.positions.first().first, float(kXidan.latitude));
    QCOMPARE(m_listener.positions.first().second, float(kXidan.longitude));
    UserActions::settle();
    QCOMPARE(UserActions::topScreen(), m_home);
}

void TestBSMapPositionViewController::doneAfterTwoGesturesHandsBackTheSecondCentre() {
    BSMapPositionViewController *screen = present();
    UserActions::settle();
    MapView *map = screen->positionMapView();
    drag(map, QPoint(50, 30));
    const Coordinate afterFirst = map->region().center;
    drag(map, QPoint(-20, -90));
    const Coordinate afterSecond = map->region().center;
    // Makes sure the second drag really moved the map. Otherwise a screen that kept the first
    // centre would pass the comparisons below as well.
    QVERIFY(afterSecond.latitude != afterFirst.latitude);
    QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
    QCOMPARE(m_listener.positions.size(), 1);
    QCOMPARE(m_listener.positions.first().first, float(afterSecond.latitude));
    QCOMPARE(m_listener.positions.first().second, float(afterSecond.longitude));
}

void TestBSMapPositionViewController::backNeverHandsBack() {
    BSMapPositionViewController *screen = present();
    UserActions::settle();
    drag(screen->positionMapView(), QPoint(50, 30));
    // A non-zero value shows that the screen did hold a centre it could have reported, so the
    // empty list below is the doing of "返回".
    QVERIFY(screen->lat() != 0.0f);
    QVERIFY(UserActions::tapBarButton(QStringLiteral("返回")));
    UserActions::settle();
    QVERIFY(m_listener.positions.isEmpty());
    QCOMPARE(UserActions::topScreen(), m_home);
}

void TestBSMapPositionViewController::centreOnZeroIsNotHandedBack() {
    // No position yet: the map opens on 0,0 and that centre counts as unset.
    BSCommon::setLatitude(0);
    BSCommon::setLongitude(0);
    present();
    UserActions::settle();
    // "完成" still closes the screen; it is just the call to the delegate that is left out.
    QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
    QVERIFY(m_listener.positions.isEmpty());
    UserActions::settle();
    QCOMPARE(UserActions::topScreen(), m_home);
}

void TestBSMapPositionViewController::secondAppearanceKeepsZoomAndRecentres() {
    // Parented to the test object so that the screen and its map live on after the first dismissal
    // and can be presented again.
    auto *screen = new BSMapPositionViewController(this);
    screen->setDelegate(&m_listener);
    present(screen);
    UserActions::settle();
    QCOMPARE(screen->count(), 1);
    MapView *map = screen->positionMapView();
    // Wheel events count 120 per notch, so -240 is two notches back, which zooms the map out.
    QWheelEvent wheel(QPointF(160, 208), map->mapToGlobal(QPointF(160, 208)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map, &wheel);
    const double zoomedSpan = map->region().span.longitudeDelta;
    QVERIFY(zoomedSpan > 0.009);
    QVERIFY(UserActions::tapBarButton(QStringLiteral("返回")));
    UserActions::settle();

    // A different position between the two appearances tells the two rules apart: the centre must
    // follow BSCommon, while the span must stay as the user left it.
    BSCommon::setLatitude(31.2304f);
    BSCommon::setLongitude(121.4737f);
    present(screen);
    UserActions::settle();
    QCOMPARE(screen->count(), 2);
    QVERIFY(std::abs(map->region().span.longitudeDelta - zoomedSpan) < 1e-6);
    QVERIFY(std::abs(map->region().center.latitude - double(31.2304f)) < 1e-9);
    QCOMPARE(screen->lat(), 31.2304f);
}

QTEST_MAIN(TestBSMapPositionViewController)
#include "tst_bsmappositionviewcontroller.moc"
