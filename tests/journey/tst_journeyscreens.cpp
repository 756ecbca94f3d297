// The journey planner's screens, used as a rider would from the home menu,
// on the shipped database (Beijing with times, Guangzhou without). Also
// writes their pictures into build/screenshots.

#include "support/ScreenFixture.h"

#include "Classes/Journey/JourneyTime.h"
#include "Classes/UI/Metro/Journey/JourneyMapViewController.h"
#include "Classes/UI/Metro/Journey/JourneyNetworkCache.h"
#include "Classes/UI/Metro/Journey/JourneyPlannerViewController.h"
#include "Classes/UI/Metro/Journey/JourneyStationPickerViewController.h"
#include "Classes/UI/Metro/Journey/JourneyTimeViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/ui/LocationManager.h"
#include "platform/ui/MapView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "support/HttpPeer.h"

#include <QTest>

#include <ctime>

// Drives the journey screens by tapping rows and typing, then compares row texts, headers and the
// planner's plan with fixed values from the shipped database. Each test begins with an empty
// network cache and a local HTTP peer as its server, and usually goes through openPlanner() and
// pick(), which return false when a step lands on the wrong screen, so they belong inside QVERIFY.
// The expected times follow from one clock shared by the whole class, so a test that changes it
// has to put it back. Position and time zone are process-wide too and need the same care.
class TestJourneyScreens : public QObject {
    Q_OBJECT
    ScreenFixture m_fixture;
    // Lives for one test: init() makes it and points the server base URL at it, cleanup() drops it
    // after the screens are gone.
    std::unique_ptr<HttpPeer> m_peer;

    // Gives null when another screen is on top, so a trailing "&& planner()" in the helpers also
    // checks that the navigation ended on the planner.
    JourneyPlannerViewController *planner() const {
        return qobject_cast<JourneyPlannerViewController *>(UserActions::topScreen());
    }

    // Home menu → "换乘查询".
    bool openPlanner(int cityId = 1) {
        // Stored before the home menu is built, so that the menu and the planner opened from it
        // start in this city.
        ScreenFixture::storeCityId(cityId);
        m_fixture.show(new platform::NavigationController(new MetroViewController));
        return UserActions::tapRowWithText(QStringLiteral("换乘查询")) && planner();
    }

    // Picks a station in the picker by typing its name and tapping its row.
    bool pick(const QString &row, const QString &typed) {
        // The row is found by its whole text, which includes the present value: "起点 | 选择车站" at
        // first, but "起点 | 西单" once 西单 has been chosen.
        if (!UserActions::tapRowWithText(row))
            return false;
        auto *picker = qobject_cast<JourneyStationPickerViewController *>(UserActions::topScreen());
        if (!picker || !UserActions::typeInto(UserActions::findSearchBar(), typed))
            return false;
        // A search can list other stations too, so the exact name is looked for instead of taking
        // the first row. The index serves as the row number in section 0, which needs stations()
        // to be in the order shown. Of several stations with one name the first is taken.
        for (int r = 0; r < picker->stations().size(); ++r)
            if (picker->stations().at(r).stationName() == typed)
                return UserActions::tapRow(0, r) && planner();
        // No exact match: the picker stays open, so the caller should stop here.
        return false;
    }

    // On the time screen: a minute of today, leaving then.
    bool setTime(int hour, int minute) {
        // Works only while the planner is still set to leave now; with another time chosen the row
        // reads differently and is not found.
        if (!UserActions::tapRowWithText(QStringLiteral("出发时间 | 现在出发")))
            return false;
        auto *times = qobject_cast<JourneyTimeViewController *>(UserActions::topScreen());
        if (!times || UserActions::rowTexts(0) != QStringList{"现在出发"})
            return false;
        // Only the sliders are moved. The day and the choice between leaving and arriving keep the
        // values the screen opened with, today and leaving, so 23 and 47 come back as "今天 23:47".
        times->hourSlider()->moveTo(float(hour));
        times->minuteSlider()->moveTo(float(minute));
        return UserActions::tapRowWithText(QStringLiteral("确定")) && planner();
    }

    QStringList allRows() const {
        QStringList rows;
        platform::TableView *table = UserActions::findTable();
        for (int s = 0; s < table->numberOfSections(); ++s)
            rows << UserActions::rowTexts(table, s);
        return rows;
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        // Keeps the machine's own position out, so the nearby stations depend on the coordinates a
        // test sets through BSCommon.
        platform::LocationManager::setSystemSourceAllowed(false);
        // 08:00 in China.
        JourneyPlannerViewController::setClock(
            [] { return QDateTime::fromString("2026-12-18T00:00:00Z", Qt::ISODate); });
    }
    void init() {
        m_fixture.setUp();
        // The peer has to exist before its base URL can be read for the override.
        m_peer = std::make_unique<HttpPeer>();
        QvSettings::setServerBaseUrlOverride(m_peer->baseUrl());
        // The cache is static and outlasts a test. Without this, a network built from one test's
        // data, such as after rebuildsAfterAnUpdate() deletes a line, could reach the next test.
        JourneyNetworkCache::clear();
    }
    void cleanup() {
        // The screens go first, while the server they were pointed at still exists.
        m_fixture.tearDown();
        m_peer.reset();
        // The position is global; left set, it would carry over from pickerOffersNearbyStations()
        // into the pickers of later tests.
        BSCommon::setLatitude(0);
        BSCommon::setLongitude(0);
    }

    // The menu keeps its three sections and gains a fourth.
    void homeMenuGainsTheFourthSection() {
        m_fixture.show(new platform::NavigationController(new MetroViewController));
        platform::TableView *menu = UserActions::findTable();
        QCOMPARE(menu->numberOfSections(), 4);
        // This test stores no city id, so the row shows the city a fresh fixture starts with.
        QCOMPARE(UserActions::rowTexts(menu, 0), QStringList{"选择城市: 北京"});
        QCOMPARE(UserActions::rowTexts(menu, 1), (QStringList{"线路图片", "线路站点", "搜索站点"}));
        QCOMPARE(UserActions::rowTexts(menu, 2), QStringList{"我的周边站点"});
        QCOMPARE(UserActions::rowTexts(menu, 3), QStringList{"换乘查询"});
        // An older entry is opened and left again first, which shows that the added section did
        // not shift what the rows above it open.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("我的周边站点")));
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("周边站点"));
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("换乘查询")));
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("换乘查询"));
    }

    // Both ends picked: the journey shows at once; a ride opens its line's
    // timetable, the map shows the journey; starring and swapping work.
    void plansAsSoonAsBothEndsAreSet() {
        QVERIFY(openPlanner());
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 选择车站", "终点 | 选择车站"}));
        QCOMPARE(UserActions::rowTexts(1), QStringList{"出发时间 | 现在出发"});
        UserActions::saveScreenshot(QStringLiteral("journey_planner_empty"));
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("复兴门")));
        // One end alone plans nothing, and the plan can still be read: it just holds no journeys.
        QCOMPARE(planner()->plan().journeys.size(), 0);
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("国贸")));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 复兴门", "终点 | 国贸"}));
        // Section 3 is the first journey, after the ends, the time and the favourite row. When one
        // journey wins on all three counts its header carries all three labels.
        QCOMPARE(UserActions::headerTexts().value(3),
                 QStringLiteral("方案1 · 最快、最少换乘、最少步行"));
        QCOMPARE(UserActions::rowTexts(3),
                 (QStringList{"19分钟  08:03–08:22 | 不用换乘 · 最晚出发 23:58",
                              "1 | 复兴门 → 国贸 | 08:03–08:22 | 开往 环球度假区 · 8站 · 19分钟",
                              "在地图上显示"}));
        UserActions::saveScreenshot(QStringLiteral("journey_result"));

        // Row 0 is the journey's summary, so its first ride is row 1.
        QVERIFY(UserActions::tapRow(3, 1));
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("1号线(北京)"));
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("在地图上显示")));
        auto *map = qobject_cast<JourneyMapViewController *>(UserActions::topScreen());
        QVERIFY(map);
        QCOMPARE(map->journeyLayer()->rides().size(), 1);
        // The row says 8站, which counts the stations travelled to; the layer's list also holds the
        // boarding station, hence 9.
        QCOMPARE(map->journeyLayer()->rides().first().stops.size(), 9);
        const platform::CoordinateRegion shown = map->mapView()->region();
        // The centre may shift by up to 0.01 degrees of longitude: 116.410 passes, 116.420 does
        // not.
        QVERIFY(std::abs(shown.center.longitude - 116.403) < 0.01);
        UserActions::saveScreenshot(QStringLiteral("journey_map"));
        QVERIFY(UserActions::tapBackButton());

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("☆ 收藏")));
        QCOMPARE(UserActions::rowTexts(2).first(), QStringLiteral("★ 已收藏"));
        // A favourite belongs to one direction. After the swap 国贸 → 复兴门 is another pair, so the
        // star row reads as not yet kept.
        QVERIFY(UserActions::tapRightBarButton()); // 交换
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 国贸", "终点 | 复兴门"}));
        QCOMPARE(UserActions::rowTexts(2).first(), QStringLiteral("☆ 收藏"));
        // value(1) gives an empty string when the row is missing, so a lost journey fails the
        // check instead of reading past the list.
        QVERIFY(UserActions::rowTexts(3).value(1).contains("开往 苹果园"));
    }

    // After the last train: said plainly, with the next morning's journey.
    void lastTrainGone() {
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("国贸")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("复兴门")));
        // Ten minutes after the last train at 23:37 that the notice row names.
        QVERIFY(setTime(23, 47));
        QCOMPARE(UserActions::rowTexts(1), QStringList{"出发时间 | 今天 23:47"});
        // The status tells this case from an ordinary plan; the plan still carries journeys, those
        // of the next morning.
        QCOMPARE(planner()->plan().status, JourneyPlan::Status::NextMorning);
        QCOMPARE(UserActions::rowTexts(2), (QStringList{"☆ 收藏", "末班车已过（23:37）"}));
        QCOMPARE(UserActions::findTable()->footerTitleForSection(2),
                 QStringLiteral("以下是明天早上的首班车方案"));
        const QString summary = UserActions::rowTexts(3).first();
        // 05:01 to 05:21 makes the 20 minutes. A latest departure would mislead here, since the
        // journey belongs to the next morning, so its absence is checked as well.
        QVERIFY2(summary.startsWith("20分钟  05:01–05:21") && !summary.contains("最晚出发"),
                 qPrintable(summary));
        UserActions::saveScreenshot(QStringLiteral("journey_last_train"));
    }

    // The time screen: "现在出发" first, any minute of today or the next days,
    // leaving or arriving.
    void arriveByAnyMinute() {
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("天通苑北")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("出发时间 | 现在出发")));
        // Stays usable through the taps below, as choosing a mode or a day does not leave the time
        // screen; only 确定 does.
        auto *times = qobject_cast<JourneyTimeViewController *>(UserActions::topScreen());
        QVERIFY(times);
        QCOMPARE(UserActions::rowTexts(0), QStringList{"现在出发"});
        QCOMPARE(UserActions::rowTexts(1), (QStringList{"出发时间", "到达时间"}));
        QCOMPARE(UserActions::rowTexts(2),
                 (QStringList{"今天 12月18日", "明天 12月19日", "后天 12月20日"}));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("到达时间")));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("明天 12月19日")));
        times->hourSlider()->moveTo(9);
        times->minuteSlider()->moveTo(7);
        // The title follows the chosen mode, and is read before 确定 closes the screen.
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("到达时间"));
        UserActions::saveScreenshot(QStringLiteral("journey_time"));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("确定")));
        QCOMPARE(UserActions::rowTexts(1), QStringList{"到达时间 | 明天 09:07"});
        const JourneyPlan &plan = planner()->plan();
        QVERIFY(plan.arriveBy);
        QCOMPARE(plan.status, JourneyPlan::Status::Ok);
        // Compared as parsed times and not as text; arriving at 09:07 exactly still counts as in
        // time.
        QVERIFY(plan.journeys.first().arrive <= JourneyTime::parse("09:07"));
        // When arriving by a time, the first journey is praised for leaving latest.
        QVERIFY2(UserActions::headerTexts().value(3).contains("出发最晚"),
                 qPrintable(UserActions::headerTexts().value(3)));
        UserActions::saveScreenshot(QStringLiteral("journey_arrive_by"));
        // And back to now.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("到达时间 | 明天 09:07")));
        // This row takes effect by itself: the planner is back without 确定, and the arrival mode is
        // gone along with the day and time.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("现在出发")));
        QCOMPARE(UserActions::rowTexts(1), QStringList{"出发时间 | 现在出发"});
        QVERIFY(!planner()->plan().arriveBy);
    }

    // A walk at the start between two stations of one name shows as a row.
    void startWalk() {
        QVERIFY(openPlanner());
        // Set by id because two stations are called 木樨地, and pick() would take whichever of them
        // is listed first.
        planner()->setFrom(100009); // 木樨地 of 1号线
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("红莲南路")));
        // The walk takes row 1, right after the summary, and pushes the first ride down to row 2.
        QCOMPARE(UserActions::rowTexts(3).value(1),
                 QStringLiteral("从 木樨地 步行至 16号线 木樨地 · 约7分钟"));
        QVERIFY(UserActions::rowTexts(3).value(2).contains("木樨地 → 红莲南路"));
        UserActions::saveScreenshot(QStringLiteral("journey_start_walk"));
    }

    // Recents and favourites are offered before anything is set, per city,
    // and a journey whose station an update removed is dropped quietly.
    void remembersJourneys() {
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("国贸")));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("☆ 收藏")));
        // The destination is changed while 西单 → 国贸 is on screen, so that pair counts as passed
        // over and not as travelled.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("终点 | 国贸")));
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QStringLiteral("东单")));
        QVERIFY(UserActions::tapRow(0, 0));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 西单", "终点 | 东单"}));
        // Leaving the planner with 西单 → 东单 shown is what puts that pair among the recent journeys.
        QVERIFY(UserActions::tapBackButton());

        // A station id no network has, as an update that removed it leaves.
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        // The city's history is one map, so it is read, extended and written back whole; storing
        // just the new entry would lose the favourite and the real recent journey.
        QVariantMap stored = defaults.objectForKey("CACHE_JOURNEY_HISTORY_1").toMap();
        QVariantList recent = stored.value("recent").toList();
        recent.append(QVariantMap{
            {"from", 999999}, {"fromName", "旧站"}, {"to", 100001}, {"toName", "苹果园"}});
        stored.insert("recent", recent);
        // Written between closing the planner and opening it again, so that the new screen reads
        // the altered history.
        defaults.setObject(stored, "CACHE_JOURNEY_HISTORY_1");

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("换乘查询")));
        // mid(2) skips the headers of the ends and the time, leaving those of the history,
        // favourites first.
        QCOMPARE(UserActions::headerTexts().mid(2), (QStringList{"收藏", "最近查询"}));
        QCOMPARE(UserActions::rowTexts(2), QStringList{"★ 西单 → 国贸"});
        // 西单 → 国贸 while the destination was being changed is not a recent
        // journey of its own; 西单 → 东单, shown and left, is.
        QCOMPARE(UserActions::rowTexts(3), QStringList{"西单 → 东单"});
        UserActions::saveScreenshot(QStringLiteral("journey_planner_history"));
        // Both entries are still stored, 西单 → 东单 and the one with id 999999: the unknown station
        // is left out of the list on screen, not erased from the history.
        QCOMPARE(defaults.objectForKey("CACHE_JOURNEY_HISTORY_1")
                     .toMap()
                     .value("recent")
                     .toList()
                     .size(),
                 2);
        // One tap on a remembered journey fills both ends and plans it.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("★ 西单 → 国贸")));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 西单", "终点 | 国贸"}));
        QVERIFY(planner()->plan().hasJourneys());

        // Another city has its own.
        ScreenFixture::storeCityId(2);
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("换乘查询")));
        QCOMPARE(planner()->metroCity().cityName(), QStringLiteral("广州"));
        // Only the ends and the time are left: Beijing's favourite and recent journey do not
        // appear in Guangzhou.
        QCOMPARE(UserActions::findTable()->numberOfSections(), 2);
    }

    // A pair becomes a recent journey when its journeys were shown and the
    // rider went on with them, not while picking the other end, and never
    // without a journey.
    void recentsOnlyWhenShown() {
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("国贸")));
        // Three pairs get planned in turn: 西单 → 国贸, 复兴门 → 国贸 and 复兴门 → 东单. Only the last is on
        // screen when the rider leaves, so it alone is kept.
        QVERIFY(pick(QStringLiteral("起点 | 西单"), QStringLiteral("复兴门")));
        QVERIFY(pick(QStringLiteral("终点 | 国贸"), QStringLiteral("东单")));
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("换乘查询")));
        QCOMPARE(UserActions::headerTexts().mid(2), QStringList{"最近查询"});
        QCOMPARE(UserActions::rowTexts(2), QStringList{"复兴门 → 东单"});
        // Same station: nothing shown, nothing kept.
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("换乘查询")));
        // The row from before is still the only one, so the pair 西单 → 西单 neither joined nor
        // replaced it.
        QCOMPARE(UserActions::rowTexts(2), QStringList{"复兴门 → 东单"});
    }

    // An update that removes a line: the network is built anew, and an end
    // or a remembered journey at one of its stations goes quietly.
    void rebuildsAfterAnUpdate() {
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("香山")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("西单")));
        QVERIFY(planner()->plan().hasJourneys());
        MetroDBHelper *db = MetroDBHelper::instance();
        // Kept to tell a cached network from a rebuilt one: the same call gives an equal result
        // until the data change.
        const auto before = JourneyNetworkCache::networkForCity(1, db);
        QCOMPARE(JourneyNetworkCache::networkForCity(1, db), before); // unchanged data: kept
        // Stays 0 when no line has this name, which stops the test before anything is deleted.
        int westernSuburbs = 0;
        const QList<MetroLine> lines = db->queryLineWithCity(1).value_or(QList<MetroLine>());
        for (const MetroLine &line : lines)
            if (line.lineName() == QStringLiteral("西郊线"))
                westernSuburbs = line.lineId();
        QVERIFY(westernSuburbs);
        // As an update applies it: the line's own stations, then the line.
        QVERIFY(db->deleteStationData(QList<int>{westernSuburbs}));
        QVERIFY(db->deleteLineData(QList<int>{westernSuburbs}));

        // Opening the time screen and going back makes the planner appear again, and that is when
        // it notices the changed data.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("出发时间 | 现在出发")));
        QVERIFY(UserActions::tapBackButton()); // the planner appears again
        QVERIFY(JourneyNetworkCache::networkForCity(1, db) != before);
        // 香山 went with its line and its row is back to the prompt; 西单 still exists and keeps its
        // place.
        QCOMPARE(UserActions::rowTexts(0), (QStringList{"起点 | 选择车站", "终点 | 西单"}));
        // 香山 → 西单 had been shown, but with one end gone it is not offered as a recent journey
        // either.
        QCOMPARE(UserActions::headerTexts().mid(2), QStringList{});
    }

    // The device set to Berlin's time: "now" is still China's clock.
    void deviceInAnotherZone() {
        // A null array means the variable was unset, which differs from set but empty; the end of
        // the test needs this to put back the right state.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; the local QDateTime below has to be built after it.
        tzset();
        // 08:36 on the device, 15:36 in Beijing.
        const QDateTime berlin(QDate(2026, 12, 18), QTime(8, 36));
        // Proves that the zone change took effect: Berlin is one hour ahead of UTC in December.
        // Without it the test could pass without trying another zone.
        QCOMPARE(berlin.toUTC().time(), QTime(7, 36));
        JourneyPlannerViewController::setClock([berlin] { return berlin; });
        QVERIFY(openPlanner());
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("复兴门")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("国贸")));
        const QString summary = UserActions::rowTexts(3).value(0);
        // The clock and the zone are put back before the summary is checked, because a failing
        // QVERIFY2 returns at once and would leave them changed for later tests.
        JourneyPlannerViewController::setClock(
            [] { return QDateTime::fromString("2026-12-18T00:00:00Z", Qt::ISODate); });
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
        // From 15:36 in China the next train leaves at 15:39 and arrives 19 minutes later, at
        // 15:58. Taking the device's 08:36 as the time would give a morning train.
        QVERIFY2(summary.startsWith(QStringLiteral("19分钟  15:39–15:58")), qPrintable(summary));
    }

    // A city without train times: estimates, no latest departure.
    void cityWithoutTimes() {
        QVERIFY(openPlanner(2));
        QVERIFY(pick(QStringLiteral("起点 | 选择车站"), QStringLiteral("体育西路")));
        QVERIFY(pick(QStringLiteral("终点 | 选择车站"), QStringLiteral("广州南站")));
        QVERIFY(planner()->plan().estimated);
        // Only the three characters of 方案1 are compared, so the labels that follow may differ.
        QCOMPARE(UserActions::headerTexts().value(3).left(3), QStringLiteral("方案1"));
        platform::TableView *table = UserActions::findTable();
        QCOMPARE(table->footerTitleForSection(2),
                 QStringLiteral("本市暂无列车时刻数据，时间为估算"));
        const QString summary = UserActions::rowTexts(3).first();
        QVERIFY2(summary.startsWith("约") && !summary.contains("最晚出发"), qPrintable(summary));
        // The clock stands at 08:00, so a ride row with a train time would contain "08:"; an
        // estimated ride must not name one.
        QVERIFY(!UserActions::rowTexts(3).value(1).contains("08:"));
        UserActions::saveScreenshot(QStringLiteral("journey_estimated"));
    }

    // With a position, the picker offers the stations around it first.
    void pickerOffersNearbyStations() {
        // Set before the planner and its picker open. The point lies by 西单, which is therefore the
        // first row.
        BSCommon::setLatitude(39.905739f);
        BSCommon::setLongitude(116.368204f);
        QVERIFY(openPlanner());
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("起点 | 选择车站")));
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("选择起点"));
        QCOMPARE(UserActions::headerTexts(), QStringList{"附近站点"});
        // The row holds its number, the station's name and then its lines, here 1 and 4.
        QCOMPARE(UserActions::rowTexts().first(), QStringLiteral("1. 西单 | 1 | 4"));
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QStringLiteral("国")));
        // Any typed text replaces the nearby list with search results, whose section has an empty
        // header; clearing the field brings the nearby list back.
        QCOMPARE(UserActions::headerTexts(), QStringList{""});
        QVERIFY(!UserActions::rowTexts().isEmpty());
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QString()));
        QCOMPARE(UserActions::headerTexts(), QStringList{"附近站点"});
        // Latin text finds stations as the search screen does, with the
        // matched form under the name.
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QStringLiteral("xd")));
        QCOMPARE(UserActions::headerTexts(), QStringList{""});
        const QString first = UserActions::rowTexts().value(0);
        QVERIFY2(first.startsWith(QStringLiteral("1. 西单")) && first.contains("xd"),
                 qPrintable(first));
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QString()));
        QCOMPARE(UserActions::headerTexts(), QStringList{"附近站点"});
        // A station found by its pinyin is picked like any other.
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), QStringLiteral("xizhimen")));
        QCOMPARE(UserActions::rowTexts().value(0),
                 QStringLiteral("1. 西直门 | 2 | 4 | 13 | Xizhimen"));
        QVERIFY(UserActions::tapRow(0, 0) && planner());
        QCOMPARE(UserActions::rowTexts(0).value(0), QStringLiteral("起点 | 西直门"));
    }
};

// Needs the full application object, unlike the command line test, because screens are shown and
// pictures saved.
QTEST_MAIN(TestJourneyScreens)
#include "tst_journeyscreens.moc"
