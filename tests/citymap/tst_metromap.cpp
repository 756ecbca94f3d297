/*
 * Drives the metro map screen in a running UI through first download, offline display from the
 * cache, full screen, cancel, failed replies, a broken cache file, no network and memory warnings.
 * Each case points the server base URL at a local server, builds the screen for one fixed city and
 * then puts it on a navigation stack. The outcome is read from the mapShown and mapUnavailable
 * signals, from the views and alerts, and from the cache file on disk. The base URL override has
 * to come first, because the cache entry is keyed by base URL plus map path.
 */
#include "Classes/UI/Metro/MetroMapViewController.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "platform/core/Reachability.h"
#include "platform/core/Threads.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "support/HttpPeer.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/TestServer.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>

namespace {
// Plays several parts at once: the city's map address, the route the scripted peer answers, the
// tail of the cache key, and the path of the real picture below TestServer's data directory. A new
// value needs a matching picture there.
const QString kMapPath = QStringLiteral("/images/metro/map/1.png");

// A QImage made from a size and format starts with uninitialised pixels, so it is filled before
// the line is drawn. The painter is ended before encoding, so it no longer holds the image when
// the bytes are made.
QByteArray pngOfSize(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 12));
    painter.drawLine(0, 0, width, height);
    painter.end();
    return ::pngBytes(image);
}

// QImage compares by content, so a button's picture can be checked against a freshly loaded copy
// of the resource.
QImage resourceImage(const QString &name) {
    return QImage(platform::Bundle::pathForResource(name, QStringLiteral("png")));
}

// The name is the first part of the expected title: "北京" followed by "地铁线路图". The map address is
// only a path, which gets joined to the server base URL.
MetroCity beijing() {
    MetroCity city;
    city.setCityId(1);
    city.setCityName(QStringLiteral("北京"));
    city.setLineMapUrl(kMapPath);
    return city;
}
} // namespace

class TestMetroMap : public QObject {
    Q_OBJECT

private:
    // Shared by the test functions. Qt Test calls init() and cleanup() around each function and
    // each data row, so the three failure rows below are set up and torn down separately.
    ScreenFixture f;
    // Encoded once in initTestCase() and reused as the good reply. Its 2000 by 1500 pixels are the
    // content size expected wherever a peer's map is shown.
    QByteArray png2000x1500;

    // The city is set before the caller shows the screen, since the title and the map address come
    // from it.
    static MetroMapViewController *newMapScreen() {
        auto *screen = new MetroMapViewController;
        screen->setMetroCity(beijing());
        return screen;
    }

    // Works the path out at each call from the current base URL. Called before the override, it
    // would name the entry of a different server.
    static QString cacheFile() {
        return BSFileCache::filePath(QvSettings::serverBaseUrl() + kMapPath);
    }

    static bool waitShown(MetroMapViewController *screen) {
        QSignalSpy shown(screen, &MetroMapViewController::mapShown);
        return shown.wait(30000);
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        png2000x1500 = pngOfSize(2000, 1500);
    }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Against the real server: the first visit downloads, the second one
    // shows the cached map with the network gone.
    void downloadsOnceThenShowsFromCacheOffline() {
        TestServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QvSettings::setServerBaseUrlOverride(server.baseUrl());
        // The expected size comes from the served file itself. A file that can't be read would
        // give a null image of size 0x0, the same size an empty map screen has, so that is ruled
        // out first.
        const QImage served(server.dataDir() + kMapPath);
        QVERIFY(!served.isNull());

        MetroMapViewController *screen = newMapScreen();
        // The spy exists before the screen is pushed, so a signal sent during the push is still
        // counted.
        QSignalSpy shown(screen, &MetroMapViewController::mapShown);
        platform::NavigationController *nav = f.showPushed(screen);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("北京地铁线路图"));
        // wait() only notices signals that arrive after it starts. If the map was already shown,
        // waiting would run the full 30 seconds and fail, so the count is looked at first. The
        // same pattern is used in the tests below.
        QVERIFY(shown.count() == 1 || shown.wait(30000));
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(screen->mapScrollView()->contentSize(), served.size());
        // The picture sits at the origin at its own size: one image pixel per unit of scroll
        // content, with no scaling to fit.
        QCOMPARE(screen->mapImageView()->geometry(), QRect(QPoint(0, 0), served.size()));
        QVERIFY(QFile::exists(cacheFile()));
        screen->mapScrollView()->setContentOffset(QPoint(1200, 1800));
        UserActions::saveScreenshot("map_shown");

        // Full screen and back.
        QVERIFY(UserActions::tap(screen->fullScreenButton()));
        QVERIFY(screen->fullScreen());
        QVERIFY(platform::Application::sharedApplication()->isStatusBarHidden());
        QVERIFY(!UserActions::isNavigationBarVisible());
        // The button's picture follows the state: metro_contract while in full screen, metro_move
        // again after leaving it.
        QCOMPARE(screen->fullScreenButton()->image(), resourceImage("metro_contract"));
        UserActions::saveScreenshot("map_full_screen");
        QVERIFY(UserActions::tap(screen->fullScreenButton()));
        QVERIFY(!platform::Application::sharedApplication()->isStatusBarHidden());
        QVERIFY(UserActions::isNavigationBarVisible());
        QCOMPARE(screen->fullScreenButton()->image(), resourceImage("metro_move"));

        // The first screen is left before the server stops, and the second visit uses a new screen
        // object. With no server and no network, its map can only come from the cache file.
        QVERIFY(UserActions::tapBackButton());
        UserActions::settle();
        // Kept from before the stop for the last check of this test: the base URL must be the same
        // on both visits, or the second would look under another cache key.
        const QString base = server.baseUrl();
        server.stop();
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);

        MetroMapViewController *again = newMapScreen();
        QSignalSpy shownAgain(again, &MetroMapViewController::mapShown);
        nav->pushViewController(again, false);
        QVERIFY(shownAgain.count() == 1 || shownAgain.wait(30000));
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(again->mapScrollView()->contentSize(), served.size());
        QCOMPARE(QvSettings::serverBaseUrl(), base);
    }

    void cancelDuringDownloadReturnsHomeAndCachesNothing() {
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        HttpPeer::Reply slow = HttpPeer::Reply::bytes(png2000x1500, "image/png");
        // With 1024 bytes per second the download is still under way while the label is read and
        // the cancel button pressed. A full-speed reply could finish before either.
        slow.chunkSize = 1024;
        slow.chunkDelayMs = 1000;
        peer.on(kMapPath, slow);
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());

        MetroMapViewController *screen = newMapScreen();
        platform::NavigationController *nav = f.showPushed(screen);
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("正在下载地铁线路图..."));
        QCOMPARE(UserActions::alertButtons(), QStringList{"取消"});
        // The label stays empty until the first chunk is reported, so the test polls for up to
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->downloadProgress()->downloadLabel()->text().isEmpty(),
                                 5000);
        // One chunk is 1024 / 1024.0 = 1.00K. For a PNG of 20480 bytes the text would be "1.00K /
        // 20.00K". The comparison follows at once, within the second before the next chunk is due.
        QCOMPARE(screen->downloadProgress()->downloadLabel()->text(),
                 QString::asprintf("1.00K / %0.2fK", png2000x1500.size() / 1024.0));
        UserActions::saveScreenshot("map_download_progress");

        QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
        UserActions::settle();
        // Cancelling also leaves the map screen, unlike a failed download, which keeps the user on
        // it.
        QCOMPARE(UserActions::topScreen()->title(), QStringLiteral("home"));
        QCOMPARE(UserActions::panelCount(), 0);
        QVERIFY(!QFile::exists(cacheFile()));

        // The next visit downloads again.
        peer.on(kMapPath, HttpPeer::Reply::bytes(png2000x1500, "image/png"));
        MetroMapViewController *again = newMapScreen();
        QSignalSpy shown(again, &MetroMapViewController::mapShown);
        nav->pushViewController(again, false);
        QVERIFY(shown.count() == 1 || shown.wait(30000));
        QCOMPARE(again->mapScrollView()->contentSize(), QSize(2000, 1500));
        // The cancelled request counts as the first and the complete one as the second. A count of
        // 1 would mean the second visit found something in the cache.
        QCOMPARE(peer.requestCount(kMapPath), 2);
    }

    // Nothing but a decodable image reaches the cache; a later visit tries
    // again and gets the map.
    void failedDownloadCachesNothing_data() {
        // An empty body stands for the PNG, and the status column is then not used. The third row
        // sends that PNG but cuts it after 2000 bytes, so it starts as a real image and never
        // completes.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("dropAfter");
        QTest::newRow("http 500") << 500 << QByteArray("<html>busy</html>") << -1;
        QTest::newRow("not an image") << 200 << QByteArray("<html>login first</html>") << -1;
        QTest::newRow("cut midway") << 200 << QByteArray() << 2000;
    }
    void failedDownloadCachesNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, dropAfter);
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        HttpPeer::Reply bad = body.isEmpty() ? HttpPeer::Reply::bytes(png2000x1500, "image/png")
                                             : HttpPeer::Reply::text(body, status);
        bad.dropAfterBytes = dropAfter;
        peer.on(kMapPath, bad);
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());

        MetroMapViewController *screen = newMapScreen();
        QSignalSpy unavailable(screen, &MetroMapViewController::mapUnavailable);
        platform::NavigationController *nav = f.showPushed(screen);
        QVERIFY(unavailable.count() == 1 || unavailable.wait(30000));
        // Exactly one panel: the error alert has taken the place of the progress alert and is not
        // stacked on it.
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("服务器繁忙，请稍后再操作！"));
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("北京地铁线路图"));
        QCOMPARE(screen->mapScrollView()->contentSize(), QSize(0, 0));
        // The progress text is cleared after a failure, even when part of the file had arrived.
        // QString treats null and empty as equal, so either passes.
        QCOMPARE(screen->downloadProgress()->downloadLabel()->text(), QString());
        QVERIFY(!QFile::exists(cacheFile()));
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("确定")));
        // The alert is dismissed before the back button is tapped, and the screen is left so that
        // the next push is a new visit.
        QVERIFY(UserActions::tapBackButton());
        UserActions::settle();

        // Registering the path again replaces the bad reply, so the second visit gets the whole
        // PNG from the same address and thus under the same cache key.
        peer.on(kMapPath, HttpPeer::Reply::bytes(png2000x1500, "image/png"));
        MetroMapViewController *again = newMapScreen();
        QSignalSpy shown(again, &MetroMapViewController::mapShown);
        nav->pushViewController(again, false);
        QVERIFY(shown.count() == 1 || shown.wait(30000));
        QCOMPARE(again->mapScrollView()->contentSize(), QSize(2000, 1500));
        QVERIFY(QFile::exists(cacheFile()));
    }

    void undecodableCacheFileIsDroppedAndFetchedAgain() {
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        peer.on(kMapPath, HttpPeer::Reply::bytes(png2000x1500, "image/png"));
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());
        // Stored after the override, so it lies under the key the screen will look up. The data
        // begins like a PNG but doesn't decode; the hex escape ends before the P, which is no hex
        // digit, making the first byte 0x89.
        QVERIFY(
            BSFileCache::setCacheData("\x89PNG truncated", QvSettings::serverBaseUrl() + kMapPath));

        MetroMapViewController *screen = newMapScreen();
        QSignalSpy shown(screen, &MetroMapViewController::mapShown);
        f.showPushed(screen);
        QVERIFY(shown.count() == 1 || shown.wait(30000));
        QCOMPARE(screen->mapScrollView()->contentSize(), QSize(2000, 1500));
        // One request shows that the broken entry was found unusable and fetched once. The next
        // check reads the file from disk to prove that the new picture replaced it.
        QCOMPARE(peer.requestCount(kMapPath), 1);
        QCOMPARE(QImage(cacheFile()).size(), QSize(2000, 1500));
    }

    void noCacheAndNoNetworkLeavesTheScreenEmpty() {
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        // The peer could answer with a good map, so the request count of 0 below shows that the
        // forced status alone stops the download.
        peer.on(kMapPath, HttpPeer::Reply::bytes(png2000x1500, "image/png"));
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());
        platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);

        MetroMapViewController *screen = newMapScreen();
        f.showPushed(screen);
        // There is no wait here: the alert must already be up when showPushed() returns.
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("网络不可用"));
        QCOMPARE(UserActions::alertMessage(),
                 QStringLiteral("无法下载地铁线路图，请检查您的网络设置 !"));
        QCOMPARE(UserActions::topScreen(), screen);
        QCOMPARE(screen->mapScrollView()->contentSize(), QSize(0, 0));
        QCOMPARE(peer.requestCount(kMapPath), 0);
        UserActions::saveScreenshot("map_no_network");
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("确定")));
        UserActions::saveScreenshot("map_empty");
    }

    // Coming back to the screen (another screen pushed over it and popped,
    // another tab) loads nothing again; a memory warning while another tab
    // is shown takes the map off its stack.
    void onlyTheFirstAppearanceLoadsAndMemoryWarningsPopWhenAway() {
        HttpPeer peer;
        QVERIFY(peer.isRunning());
        peer.on(kMapPath, HttpPeer::Reply::bytes(png2000x1500, "image/png"));
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());

        // Built by hand because the case needs the navigation stack inside a tab, with a second
        // tab to switch to.
        auto *home = new platform::ViewController;
        home->setTitle(QStringLiteral("home"));
        auto *nav = new platform::NavigationController(home);
        auto *other = new BSViewController;
        other->setTitle(QStringLiteral("other"));
        auto *tabs = new platform::TabBarController;
        tabs->setViewControllers({nav, other});
        f.show(tabs);

        // QPointer turns null when the screen is destroyed, which the end of this test checks. A
        // plain pointer would dangle there.
        QPointer<MetroMapViewController> screen = newMapScreen();
        QSignalSpy shown(screen.data(), &MetroMapViewController::mapShown);
        nav->pushViewController(screen, false);
        QVERIFY(shown.wait(30000));

        auto *over = new BSViewController;
        nav->pushViewController(over, false);
        UserActions::settle();
        nav->popViewControllerAnimated(false);
        UserActions::settle();
        QVERIFY(UserActions::tapTab(1));
        QVERIFY(UserActions::tapTab(0));
        // A second load would run on a worker, so the counts are only compared once no worker is
        // left. Checked earlier, they could miss a load still in progress.
        QTRY_COMPARE(platform::runningWorkerCount(), 0);
        UserActions::settle();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(peer.requestCount(kMapPath), 1);

        // On screen, a warning leaves it alone.
        platform::Application::sharedApplication()->sendMemoryWarning();
        UserActions::settle();
        QCOMPARE(nav->topViewController(), screen.data());

        QVERIFY(UserActions::tapTab(1));
        // The map's tab is now hidden, so this second warning must take the stack back to its
        // root.
        platform::Application::sharedApplication()->sendMemoryWarning();
        UserActions::settle();
        QCOMPARE(nav->topViewController(), home);
        // The pop doesn't have to delete the screen at once, so this polls while events are
        // processed.
        QTRY_VERIFY(screen.isNull());
    }
};

QTEST_MAIN(TestMetroMap)
#include "tst_metromap.moc"
