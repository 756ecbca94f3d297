/*
 * Exercises the list of stations near a position, the map on which that position can be set by
 * hand, and the layer of city lines that the maps share. The device position is static state in
 * BSCommon: openNearby sets it before the screen is built, and cleanup sets it back to zero.
 * Expected lists come from expectedNames, which works them out from the database line by line, and
 * are compared with the rows on screen, order included. The last two tests start from the home
 * screen, with the server override pointing at an address where nobody answers.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Model/Metro/MetroLineStationRelation.h"
#include "Classes/UI/Metro/LocalMetroStationViewController.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"
#include "Classes/UI/Metro/Location/MapPositionViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "platform/core/Reachability.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LocationManager.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/ScreenFixture.h"
#include "support/UserActions.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

// The id used both for the screen's city and for the database queries behind the expected lists.
constexpr int kBeijing = 1;
// Kept as float, the type BSCommon and the screen are compared in, so that positions can be
// checked for equality without a rounding step in between.
constexpr float kXidanLat = 39.905739f;
constexpr float kXidanLng = 116.368204f;

float manhattan(float lat, float lng, const MetroStation &s) {
    return std::fabs(s.lat() - lat) + std::fabs(s.lng() - lng);
}

// The stations of the city within range of a position, nearest first, found
// by walking every line rather than by the nearby query.
QStringList expectedNames(int cityId, float lat, float lng, float metres) {
    MetroDBHelper *db = MetroDBHelper::instance();
    // Keyed by station id, so a station reached through several lines is kept once. Iteration runs
    // in id order, which also settles the order of equal distances in the stable sort below.
    std::map<int, MetroStation> unique;
    // A failed query yields an empty list here, and so an empty expectation; tests that need
    // stations check for that separately.
    for (const MetroLine &line : db->queryLineWithCity(cityId).value_or(QList<MetroLine>()))
        for (const MetroStation &s :
             db->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>()))
            unique[s.sid()] = s;
    QList<MetroStation> near;
    // Metres become degrees by dividing by 100000: a range of 2500 gives 0.025. The limit itself
    // is excluded, and a station with either coordinate at zero counts as having no position.
    for (const auto &[id, s] : unique)
        if (s.lat() != 0 && s.lng() != 0 && manhattan(lat, lng, s) < metres / 100000.0f)
            near.append(s);
    // Stable, so stations at the same distance keep the id order they were collected in and the
    // result does not vary between runs.
    std::stable_sort(near.begin(), near.end(), [&](const MetroStation &a, const MetroStation &b) {
        return manhattan(lat, lng, a) < manhattan(lat, lng, b);
    });
    QStringList names;
    for (const MetroStation &s : near)
        names << s.stationName();
    return names;
}

// "3. 西单 | 1 | 4" -> "西单"
QString stationNameOfRow(const QString &row) {
    // The first cut leaves "3. 西单". The second takes everything after the first ". ", so a name
    // that contains ". " itself would stay whole.
    const QString first = row.section(QStringLiteral(" | "), 0, 0);
    return first.section(QStringLiteral(". "), 1);
}

// Keeps the order of the rows, so comparing with expectedNames checks the sorting as well as the
// selection.
QStringList shownNames() {
    QStringList names;
    for (const QString &row : UserActions::rowTexts())
        names << stationNameOfRow(row);
    return names;
}

// Drags the map by the given distance in one gesture, as a finger would.
void dragMap(platform::MapView *map, const QPoint &by) {
    // Starting in the middle leaves room to move in every direction. The content follows the
    // pointer: a drag downwards moves the map's centre north, and a drag to the left moves it
    // east.
    const QPoint start = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, {}, start);
    // The halfway step makes the gesture arrive as a movement in progress and not as a single jump
    // to its end.
    QTest::mouseMove(map, start + by / 2);
    QTest::mouseMove(map, start + by);
    QTest::mouseRelease(map, Qt::LeftButton, {}, start + by);
    UserActions::settle();
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so every row
// starts with a fresh fixture and no position set.
class TestNearbyStations : public QObject {
    Q_OBJECT
private:
    ScreenFixture f;
    // Set by openNearby and cleared by cleanup. Tests that start from the home screen do not call
    // openNearby, so it stays null in them.
    LocalMetroStationViewController *m_nearby = nullptr;

    // The nearby screen of Beijing, pushed above a plain root screen.
    void openNearby(float lat, float lng) {
        // The position has to be in place before the screen is pushed, because the screen searches
        // around the position it finds when it opens and does not follow later changes by itself.
        BSCommon::setLatitude(lat);
        BSCommon::setLongitude(lng);
        // The plain root is there so that the nearby screen is a pushed one, as it is in use, and
        // the map can later be pushed above it and popped again.
        auto *navigation = new platform::NavigationController(new platform::ViewController);
        f.show(navigation);
        m_nearby = new LocalMetroStationViewController;
        MetroCity city;
        city.setCityId(kBeijing);
        city.setCityName(QStringLiteral("北京"));
        m_nearby->setMetroCity(city);
        navigation->pushViewController(m_nearby, false);
        UserActions::settle();
    }

    // Returns null if the button or the sheet's entry cannot be pressed, or if the screen on top
    // is not the map. QVERIFY cannot be used in here because it returns without a value, so
    // callers check the result themselves.
    MapPositionViewController *openMapByHand() {
        if (!UserActions::tapBarButton(QStringLiteral("定位")) ||
            !UserActions::pressAlertButton(QStringLiteral("手动定位")))
            return nullptr;
        UserActions::settle();
        return qobject_cast<MapPositionViewController *>(UserActions::topScreen());
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        // The tests supply every position themselves; one from the machine they run on would
        // change the lists.
        platform::LocationManager::setSystemSourceAllowed(false);
    }

    void init() {
        f.setUp();
        QVERIFY(MetroDBHelper::instance());
    }

    void cleanup() {
        f.tearDown();
        m_nearby = nullptr;
        // Zero stands for "no position yet". These values are static and would otherwise reach the
        // next test.
        BSCommon::setLatitude(0);
        BSCommon::setLongitude(0);
        BSCommon::setLocationManager(nullptr);
    }

    void listsStationsAroundTheDevicePosition() {
        openNearby(kXidanLat, kXidanLng);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("周边站点"));
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("定位"));
        QCOMPARE(UserActions::headerTexts(),
                 QStringList{QStringLiteral("提示：位置错误时请使用手动定位。")});
        // The range is held in metres while the label shows kilometres, so 2500 reads as "2.5".
        QCOMPARE(m_nearby->distanceRange(), 2500.0f);
        QCOMPARE(m_nearby->distanceRangeLabel()->text(), QStringLiteral("2.5"));

        const QStringList rows = UserActions::rowTexts();
        // Has to come before first(), which must not be called on an empty list.
        QVERIFY(!rows.isEmpty());
        // 西单 is where we stand; lines 1 and 4 stop there.
        QCOMPARE(rows.first(), QStringLiteral("1. 西单 | 1 | 4"));
        QCOMPARE(shownNames(), expectedNames(kBeijing, kXidanLat, kXidanLng, 2500));
        // Two lines stop at this station, yet it gets a single row that names both.
        QCOMPARE(shownNames().count(QStringLiteral("西单")), 1);
        UserActions::saveScreenshot(QStringLiteral("nearby_list"));
    }

    void sliderSetsTheRangeInKilometres_data() {
        QTest::addColumn<float>("km");
        QTest::addColumn<QString>("label");
        QTest::addColumn<float>("metres");
        QTest::newRow("0.5 km") << 0.5f << "0.5" << 500.0f;
        QTest::newRow("1 km") << 1.0f << "1.0" << 1000.0f;
        // The range follows the rounded label and not the raw slider value: 1.26 is shown as 1.3
        // and searched as 1300 metres, not 1260.
        QTest::newRow("between tenths") << 1.26f << "1.3" << 1300.0f;
        QTest::newRow("most") << 5.0f << "5.0" << 5000.0f;
    }
    void sliderSetsTheRangeInKilometres() {
        QFETCH(float, km);
        QFETCH(QString, label);
        QFETCH(float, metres);
        openNearby(kXidanLat, kXidanLng);
        QVERIFY(UserActions::moveSlider(UserActions::findSlider(), km));
        QCOMPARE(m_nearby->distanceRangeLabel()->text(), label);
        QCOMPARE(m_nearby->distanceRange(), metres);
        const QStringList expected = expectedNames(kBeijing, kXidanLat, kXidanLng, metres);
        // Keeps the comparison below from passing on two empty lists. Even the shortest range has
        // to find something here.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(shownNames(), expected);
    }

    void stationsStoredAtZeroNeverShow() {
        // Four stations on line 1 around a position near 0,0: only the one
        // with both coordinates set may be listed.
        MetroDBHelper *db = MetroDBHelper::instance();
        const struct {
            int id;
            const char *name;
            float lat, lng;
        } rows[] = {{900001, "零点", 0, 0},
                    {900002, "赤道", 0, 0.002f},
                    {900003, "本初", 0.002f, 0},
                    {900004, "近点", 0.002f, 0.002f}};
        for (const auto &r : rows) {
            MetroStation s;
            s.setSid(r.id);
            s.setStationName(QString::fromUtf8(r.name));
            s.setLat(r.lat);
            s.setLng(r.lng);
            QVERIFY(db->addStationData({s}));
            // Stations are tied to a city through its lines, so without this relation the new
            // station would belong to no city.
            MetroLineStationRelation rel;
            rel.setLineId(1001);
            rel.setStationId(r.id);
            rel.setSeq(900);
            QVERIFY(db->addLineStationRelationData2(rel));
        }
        openNearby(0.001f, 0.001f);
        QCOMPARE(shownNames(), QStringList{QStringLiteral("近点")});
    }

    void noUsablePositionGivesAnEmptyList_data() {
        QTest::addColumn<float>("lat");
        QTest::addColumn<float>("lng");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("no fix yet") << 0.0f << 0.0f;
        // Every ordered comparison with NaN is false. A search that skipped stations for being too
        // far would skip none of them, so such a position has to be dealt with explicitly.
        QTest::newRow("NaN latitude") << nan << kXidanLng;
        QTest::newRow("NaN both") << nan << nan;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << kXidanLng;
    }
    void noUsablePositionGivesAnEmptyList() {
        QFETCH(float, lat);
        QFETCH(float, lng);
        openNearby(lat, lng);
        QVERIFY(UserActions::rowTexts().isEmpty());
        QCOMPARE(UserActions::headerTexts(),
                 QStringList{QStringLiteral("提示：位置错误时请使用手动定位。")});
        // Moving to the widest range starts a new search, which must stay empty as well.
        QVERIFY(UserActions::moveSlider(UserActions::findSlider(), 5.0f));
        QVERIFY(UserActions::rowTexts().isEmpty());
        // Taking the device position again changes nothing either.
        QVERIFY(UserActions::tapBarButton(QStringLiteral("定位")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("自动定位")));
        QVERIFY(UserActions::rowTexts().isEmpty());
        // The sheet must have closed, and no error alert may have taken its place.
        QCOMPARE(UserActions::panelCount(), 0);
    }

    void positionSheetOffersAutomaticAndManual() {
        openNearby(kXidanLat, kXidanLng);
        // Holds the full row texts, so the comparison after cancelling covers numbering and line
        // names too.
        const QStringList before = UserActions::rowTexts();
        QVERIFY(UserActions::tapBarButton(QStringLiteral("定位")));
        platform::ActionSheet *sheet = UserActions::topActionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QString());
        QCOMPARE(sheet->actionSheetStyle(), platform::ActionSheet::Style::BlackTranslucent);
        QCOMPARE(UserActions::alertButtons(),
                 (QStringList{QStringLiteral("自动定位"), QStringLiteral("手动定位"),
                              QStringLiteral("取消")}));
        UserActions::saveScreenshot(QStringLiteral("nearby_position_sheet"));

        // Cancelling leaves list and position as they were, even after the
        // device moved meanwhile.
        BSCommon::setLatitude(39.91478f);
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(UserActions::rowTexts(), before);
        QCOMPARE(m_nearby->lat(), kXidanLat);
    }

    void automaticPositionRestartsTheServiceAndTakesItsPosition() {
        platform::LocationManager manager;
        // Hands the screen a manager the test can watch. It only shows whether the service was
        // started; the coordinates still come from BSCommon.
        BSCommon::setLocationManager(&manager);
        openNearby(kXidanLat, kXidanLng);
        // Opening the screen alone must not start the service, otherwise the check after the tap
        // would prove nothing.
        QVERIFY(!manager.isUpdatingLocation());
        // The device has moved to 灵境胡同 since the screen opened.
        BSCommon::setLatitude(39.91478f);
        BSCommon::setLongitude(116.367274f);
        // The device has moved, but the list still shows the old surroundings until a new position
        // is asked for.
        QCOMPARE(UserActions::rowTexts().first(), QStringLiteral("1. 西单 | 1 | 4"));
        QVERIFY(UserActions::tapBarButton(QStringLiteral("定位")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("自动定位")));
        QVERIFY(manager.isUpdatingLocation());
        QCOMPARE(shownNames().value(0), QStringLiteral("灵境胡同"));
        QCOMPARE(shownNames(), expectedNames(kBeijing, 39.91478f, 116.367274f, 2500));
    }

    void handSetPositionSearchesThereAndAutomaticBringsBackTheDevicePosition() {
        openNearby(kXidanLat, kXidanLng);
        MapPositionViewController *map = openMapByHand();
        QVERIFY(map);
        QCOMPARE(UserActions::leftBarButtonTitle(), QStringLiteral("返回"));
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("完成"));
        // The map opens over the device position, zoomed in close.
        const platform::CoordinateRegion region = map->mkMapView()->region();
        // The region is compared with a small tolerance, since the float constants and the map's
        // own calculation need not agree to the last digit. 1e-5 degrees of latitude is roughly
        // one metre.
        QVERIFY(std::fabs(region.center.latitude - kXidanLat) < 1e-5);
        QVERIFY(std::fabs(region.center.longitude - kXidanLng) < 1e-5);
        // The view is not square, so one span is larger than the other. The smaller one shows how
        // far the map was zoomed in.
        QVERIFY(std::min(region.span.latitudeDelta, region.span.longitudeDelta) <= 0.0051);
        QVERIFY(!map->mkMapView()->showsUserLocation());
        UserActions::saveScreenshot(QStringLiteral("nearby_manual_map"));

        // Move north, away from 西单, in three strokes.
        for (int i = 0; i < 3; ++i)
            dragMap(map->mkMapView(), QPoint(0, 300));
        const platform::Coordinate centre = map->mkMapView()->region().center;
        // A shift of 0.008 degrees is less than the 0.025 of the search range, so 西单 may still be
        // listed. What must change is that it no longer comes first.
        QVERIFY(centre.latitude > kXidanLat + 0.008);
        // The screen's values are floats, so the map's centre is narrowed before comparing; the
        // unrounded value could differ in its last digits.
        QCOMPARE(map->lat(), float(centre.latitude));
        QCOMPARE(map->lng(), float(centre.longitude));

        QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), m_nearby);
        QCOMPARE(m_nearby->lat(), float(centre.latitude));
        QCOMPARE(m_nearby->lng(), float(centre.longitude));
        const QStringList there =
            expectedNames(kBeijing, float(centre.latitude), float(centre.longitude), 2500);
        QCOMPARE(shownNames(), there);
        QVERIFY(there.value(0) != QStringLiteral("西单"));
        // The device position is not touched by a hand-set one.
        QCOMPARE(BSCommon::latitude(), kXidanLat);
        QCOMPARE(BSCommon::longitude(), kXidanLng);

        QVERIFY(UserActions::tapBarButton(QStringLiteral("定位")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("自动定位")));
        // The hand-set position has to give way completely: both the stored latitude and the first
        // row return to the device's surroundings.
        QCOMPARE(m_nearby->lat(), kXidanLat);
        QCOMPARE(UserActions::rowTexts().value(0), QStringLiteral("1. 西单 | 1 | 4"));
    }

    void backFromTheMapKeepsThePosition() {
        openNearby(kXidanLat, kXidanLng);
        const QStringList before = UserActions::rowTexts();
        MapPositionViewController *map = openMapByHand();
        QVERIFY(map);
        dragMap(map->mkMapView(), QPoint(0, 300));
        // Shows that the drag really moved the map. Without it, an unchanged list would also
        // result from a gesture that did nothing.
        QVERIFY(map->lat() > kXidanLat);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("返回")));
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), m_nearby);
        QCOMPARE(m_nearby->lat(), kXidanLat);
        QCOMPARE(UserActions::rowTexts(), before);
    }

    // Every map draws the city's lines from one shared layer, built once per
    // city; another city replaces it.
    void mapsShareOneLayerOfTheCitysLines() {
        openNearby(kXidanLat, kXidanLng);
        // Holding the first layer keeps it alive, so a layer built later cannot land at the same
        // address and pass for it in the pointer comparisons below.
        std::shared_ptr<platform::MapViewLinesLayer> first;
        // The layer is taken on the first visit only and compared after the second, so building it
        // again for each map would be noticed.
        for (int visit = 0; visit < 2; ++visit) {
            QVERIFY(openMapByHand());
            if (!first)
                first = CityLinesMapLayer::layer();
            QVERIFY(UserActions::tapBarButton(QStringLiteral("返回")));
            UserActions::settle();
        }
        QVERIFY(first);
        QCOMPARE(CityLinesMapLayer::layer(), first);
        // The list of shared layers is static as well; a count of one shows that the second visit
        // did not register another.
        QCOMPARE(platform::MapView::sharedLayers().size(), std::size_t(1));
        MetroDBHelper *db = MetroDBHelper::instance();
        QCOMPARE(first->lines().size(), db->queryLineWithCity(kBeijing)->size());
        const auto line1 = std::find_if(first->lines().begin(), first->lines().end(),
                                        [](const auto &l) { return l.name == "1号线"; });
        // The iterator is dereferenced below, so a missing line has to end the test here.
        QVERIFY(line1 != first->lines().end());
        QCOMPARE(line1->stations.first().name, QStringLiteral("苹果园"));
        QVERIFY(line1->color.isValid());
        QVERIFY(!line1->loop);
        // The ring line closes on itself.
        const auto line2 = std::find_if(first->lines().begin(), first->lines().end(),
                                        [](const auto &l) { return l.name == "2号线"; });
        QVERIFY(line2 != first->lines().end());
        QVERIFY(line2->loop);

        // Another city must bring a new layer object with its own lines, while the count stays at
        // one because the old layer is replaced and not joined.
        CityLinesMapLayer::showCity(2);
        QCOMPARE(platform::MapView::sharedLayers().size(), std::size_t(1));
        QVERIFY(CityLinesMapLayer::layer() != first);
        QCOMPARE(CityLinesMapLayer::layer()->lines().size(), db->queryLineWithCity(2)->size());
    }

    void mapCentreOnTheEquatorIsNotHandedBack() {
        // No device position yet: the map opens at 0,0, and a centre with a
        // zero coordinate counts as never chosen.
        openNearby(0, 0);
        MapPositionViewController *map = openMapByHand();
        QVERIFY(map);
        dragMap(map->mkMapView(), QPoint(-100, 0)); // east along the equator
        QVERIFY(map->lng() > 0);
        QCOMPARE(map->lat(), 0.0f);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("完成")));
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), m_nearby);
        // The longitude did move on the map, yet it is not taken over either: the centre is
        // accepted or refused as a whole, not one coordinate at a time.
        QCOMPARE(m_nearby->lng(), 0.0f);
        QVERIFY(UserActions::rowTexts().isEmpty());
    }

    // The home screen's first frame shows the city read from the database but
    // waits for nothing else it starts: the maps' layer is read, the position
    // source opened and the logo asked for only once that frame is painted.
    void homeScreenLeavesItsLateWorkUntilAfterItsFirstFrame() {
        QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        // Set before the home screen is created, so that it finds this status from the start.
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
        // The layer is static and may be left from an earlier test. Clearing it first makes sure
        // that a layer seen later was built by this home screen.
        CityLinesMapLayer::showCity(-1); // a city without lines: no layer
        QVERIFY(!CityLinesMapLayer::layer());

        // Records the state at the moment the table is about to paint for the first time. Qt
        // passes an event to a filter before the widget handles it, so whatever is already running
        // here was started too early.
        struct FirstPaint : QObject {
            MetroViewController *home = nullptr;
            bool painted = false;
            bool layerBefore = false;
            bool locatingBefore = false;
            bool logoAskedBefore = false;
            QString cityRow;
            bool eventFilter(QObject *, QEvent *event) override {
                // Later paints are ignored; they could come after the late work has begun and
                // overwrite the values from the first frame.
                if (event->type() == QEvent::Paint && !painted) {
                    painted = true;
                    layerBefore = bool(CityLinesMapLayer::layer());
                    locatingBefore = BSCommon::locationManager() &&
                                     BSCommon::locationManager()->isUpdatingLocation();
                    logoAskedBefore = home->downloader() && home->downloader()->isDownloading();
                    // The cell may not exist yet. The row text then stays empty and the comparison
                    // after the paint fails, instead of the filter crashing.
                    if (platform::TableViewCell *cell =
                            home->metroTableView()->cellForRowAtIndexPath({0, 0}))
                        cityRow = cell->textLabel()->text();
                }
                // Returning false lets the event go on to the table, so the frame is painted as
                // usual.
                return false;
            }
        } probe;
        auto *home = new MetroViewController;
        // Builds the view before it is shown, so the table already exists and the filter can be in
        // place before the first paint.
        home->view();
        probe.home = home;
        // A scrolling Qt widget paints its contents in the viewport, so the paint event has to be
        // caught there and not on the table itself. The probe needs its home pointer before this,
        // as the filter reads through it.
        home->metroTableView()->viewport()->installEventFilter(&probe);
        QVERIFY(BSCommon::locationManager());
        QVERIFY(!BSCommon::locationManager()->isUpdatingLocation());
        f.show(new platform::NavigationController(home));
        // Painting happens through the event loop some time after show, so it has to be waited for
        // before the recorded values mean anything.
        QTRY_VERIFY(probe.painted);
        QVERIFY(!probe.layerBefore);
        QVERIFY(!probe.locatingBefore);
        QVERIFY(!probe.logoAskedBefore);
        QCOMPARE(probe.cityRow, QStringLiteral("选择城市: 北京"));
        // The other half of the rule: the postponed work must still be done, just later. Each
        // piece is awaited on its own, without assuming an order among them.
        QTRY_VERIFY(CityLinesMapLayer::layer());
        QCOMPARE(CityLinesMapLayer::layer()->lines().size(),
                 MetroDBHelper::instance()->queryLineWithCity(kBeijing)->size());
        QTRY_VERIFY(BSCommon::locationManager()->isUpdatingLocation());
        // Asked for once the frame is up; nobody answers there.
        QTRY_VERIFY(home->downloader()->isDownloading() || !home->logoImage()->image().isNull());
        // Both overrides are static and outlive the screen, so they are put back before the next
        // test runs.
        QvSettings::setServerBaseUrlOverride(QString());
        platform::Reachability::setForcedStatus(std::nullopt);
    }

    void homeScreenRowOpensTheNearbyScreen() {
        // The home screen's own services talk to nobody here.
        QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
        // Set before the home screen appears, so the nearby screen opened from it finds a position
        // to search around.
        BSCommon::setLatitude(kXidanLat);
        BSCommon::setLongitude(kXidanLng);
        auto *navigation = new platform::NavigationController(new MetroViewController);
        f.show(navigation);
        UserActions::settle();
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("我的周边站点")));
        UserActions::settle();
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("周边站点"));
        // value(0) gives an empty string for an empty list, so a missing row fails the comparison
        // instead of hitting an assertion as first() could.
        QCOMPARE(UserActions::rowTexts().value(0), QStringLiteral("1. 西单 | 1 | 4"));
        QvSettings::setServerBaseUrlOverride(QString());
        platform::Reachability::setForcedStatus(std::nullopt);
    }
};

// Qt Test runs the slots in the order they are declared, on one instance of the class. That is why
// members and static state are reset in init and cleanup and not in a constructor.
QTEST_MAIN(TestNearbyStations)
#include "tst_nearbystations.moc"
