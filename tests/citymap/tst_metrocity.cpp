/*
 * Drives the city screen through taps, alerts and table rows, and checks the outcome on screen, in
 * the stored city id and in the database. Successful downloads run against one TestServer that
 * lives for the whole class, while failures and slow answers come from an HttpPeer local to the
 * test, which then takes over the server address. init() points the address back at the shared
 * server, so a peer has to be installed after it, inside the test. The helpers create their signal
 * spies before tapping, because an answer can arrive while the tap is still being processed.
 */
#include "Classes/UI/Metro/MetroCityViewController.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "platform/core/Reachability.h"
#include "platform/core/Threads.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/HttpPeer.h"
#include "support/ScreenFixture.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QSignalSpy>

using Accessory = platform::TableViewCell::AccessoryType;

class TestMetroCity : public QObject {
    Q_OBJECT

private:
    ScreenFixture f;
    // Started in initTestCase() and shared by the tests, so what one test requests from it can
    // still be in its log in a later one.
    std::unique_ptr<TestServer> server;

    // The id is set before the screen is shown, so the check mark is in place when the rows are
    // first read. It is handed to the screen only and not stored; a test that compares the stored
    // id with an earlier value has to call storeCityId() itself.
    MetroCityViewController *openCityScreen(int currentCityId) {
        auto *screen = new MetroCityViewController;
        screen->setMetroCityId(currentCityId);
        f.showPushed(screen);
        return screen;
    }

    // Returns one mark per row in row order, so with 北京 current the installed section reads
    // {Checkmark, None}. Comparing the whole list also catches a second mark on a wrong row.
    static QList<Accessory> accessories(platform::TableView *table, int section) {
        QList<Accessory> marks;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
            marks.append(UserActions::cellAt(table, {section, row})->accessoryType());
        return marks;
    }

    // True means that the check ended, not that it found cities: a broken or refused catalogue
    // ends it too, and the caller tells the cases apart by the alert and the sections. False means
    // there was no such button or no signal within 20 seconds.
    static bool checkOtherCities(MetroCityViewController *screen) {
        QSignalSpy checked(screen, &MetroCityViewController::otherCitiesChecked);
        if (!UserActions::tapBarButton(QStringLiteral("更多")))
            return false;
        return checked.count() > 0 || checked.wait(20000);
    }

    // True means that the download came to an end, well or badly; the result is in the alert,
    // which is left open for the caller. The name is given without the leading space of the row
    // text, since rows are found by part of their text.
    static bool addOfferedCity(MetroCityViewController *screen, const QString &name) {
        QSignalSpy finished(screen, &MetroCityViewController::cityDownloadFinished);
        if (!UserActions::tapRowWithText(name) ||
            !UserActions::pressAlertButton(QStringLiteral("添加")))
            return false;
        // A quick answer may already have been handled while the tap settled.
        return finished.count() > 0 || finished.wait(30000);
    }

    // A peer offering 上海 whose city data request gets the given reply.
    static void offerShanghai(HttpPeer &peer, const HttpPeer::Reply &cityReply) {
        peer.on("/api/metro/metroCityList.jsp",
                HttpPeer::Reply::json(R"({"Status":200,"MetroCityList":[{"CityId":3,
                    "CityName":"上海","Version":1}]})"));
        peer.on("/api/metro/metroCityAdd.jsp", cityReply);
        // Replaces the address set by init() for the rest of the test. The peer has to stay alive
        // as long as the test expects answers.
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        server = std::make_unique<TestServer>();
        // A failure here makes Qt Test skip the test functions, instead of letting each one run
        // into its own timeouts.
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    }
    void cleanupTestCase() { server.reset(); }
    // The address is set again for each test because the previous one may have redirected it to a
    // peer that no longer exists.
    void init() {
        f.setUp();
        QvSettings::setServerBaseUrlOverride(server->baseUrl());
    }
    void cleanup() { f.tearDown(); }

    // City 1 is only passed to the screen, so the 2 found in the preferences at the end comes from
    // tapping 广州.
    void choosingAnInstalledCityStoresItAndGoesBack() {
        MetroCityViewController *screen = openCityScreen(1);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("请选择城市"));
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("更多"));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{" 北京", " 广州"}));
        // The installed section has an empty header, which still counts as one entry in the list.
        QCOMPARE(UserActions::headerTexts(), QStringList{QString()});
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::Checkmark, Accessory::None}));
        UserActions::saveScreenshot("city_installed_cities");

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("广州")));
        UserActions::settle();
        QCOMPARE(UserActions::topScreen()->title(), QStringLiteral("home"));
        QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(2));
    }

    // Against the real server: the catalogue, the confirmation, the download
    // and the installation, until no city is left to offer.
    void addingOfferedCitiesInstallsAndSelectsThem() {
        MetroCityViewController *screen = openCityScreen(1);
        QVERIFY(checkOtherCities(screen));
        // When there is something to offer, the check must end without an alert; the new section
        // is the whole answer.
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("更多"));
        QCOMPARE(UserActions::headerTexts(),
                 (QStringList{QString(), QStringLiteral("其他的城市（数据未安装）")}));
        // Section 1 holds only cities that are not installed. Their ids, 3 and 4, show up below
        // when each becomes the stored city.
        QCOMPARE(UserActions::rowTexts(1), (QStringList{" 上海", " 深圳"}));
        QCOMPARE(accessories(screen->cityTableView(), 1),
                 (QList<Accessory>{Accessory::None, Accessory::None}));
        UserActions::saveScreenshot("city_offered_cities");

        // "取消" in the confirmation sends nothing.
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("上海")));
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("添加数据提示"));
        QCOMPARE(UserActions::alertMessage(), QStringLiteral("您确定要添加上海的地铁数据吗？"));
        QCOMPARE(UserActions::alertButtons(), (QStringList{"添加", "取消"}));
        UserActions::saveScreenshot("city_add_confirmation");
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
        UserActions::settle();
        QCOMPARE(UserActions::panelCount(), 0);
        QVERIFY(!screen->connection()->isRunning());
        // This relies on the order of the tests: Qt Test runs them as declared, and the one before
        // this downloads nothing from the shared server. A test that adds a city and is placed
        // earlier could leave this request in the log.
        QVERIFY(!server->serverLog().contains("metroCityAdd"));

        // A new spy for the second attempt, created before the tap so that a quick answer is not
        // missed.
        QSignalSpy finished(screen, &MetroCityViewController::cityDownloadFinished);
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("上海")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("添加")));
        // A local server can deliver the whole city inside the tap's event
        // processing; the progress alert is checked while it is still up (the
        // progress figures have their own test against a paced peer).
        if (finished.count() == 0) {
            QCOMPARE(UserActions::alertTitle(), QStringLiteral("正在下载数据..."));
            QCOMPARE(UserActions::alertButtons(), QStringList{"取消"});
            UserActions::saveScreenshot("city_download_progress");
        }
        QVERIFY(finished.count() > 0 || finished.wait(30000));

        // Exactly one panel: the progress alert must be gone when the success alert is up.
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("数据安装成功 ！"));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{" 北京", " 广州", " 上海"}));
        // Installing also selects: the mark leaves 北京 for the new row, and the stored id follows
        // below.
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::None, Accessory::None, Accessory::Checkmark}));
        QCOMPARE(UserActions::rowTexts(1), QStringList{" 深圳"});
        QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(3));
        // The new row gets its logo like the others.
        QTRY_VERIFY(
            !UserActions::cellAt(screen->cityTableView(), {0, 2})->imageView()->image().isNull());
        // The figures are cleared once the download ends, otherwise the next progress alert would
        // open with the old ones.
        QCOMPARE(screen->downloadProgress()->downloadLabel()->text(), QString());
        QCOMPARE(screen->downloadProgress()->currentContentLength(), 0);
        UserActions::saveScreenshot("city_installed");
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("确定")));

        // The expected number is read from what the server offers, so the test follows changes in
        // the data. It stays 0 if city 3 is not in the catalogue, and the check for more than 0
        // then stops the test before 0 lines could match 0 lines.
        int shanghaiLines = 0;
        for (const QJsonValue &city : server->catalogue().value("Cities").toArray())
            if (city.toObject().value("CityId").toInt() == 3)
                shanghaiLines = int(city.toObject().value("MetroLineList").toArray().size());
        QVERIFY(shanghaiLines > 0);
        QCOMPARE(ScreenFixture::lineCount(3), shanghaiLines);
        QCOMPARE(MetroDBHelper::instance()->queryCityData(3)->cityName(), QStringLiteral("上海"));

        // The last offered city takes its section and header with it.
        QVERIFY(addOfferedCity(screen, QStringLiteral("深圳")));
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("数据安装成功 ！"));
        // With nothing left to offer, section 1 is removed rather than shown empty, so the count
        // drops from 2 to 1.
        QCOMPARE(screen->cityTableView()->numberOfSections(), 1);
        QCOMPARE(UserActions::headerTexts(), QStringList{QString()});
        QCOMPARE(UserActions::rowTexts(0), (QStringList{" 北京", " 广州", " 上海", " 深圳"}));
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::None, Accessory::None, Accessory::None,
                                   Accessory::Checkmark}));
        QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(4));
    }

    // The whole trip from the real home screen: a chosen city and an added
    // one both come back as the home screen's city, lines and all.
    void homeScreenFollowsTheChosenAndTheAddedCity() {
        auto *home = new MetroViewController;
        f.show(new platform::NavigationController(home));
        UserActions::settle();
        // Nothing in this test has stored a city yet, and the home screen shows 北京 by itself.
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 北京"});

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("选择城市")));
        QVERIFY(qobject_cast<MetroCityViewController *>(UserActions::topScreen()));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("广州")));
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), home);
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 广州"});
        // The home screen object is the same as before the trip, so it must have taken up the new
        // city on return: 2 is 广州.
        QCOMPARE(home->metroCity()->cityId(), 2);

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("选择城市")));
        auto *screen = qobject_cast<MetroCityViewController *>(UserActions::topScreen());
        QVERIFY(screen);
        // The reopened city screen gets its current city from the home screen here, not from
        // openCityScreen(), and the mark has to be on the second row.
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::None, Accessory::Checkmark}));
        QVERIFY(checkOtherCities(screen));
        QVERIFY(addOfferedCity(screen, QStringLiteral("上海")));
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("数据安装成功 ！"));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("确定")));
        // Adding a city keeps the city screen open, unlike choosing an installed one, so the test
        // goes back by hand.
        QVERIFY(UserActions::tapBackButton());
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), home);
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 上海"});
        UserActions::saveScreenshot("city_home_after_adding");

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("线路站点")));
        auto *lines = qobject_cast<MetroLineViewController *>(UserActions::topScreen());
        QVERIFY(lines);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("上海地铁线路"));
        // The lines may arrive after the screen is shown, so their number is polled.
        QTRY_COMPARE(lines->lineArray().size(), ScreenFixture::lineCount(3));
        // Without this an empty list would pass: 0 equals 0, and the loop below would have nothing
        // to check.
        QVERIFY(ScreenFixture::lineCount(3) > 0);
        QCOMPARE(UserActions::rowTexts().size(), ScreenFixture::lineCount(3));
        for (const MetroLine &line : lines->lineArray())
            QCOMPARE(line.cityId(), 3);
    }

    // The rows cover an unreadable body, an HTTP error, a refusal inside an HTTP 200 answer, a
    // valid but empty list and no connection. Status 0 is no HTTP status; it tells the test to use
    // a dead address.
    void failedCatalogueOffersNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("garbage") << 200 << QByteArray("<html>oops</html>");
        QTest::newRow("server error") << 500 << QByteArray(R"({"Status":500})");
        QTest::newRow("refused") << 200 << QByteArray(R"({"Status":405})");
        QTest::newRow("empty list") << 200 << QByteArray(R"({"Status":200,"MetroCityList":[]})");
        QTest::newRow("server down") << 0 << QByteArray();
    }
    void failedCatalogueOffersNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        peer.on("/api/metro/metroCityList.jsp", HttpPeer::Reply::json(body, status));
        // "server down": a port nobody listens on any more.
        QString base = peer.baseUrl();
        if (status == 0) {
            // The inner block ends this peer's life before the screen sends anything, while base
            // keeps its address.
            HttpPeer gone;
            base = gone.baseUrl();
        }
        QvSettings::setServerBaseUrlOverride(base);

        MetroCityViewController *screen = openCityScreen(1);
        // The check has to report its end even after a failure; a missing signal would show here
        // as a 20 second timeout.
        QVERIFY(checkOtherCities(screen));
        QCOMPARE(UserActions::alertTitle(), QString());
        // All five cases end in the same message, with no title and no second section.
        QCOMPARE(UserActions::alertMessage(), QStringLiteral("暂无新的城市数据"));
        QCOMPARE(screen->cityTableView()->numberOfSections(), 1);
        QCOMPARE(UserActions::headerTexts(), QStringList{QString()});
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("更多"));
        // The screen looks the same for each row, so one picture is enough.
        if (status == 500)
            UserActions::saveScreenshot("city_no_other_cities");
    }

    void moreWithoutNetworkSendsNothing() {
        HttpPeer peer;
        // The peer does have a city to offer, so a request sent despite the missing network would
        // be counted.
        offerShanghai(peer, HttpPeer::Reply::json("{}"));
        // Forced inside the test, because the status belongs to the running test; cleaning up must
        // lift it again.
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
        openCityScreen(1);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("更多")));
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("网络不可用"));
        QCOMPARE(UserActions::alertMessage(), QStringLiteral("请检查您的网络设置 !"));
        QCOMPARE(UserActions::rightBarButtonTitle(), QStringLiteral("更多"));
        // A count of 0 right after the tap would prove little, since a request could still be on
        // its way from a worker. Waiting until no worker runs and then settling gives a wrong
        // request time to reach the peer.
        QTRY_COMPARE(platform::runningWorkerCount(), 0);
        UserActions::settle();
        QCOMPARE(peer.requestCount("/api/metro/metroCityList.jsp"), 0);
    }

    // Whatever goes wrong with the city data, nothing is installed or
    // selected and the city stays on offer.
    void failedCityDownloadChangesNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("dropAfter");
        QTest::addColumn<QString>("message");
        // The two messages separate the two kinds of failure: an HTTP error or a broken connection
        // gives the first, a complete answer that cannot be installed gives the second.
        const QString busy = QStringLiteral("服务器繁忙，请稍后再操作！");
        const QString failed = QStringLiteral("数据安装失败！");
        QTest::newRow("http 500") << 500 << QByteArray("{}") << -1 << busy;
        // The connection drops after 100 of the 4096 bytes. The other rows use -1 and send their
        // answer whole.
        QTest::newRow("cut midway") << 200 << QByteArray(4096, '{') << 100 << busy;
        QTest::newRow("garbage") << 200 << QByteArray("not json at all") << -1 << failed;
        // HTTP succeeds here and only the status inside the JSON reports the error.
        QTest::newRow("status 500 inside")
            << 200 << QByteArray(R"({"Status":500,"CityId":3,"Version":1})") << -1 << failed;
        QTest::newRow("no city") << 200 << QByteArray(R"({"Status":200,"MetroLineList":[]})") << -1
                                 << failed;
        // Well formed, but for city 9 while 3 was asked for. It must be refused as a whole, so
        // neither the city nor its line may reach the database.
        QTest::newRow("another city")
            << 200 << QByteArray(R"({"Status":200,"CityId":9,"CityName":"X","Version":1,
                             "MetroLineList":[{"LineId":900,"LineName":"X1","Version":1}]})")
            << -1 << failed;
    }
    void failedCityDownloadChangesNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, dropAfter);
        QFETCH(QString, message);
        HttpPeer peer;
        HttpPeer::Reply reply = HttpPeer::Reply::json(body, status);
        reply.dropAfterBytes = dropAfter;
        offerShanghai(peer, reply);
        // Storing 1 first gives the failure something it could overwrite, so the later comparison
        // shows that the old choice survived.
        ScreenFixture::storeCityId(1);

        MetroCityViewController *screen = openCityScreen(1);
        QVERIFY(checkOtherCities(screen));
        QVERIFY(addOfferedCity(screen, QStringLiteral("上海")));
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(UserActions::alertTitle(), message);
        if (QTest::currentDataTag() == QLatin1String("no city"))
            UserActions::saveScreenshot("city_install_failed");

        QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(1));
        // Still the two shipped cities. The next line looks for lines of city 9, which would be
        // there if the answer for the wrong city had been written before its id was compared.
        QCOMPARE(MetroDBHelper::instance()->queryAllCity()->size(), 2);
        QCOMPARE(ScreenFixture::lineCount(9), 0);
        QCOMPARE(UserActions::rowTexts(1), QStringList{" 上海"});
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::Checkmark, Accessory::None}));
        // A failed download has to clear the figures just like a successful one.
        QCOMPARE(screen->downloadProgress()->currentContentLength(), 0);
        QCOMPARE(screen->downloadProgress()->contentLength(), 0);
        QCOMPARE(screen->downloadProgress()->downloadLabel()->text(), QString());
        // The progress alert must not keep the failure text, or the next download would open with
        // it.
        QCOMPARE(screen->downloadProgress()->downloadAlertView()->title(),
                 QStringLiteral("正在下载数据..."));
    }

    // Figures while the answer trickles in; "取消" stops it silently, and the
    // next download counts from zero again.
    void progressThenCancel() {
        HttpPeer peer;
        // The body is 10240 bytes, shown as 10.00K with 1024 bytes to the K. It goes out in four
        // chunks of 2560, so the first shows 2.50K and a progress of 2560 / 10240 = 0.25. Spaces
        // are enough because the download is cancelled before anything is parsed.
        HttpPeer::Reply slow = HttpPeer::Reply::json(QByteArray(10240, ' '));
        slow.chunkSize = 2560;
        // The pause between chunks must be long enough for the polling below to catch the first
        // figure and for the cancel to come before the second.
        slow.chunkDelayMs = 1500;
        offerShanghai(peer, slow);

        MetroCityViewController *screen = openCityScreen(1);
        QVERIFY(checkOtherCities(screen));
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("上海")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("添加")));
        QTRY_COMPARE_WITH_TIMEOUT(screen->downloadProgress()->downloadLabel()->text(),
                                  QStringLiteral("2.50K / 10.00K"), 5000);
        QCOMPARE(screen->downloadProgress()->downloadProgressView()->progress(), 0.25f);

        // From here on the answer must have no effect: no alert, no running connection, figures
        // back at zero.
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
        UserActions::settle();
        QCOMPARE(UserActions::panelCount(), 0);
        QVERIFY(!screen->connection()->isRunning());
        QCOMPARE(screen->downloadProgress()->downloadLabel()->text(), QString());
        QCOMPARE(screen->downloadProgress()->downloadProgressView()->progress(), 0.0f);
        QCOMPARE(screen->downloadProgress()->currentContentLength(), 0);
        // The peer is done with the cancelled answer.
        QTRY_COMPARE_WITH_TIMEOUT(peer.answeredCount("/api/metro/metroCityAdd.jsp"), 1, 10000);
        // Only after the peer has finished is a late reaction ruled out, so the panels and the
        // database are looked at again at this point.
        UserActions::settle();
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(MetroDBHelper::instance()->queryAllCity()->size(), 2);

        QVERIFY(UserActions::tapRowWithText(QStringLiteral("上海")));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("添加")));
        // The first chunk must read 2.50K again. Had the count gone on from the cancelled
        // download, it would start at 5.00K or more.
        QTRY_COMPARE_WITH_TIMEOUT(screen->downloadProgress()->downloadLabel()->text(),
                                  QStringLiteral("2.50K / 10.00K"), 5000);
    }
};

// The test class is defined in a .cpp file, so the moc output included below has to come after it
// for its slots and signals to be known.
QTEST_MAIN(TestMetroCity)
#include "tst_metrocity.moc"
