/*
 * Drives the home screen, line list, timetable, station search and data update through simulated
 * taps and typing, and compares what they show with fixed texts or with direct queries on the same
 * database. One server process serves the whole run, while init() and cleanup() give every test
 * and data row a new app state. Most tests start with showHome() and move on by tapping rows.
 * Reads and requests finish later than the tap that starts them, so results are awaited with the
 * QTRY macros or by waiting for the workers.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroLineTableViewCell.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Reachability.h"
#include "platform/core/Threads.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "support/HttpPeer.h"
#include "support/ScreenFixture.h"
#include "support/TestServer.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

using platform::IndexPath;

// The metro screens as a rider uses them, against the real server and the
// shipped database (an older Beijing: no 3号线, 12号线 three stations short).
class TestMetroHomeE2e : public QObject {
    Q_OBJECT
private:
    ScreenFixture m_fixture;
    std::unique_ptr<TestServer> m_server;

    // The navigation controller is the root handed to the fixture, so pushed screens and the back
    // button work. The home screen itself is returned because the tests ask it for its state.
    MetroViewController *showHome() {
        auto *home = new MetroViewController;
        m_fixture.show(new platform::NavigationController(home));
        return home;
    }

    // Finds the first row that contains the text, or gives -1. It is a substring match, so a short
    // text may hit an earlier row that merely includes it.
    static int rowOf(platform::TableView *table, const QString &text) {
        const QStringList rows = UserActions::rowTexts(table);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].contains(text))
                return i;
        return -1;
    }

    // Whether the line list holds the line of that name.
    static bool listsLine(platform::TableView *table, const QString &name) {
        // The name must start the row and be followed by the separator. A plain search for "3号线"
        // would also find "13号线" and report a line that is not there.
        const QStringList rows = UserActions::rowTexts(table);
        return std::any_of(rows.begin(), rows.end(),
                           [&](const QString &row) { return row.startsWith(name + " | "); });
    }

    static MetroDBHelper *db() { return MetroDBHelper::instance(); }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        // A failure in initTestCase() makes Qt Test skip all the tests, so a missing build product
        // gives one clear message in place of many odd ones.
        if (!QFile::exists(ScreenFixture::shippedDatabase()) ||
            !QFile::exists(TestServer::executable()))
            QFAIL("the generated metro_db and the server must be built first");
        m_server = std::make_unique<TestServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
    }
    // Runs before every test and every data row. The server address is set again because the test
    // with the down server leaves it pointing at a closed port.
    void init() {
        m_fixture.setUp(AppState::EmptyDocuments);
        MetroLineViewController::setLastMetroCityLine(std::nullopt);
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
    }
    void cleanup() { m_fixture.tearDown(); }

    void firstStartShowsBeijingWithItsLogo() {
        MetroViewController *home = showHome();
        // init() left the documents folder empty, so a file found here was installed while the
        // home screen came up.
        QVERIFY(QFile::exists(platform::documentsDirectory() + "/metro_db"));
        QCOMPARE(UserActions::navigationTitle(), QString("城市地铁"));
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 北京"});
        QCOMPARE(UserActions::rowTexts(1), (QStringList{"线路图片", "线路站点", "搜索站点"}));
        QCOMPARE(UserActions::rowTexts(2), QStringList{"我的周边站点"});
        QCOMPARE(UserActions::panelCount(), 0);
        // The logo comes from the server and sits in the city row only.
        QTRY_VERIFY(!home->logoImage()->image().isNull());
        platform::TableViewCell *cityRow = UserActions::cellAt(home->metroTableView(), {0, 0});
        // The parent widget shows which row holds the logo: the content view of row 0 in section
        // 0.
        QCOMPARE(home->logoImage()->parentWidget(), cityRow->contentView());
        UserActions::saveScreenshot("metro_home");
    }

    // Each home screen starts the position service; it must not outlive the
    // screen and keep running unowned.
    void thePositionServiceGoesWithTheHomeScreen() {
        showHome();
        QVERIFY(BSCommon::locationManager() != nullptr);
        // The test tears the fixture down itself and cleanup() does it again, so tearDown() has to
        // stand a second call. The wait below allows for a service that goes a little later than
        // its screen.
        m_fixture.tearDown();
        QTRY_COMPARE(BSCommon::locationManager(), nullptr);
    }

    void aStoredCityIdThatIsMissingSaysSo() {
        // The id has to be stored before the home screen is made, since the screen looks for its
        // city while starting.
        ScreenFixture::storeCityId(99);
        MetroViewController *home = showHome();
        QCOMPARE(UserActions::alertTitle(), QString("没有地铁数据"));
        QVERIFY(!home->metroCity());
        // The first alert is closed here so that the alert found after the tap below must be a new
        // one.
        QVERIFY(UserActions::pressAlertButton("确定"));
        QCOMPARE(UserActions::rowTexts(1).size(), 3); // the menu still shows
        // Rows that need a city say so again instead of opening empty screens.
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        QCOMPARE(UserActions::alertTitle(), QString("没有地铁数据"));
        QCOMPARE(UserActions::topScreen(), home);
        UserActions::saveScreenshot("metro_home_no_data");
    }

    // main() starts the home screen's first read before the screens exist.
    // The screen then shows what a read of its own would have shown, for
    // files that cannot be read too, and never changes the file it found; a
    // city chosen in between is the one shown. Quitting waits for that read.
    void aReadStartedAheadShowsWhatTheScreenWouldRead_data() {
        QTest::addColumn<QString>("documents");
        QTest::addColumn<int>("cityStoredMeanwhile"); // 0: none
        QTest::addColumn<QString>("cityRow");         // empty: the no-data alert
        QTest::newRow("first start") << "empty" << 0 << "选择城市: 北京";
        QTest::newRow("later start") << "shipped" << 0 << "选择城市: 北京";
        QTest::newRow("city chosen meanwhile") << "shipped" << 2 << "选择城市: 广州";
        QTest::newRow("wrong key") << "other key" << 0 << "";
        QTest::newRow("not a database") << "junk" << 0 << "";
        QTest::newRow("nothing to install") << "no resource" << 0 << "";
    }
    // The order is the point of this test: prepare the file, start the early read and let it
    // finish, perhaps store another city, and only then build the home screen. The screen must
    // then show the right city even when the early read was made for a different one.
    void aReadStartedAheadShowsWhatTheScreenWouldRead() {
        QFETCH(QString, documents);
        QFETCH(int, cityStoredMeanwhile);
        QFETCH(QString, cityRow);
        if (documents == "shipped") {
            // init() has already set up empty documents; this second setUp() replaces them with a
            // folder that holds the shipped database.
            m_fixture.setUp(AppState::ShippedDatabase);
            QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
        }
        const QString dbPath = m_fixture.documentsPath() + "/metro_db";
        if (documents == "other key") {
            // The helper is local to this block, so it is destroyed before the early read opens
            // the same path. Creating a table puts real content under the other key into the file.
            MetroDBHelper other(dbPath);
            QVERIFY(other.openConnection(QStringLiteral("another key")));
            QCOMPARE(other.execute(QStringLiteral("create table t(x)")), 1);
        } else if (documents == "junk") {
            // The file object closes at the end of the block, which also flushes the bytes before
            // anything reads them.
            QFile file(dbPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(3000, '\x5a'));
        }
        QTemporaryDir noResources;
        // A failed QVERIFY or QCOMPARE returns from the test at once. The guard restores the
        // process-wide resource folder on that path too, so later tests still find the shipped
        // files.
        const auto restoreResources =
            qScopeGuard([] { platform::Bundle::setResourceDirectory(AppState::shareDirectory()); });
        if (documents == "no resource")
            platform::Bundle::setResourceDirectory(noResources.path());
        // Keeps the bytes from before the early read. It stays empty when there is no file yet,
        // and the unchanged check at the end is then skipped, because a first start is meant to
        // create the file.
        QByteArray found;
        if (QFile file(dbPath); file.open(QIODevice::ReadOnly))
            found = file.readAll();

        MetroViewController::startFirstReadAhead();
        // Waits up to 10000 ms for the workers. Storing the city after this makes sure it is newer
        // than the finished read; stored earlier, the read might already have picked it up and the
        // case would prove nothing.
        QVERIFY(platform::waitForWorkers(10000));
        if (documents == "empty")
            QVERIFY(QFile::exists(dbPath)); // installed by the time the wait ends
        if (cityStoredMeanwhile)
            ScreenFixture::storeCityId(cityStoredMeanwhile);
        MetroViewController *home = showHome();
        // An empty cityRow marks the rows where the database cannot be used: the alert must be up
        // and no city set. Otherwise no panel may be open.
        if (cityRow.isEmpty()) {
            QCOMPARE(UserActions::alertTitle(), QString("没有地铁数据"));
            QVERIFY(!home->metroCity());
        } else {
            QCOMPARE(UserActions::panelCount(), 0);
            QCOMPARE(UserActions::rowTexts(0), QStringList{cityRow});
        }
        if (documents == "no resource") {
            QVERIFY(!QFile::exists(dbPath)); // no empty file in its place
        } else if (!found.isEmpty()) {
            QFile file(dbPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), found);
        }
    }

    void theLineListIsReadOnceAndKept() {
        MetroViewController *home = showHome();
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        MetroLineViewController *lines = home->metroLineViewCtrl();
        QVERIFY(lines);
        QCOMPARE(UserActions::topScreen(), lines);
        // The list is filled after the screen opens, so the test waits for it. The spy below is
        // made after that first load and therefore counts just the later ones.
        QTRY_VERIFY(!lines->lineArray().isEmpty());
        QSignalSpy loaded(lines, &MetroLineViewController::linesLoaded);
        QCOMPARE(UserActions::navigationTitle(), QString("北京地铁线路"));
        const QStringList rows = UserActions::rowTexts();
        // The row count is compared with a query of its own for city 1, so the test does not
        // depend on how many lines the database holds.
        QCOMPARE(rows.size(), db()->queryLineWithCity(1)->size());
        QCOMPARE(rows.first(), QString("1号线 | 苹果园 - 环球度假区"));
        QVERIFY(!listsLine(lines->lineTableView(), "3号线")); // not shipped
        auto *first = qobject_cast<MetroLineTableViewCell *>(
            UserActions::cellAt(lines->lineTableView(), {0, 0}));
        QVERIFY(first);
        QCOMPARE(first->lineImageView->image().pixelColor(0, 0), QColor(167, 60, 52));
        QCOMPARE(first->accessoryType(),
                 platform::TableViewCell::AccessoryType::DisclosureIndicator);
        QVERIFY(!lines->activityIndicator()->isAnimating());
        UserActions::saveScreenshot("line_list");

        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        QCOMPARE(UserActions::topScreen(), lines); // the same screen object
        // Proving that nothing happens takes three steps: settle so a queued load could start,
        // wait until no worker runs, then settle again so a finished load could deliver its
        // signal. Checking the spy right after the tap would pass too early.
        UserActions::settle();
        QTRY_COMPARE(platform::runningWorkerCount(), 0);
        UserActions::settle();
        QCOMPARE(loaded.size(), 0); // and no second query
        QCOMPARE(UserActions::rowTexts().size(), rows.size());
    }

    void aLongTimetable() {
        showHome();
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        // The lines arrive later than the tap, and tapping a row before then would find nothing.
        QTRY_VERIFY(UserActions::rowTexts().size() > 20);
        QVERIFY(UserActions::tapRowWithText("1号线"));
        auto *stations = qobject_cast<MetroStationViewController *>(UserActions::topScreen());
        QVERIFY(stations);
        QCOMPARE(UserActions::navigationTitle(), QString("1号线(北京)"));
        // The same query the timetable is checked against throughout: its size gives the station
        // count in the header, and its order gives the rows.
        const QList<MetroStation> expected =
            *db()->queryStationWithLine(stations->metroLine().lineId());
        QCOMPARE(UserActions::headerTexts(),
                 QStringList{QString("苹果园 - 环球度假区(%1站)").arg(expected.size())});
        platform::TableView *table = stations->stationTableView();
        QCOMPARE(table->numberOfRowsInSection(0), expected.size());
        UserActions::saveScreenshot("timetable_line1");

        // 西单 changes to 4号线; the shown line has no badge of its own.
        const int xidan = rowOf(table, "西单");
        // Above 0 rules out both -1 for "not found" and the first station, whose up direction
        // would read "终 点".
        QVERIFY(xidan > 0);
        auto *cell =
            qobject_cast<MetroStationTableViewCell *>(UserActions::cellAt(table, {0, xidan}));
        QVERIFY(cell);
        QCOMPARE(cell->currentLineLabel->text(), QString("1"));
        QCOMPARE(cell->downLabel->text(), QString("下 行"));
        QCOMPARE(cell->upLabel->text(), QString("上 行"));
        QVERIFY(cell->tmpLabel1->isVisibleTo(cell));
        QCOMPARE(cell->tmpLabel1->text(), QString("4"));
        QVERIFY(!cell->tmpLabel2->isVisibleTo(cell));
        // The down labels take the first and last time, the up labels the turn times, all from the
        // record with the same index.
        QCOMPARE(cell->downFirstTrainLabel->text(), expected[xidan].firstTime());
        QCOMPARE(cell->upLastTrainLabel->text(), expected[xidan].turnLastTime());

        // Scrolled to the end: the terminus row, and no stray badges anywhere.
        const int last = int(expected.size()) - 1;
        cell = qobject_cast<MetroStationTableViewCell *>(UserActions::cellAt(table, {0, last}));
        QCOMPARE(cell->downLabel->text(), QString("终 点"));
        QCOMPARE(cell->upLabel->text(), QString("上 行"));
        for (int row = 0; row <= last; ++row) {
            auto *c =
                qobject_cast<MetroStationTableViewCell *>(UserActions::cellAt(table, {0, row}));
            const int others =
                int(expected[row].transferLineArray().value_or(QList<MetroLine>()).size()) - 1;
            int shown = 0;
            for (int n = 1; n <= 4; ++n)
                shown += c->transferBadge(n)->isVisibleTo(c) ? 1 : 0;
            QVERIFY2(shown == qMax(0, others), qPrintable(expected[row].stationName()));
        }
        UserActions::saveScreenshot("timetable_line1_end");
        // Taps do nothing.
        QVERIFY(UserActions::tapRow(table, {0, last}));
        QCOMPARE(UserActions::topScreen(), stations);
    }

    void searchRunsOnEveryKeystroke() {
        showHome();
        QVERIFY(UserActions::tapRowWithText("搜索站点"));
        auto *search = qobject_cast<MetroStationSearchViewController *>(UserActions::topScreen());
        QVERIFY(search);
        QCOMPARE(UserActions::navigationTitle(), QString("搜索站点 - (北京)"));
        QCOMPARE(UserActions::rowTexts().size(), 0);
        // Before any search the array is unset. After the text is cleared, at the end of this
        // test, it is set but empty, so the two states can be told apart.
        QVERIFY(!search->stationArray());
        QVERIFY(search->stationSearchBar()->isFirstResponder());

        platform::SearchBar *bar = UserActions::findSearchBar();
        QVERIFY(UserActions::typeInto(bar, "西单"));
        QStringList rows = UserActions::rowTexts();
        QCOMPARE(rows.size(), db()->queryStationWithLikeName("西单", 1)->size());
        QVERIFY2(rows.contains("1. 西单 | 1 | 4"), qPrintable(rows.join(", ")));
        // Typing replaces the earlier text: the results must match a search for "西" alone, which
        // finds more stations than "西单".
        QVERIFY(UserActions::typeInto(bar, "西"));
        rows = UserActions::rowTexts();
        QCOMPARE(rows.size(), db()->queryStationWithLikeName("西", 1)->size());
        QVERIFY(rows.size() > 10);
        UserActions::saveScreenshot("search_results");

        // The search button only hides the keyboard; a result opens nothing.
        QVERIFY(UserActions::pressReturn(bar));
        QVERIFY(!search->stationSearchBar()->isFirstResponder());
        QCOMPARE(UserActions::rowTexts(), rows);
        QVERIFY(UserActions::tapRow(search->stationTableView(), {0, 0}));
        QCOMPARE(UserActions::topScreen(), search);

        // Clearing the text empties the list without asking the database.
        {
            // The counter lives in its own block, so the earlier message handler is back before
            // the checks that follow.
            ScreenFixture::DbOperationCounter operations;
            bar->setText(QString());
            QCOMPARE(operations.count(), 0);
        }
        QCOMPARE(UserActions::rowTexts().size(), 0);
        QVERIFY(search->stationArray().has_value());
    }

    // Texts that could go wrong on the way into a query: a quote that ends an SQL string, a
    // percent sign that LIKE takes as a wildcard, a blank, and a character outside the basic
    // Unicode plane. One more names a station that should not turn up for Beijing.
    void searchTakesTheTextAsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("blank") << " ";
        QTest::newRow("apostrophe") << "'";
        QTest::newRow("wildcard") << "%";
        QTest::newRow("other city only") << "体育西路";
        QTest::newRow("emoji") << "🚇";
    }
    void searchTakesTheTextAsTyped() {
        QFETCH(QString, text);
        showHome();
        QVERIFY(UserActions::tapRowWithText("搜索站点"));
        auto *search = qobject_cast<MetroStationSearchViewController *>(UserActions::topScreen());
        ScreenFixture::DbOperationCounter operations;
        search->stationSearchBar()->setText(text);
        // Read the count before the next comparison, whose own query logs an open as well. At
        // least one operation shows that the text reached the database and was not dropped as
        // blank.
        QVERIFY(operations.count() >= 1);
        // The screen must agree with a direct query for the same text, whatever number that gives,
        // and no alert may appear.
        QCOMPARE(UserActions::rowTexts().size(), db()->queryStationWithLikeName(text, 1)->size());
        QCOMPARE(UserActions::panelCount(), 0);
    }

    void updateInstallsTheNewLinesThenSaysTheCityIsCurrent() {
        MetroViewController *home = showHome();
        // The version is taken before the update so that the later check can ask for a higher one
        // without naming a number.
        const int versionBefore = home->metroCity()->cityVersion();
        // The line list seen before the update must not stay stale after it.
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        QTRY_VERIFY(UserActions::rowTexts().size() > 20);
        QVERIFY(!listsLine(UserActions::findTable(), "3号线"));
        QVERIFY(UserActions::tapBackButton());

        // The spy is connected before the tap, so a quick answer cannot be missed. It keeps
        // counting through the test, which is why the second update waits for 2.
        QSignalSpy finished(home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(UserActions::alertTitle(), QString("更新数据成功！"));
        QCOMPARE(UserActions::panelCount(), 1); // the progress alert is gone
        QVERIFY(home->metroCity()->cityVersion() > versionBefore);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        UserActions::saveScreenshot("update_success");
        QVERIFY(UserActions::pressAlertButton("确定"));

        QVERIFY(UserActions::tapRowWithText("线路站点"));
        // The line list was already read before the update. Finding 3号线 now shows that the kept
        // list was dropped and read again; the wait covers that second read.
        QTRY_VERIFY(listsLine(UserActions::findTable(), "3号线"));
        QVERIFY(UserActions::tapBackButton());

        // The same button again, now with the new version in place: the server has nothing newer,
        // so the alert names the city and offers a single button.
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(UserActions::alertTitle(), QString("更新数据提示"));
        QCOMPARE(UserActions::alertMessage(), QString("北京的地铁数据是最新的，不用更新 ！"));
        QCOMPARE(UserActions::alertButtons(), QStringList{"确定"});
        UserActions::saveScreenshot("update_current");
    }

    void updateWithoutNetworkSendsNothing() {
        MetroViewController *home = showHome();
        // Set after the home screen is up, so it affects the update and not the start. The checks
        // need no wait, as the alert must come at once and no connection may exist.
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
        QVERIFY(UserActions::tapBarButton("更新"));
        QCOMPARE(UserActions::alertTitle(), QString("网络不可用"));
        QCOMPARE(UserActions::alertMessage(), QString("请检查您的网络设置 !"));
        QVERIFY(!home->connection());
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        UserActions::saveScreenshot("update_no_network");
    }

    void updateAgainstADownServerLeavesTheDataAlone() {
        QString closedUrl;
        {
            // The peer picks a port and gives it up at the end of the block. The address stays
            // well formed, but nothing listens there, so the update fails at the connection.
            HttpPeer peer; // a port that answered once and is now closed
            closedUrl = peer.baseUrl();
        }
        QvSettings::setServerBaseUrlOverride(closedUrl);
        MetroViewController *home = showHome();
        // Holds the id and version of every line of city 1 as strings. Comparing the whole list
        // afterwards would reveal a line that was added, removed or changed by the failed update.
        const QStringList linesBefore = *db()->queryLineIdAndVersionStringArray(1);
        QSignalSpy finished(home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(UserActions::alertTitle(), QString("服务器繁忙，请稍后再操作！"));
        // One panel means that the progress alert has closed and just the error is left.
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(*db()->queryLineIdAndVersionStringArray(1), linesBefore);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        UserActions::saveScreenshot("update_server_busy");
    }
};

// The generated moc code is included below because the test class is declared in this source file
// and not in a header.
QTEST_MAIN(TestMetroHomeE2e)
#include "tst_metrohome_e2e.moc"
