// The gallery of the real app (build/screenshots): the rider's screens on the
// real data of the served cities, where names and badges are longest or most
// crowded. Each picture is named after its screen and what it shows.
#include "AllCities.h"
#include "support/ScreenFixture.h"
#include "support/UserActions.h"

#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Metro/LocalMetroStationViewController.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QTest>

// Takes pictures of app screens filled from the metro store. Qt Test calls initTestCase once to
// fill m_cities, then runs the slots in declared order, the ones with a _data partner once per
// data row. The screen cases put a new controller into m_shown, check that it has something to
// show and hand a file name to shot; cleanup then closes m_shown. emojiNickname builds a whole app
// of its own instead and leaves m_shown alone.
class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_cities.tearDown(); }
    void cleanup();

    void timetables_data();
    void timetables();
    void searches_data();
    void searches();
    void nearbyLongyangRoad();
    void emojiNickname();

private:
    void shot(const QString &name);

    AllCities m_cities;
    ShownScreen m_shown;
};

// A failed check here makes Qt Test skip all the picture cases, so none of them runs on a
// half-filled store.
void TestGallery::initTestCase() {
    UserActions::prepare();
    QVERIFY(m_cities.setUp());
}

// Runs after each data row, also when a check has returned early, so the next case starts with no
// screen open. It follows emojiNickname too, where m_shown was not used, so close must accept
// having nothing to close.
void TestGallery::cleanup() {
    m_shown.close();
    UserActions::settle();
}

// QFileInfo gives size 0 for a file that does not exist, so one check covers both a missing and an
// empty picture. QVERIFY2 returns from shot itself: the test is marked failed, but the calling
// case goes on.
void TestGallery::shot(const QString &name) {
    const QString path = UserActions::saveScreenshot(name);
    QVERIFY2(QFileInfo(path).size() > 0, qPrintable(name));
}

// The row tag becomes the picture's name through currentDataTag, so tags must be unique and fit
// for a file name. An empty station leaves the table unscrolled.
void TestGallery::timetables_data() {
    QTest::addColumn<QString>("cityName");
    QTest::addColumn<QString>("lineName");
    QTest::addColumn<QString>("station"); // scrolled to the top
    QTest::newRow("timetable_shanghai_maglev") << "上海"
                                               << "磁悬浮"
                                               << "";
    QTest::newRow("timetable_shanghai_line2_longyang_road") << "上海"
                                                            << "2号线"
                                                            << "龙阳路";
    QTest::newRow("timetable_shanghai_line10_yuyuan") << "上海"
                                                      << "10号线(航中路-基隆路)"
                                                      << "南京东路";
    QTest::newRow("timetable_guangzhou_airport") << "广州"
                                                 << "3号线(北延段)"
                                                 << "人和";
}

void TestGallery::timetables() {
    QFETCH(QString, cityName);
    QFETCH(QString, lineName);
    QFETCH(QString, station);
    auto *screen = new MetroStationViewController;
    screen->setMetroLine(AllCities::line(cityName, lineName));
    // AllCities::line answers an unknown city or line name with an empty record; asking for a
    // positive id stops the case before such a record is shown.
    QVERIFY(screen->metroLine().lineId() > 0);
    m_shown.showInNavigation(screen);
    QVERIFY(!screen->stationArray().isEmpty());
    if (!station.isEmpty()) {
        const QList<MetroStation> stations = screen->stationArray();
        // Stays -1 when no station has the name, which the check below catches. Were a name to
        // occur twice, the last row would win.
        int row = -1;
        for (int i = 0; i < stations.size(); ++i)
            if (stations[i].stationName() == station)
                row = i;
        QVERIFY(row >= 0);
        platform::TableView *table = screen->stationTableView();
        // Stops one header height short of the row, leaving a strip for the header above it. With
        // a header of 23 and a row top at 500, the offset is 477.
        table->setContentOffset(table->rectForRowAtIndexPath({0, row}).top() -
                                table->rectForHeaderInSection(0).height());
    }
    shot(QTest::currentDataTag());
}

void TestGallery::searches_data() {
    QTest::addColumn<QString>("cityName");
    QTest::addColumn<QString>("typed");
    QTest::newRow("search_guangzhou_airport") << "广州"
                                              << "机场";
    QTest::newRow("search_shanghai_longyang_road") << "上海"
                                                   << "龙阳路";
    QTest::newRow("search_shanghai_terminals") << "上海"
                                               << "航站楼";
    QTest::newRow("search_shanghai_resort") << "上海"
                                            << "度假区";
    QTest::newRow("search_shanghai_branch_lines") << "上海"
                                                  << "路";
}

void TestGallery::searches() {
    QFETCH(QString, cityName);
    QFETCH(QString, typed);
    auto *screen = AllCities::showSearch(m_shown, cityName, typed);
    // showSearch gives null when the text did not reach the search bar, so this must come before
    // the table is asked for.
    QVERIFY(screen);
    QVERIFY(screen->stationTableView()->numberOfRowsInSection(0) > 0);
    shot(QTest::currentDataTag());
}

void TestGallery::nearbyLongyangRoad() {
    // Standing at 龙阳路, where five lines meet.
    std::optional<MetroStation> here;
    // The query matches by likeness and may give several stations; the last one is kept.
    for (const MetroStation &s :
         MetroDBHelper::instance()
             ->queryStationWithLikeName("龙阳路", AllCities::city("上海").cityId())
             .value_or(QList<MetroStation>()))
        here = s;
    QVERIFY(here);
    // The position is set before the screen is created and shown, so the station list is built for
    // this place. The first entry is then expected to be the station itself.
    BSCommon::setLatitude(here->lat());
    BSCommon::setLongitude(here->lng());
    auto *screen = new LocalMetroStationViewController;
    screen->setMetroCity(AllCities::city("上海"));
    m_shown.showInNavigation(screen);
    QVERIFY(!screen->localStationArray().isEmpty());
    QCOMPARE(screen->localStationArray().first().stationName(), QString("龙阳路"));
    shot("nearby_shanghai_longyang_road");
    // The position lives in BSCommon, outside this object, and would otherwise carry over into the
    // cases that follow.
    BSCommon::setLatitude(0);
    BSCommon::setLongitude(0);
}

void TestGallery::emojiNickname() {
    const QString nick = QStringLiteral("地铁迷🚇");
    // The signed-in user is put in place before launch: the id in BSCommon, the id and nickname in
    // the user defaults.
    BSCommon::setUserID(42);
    platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
    d.setObject(42, QStringLiteral("CACHE_PELQIN_USER_ID"));
    d.setObject(nick, QStringLiteral("CACHE_PELQIN_USER_NICK"));
    auto app = std::make_unique<QuorvaneAppDelegate>(QuorvaneAppDelegate::RootScreens{
        new platform::ViewController, new SettingViewController, new platform::ViewController});
    app->applicationDidFinishLaunching();
    // With a fixed clock text the status bar reads the same in every run.
    app->window()->statusBar()->setClockText(QStringLiteral("9:41"));
    UserActions::settle();
    QVERIFY(UserActions::tapTab(1));
    shot("settings_signed_in_emoji");
    // The row is found by its whole text, so this also proves that the nickname reached the
    // settings screen.
    QVERIFY(UserActions::tapRowWithText("注销 " + nick));
    shot("settings_logout_sheet_emoji");
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
    // The app goes first, while the user id is still set; the id is cleared after that.
    app.reset();
    BSCommon::setUserID(0);
    UserActions::settle();
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
