/*
 * Runs the application delegate with recording screens as its roots and checks which one it opens
 * at launch, how it swaps the login stack and the tab bar, and how quitting treats network
 * workers. init creates the AppState before the delegate, and cleanup destroys them in the
 * opposite order. Launch picks home or login from the stored user id; later tests switch with
 * loadHomeView and login, one of them comparing the shared hook log. The worker test uses a local
 * HTTP server whose answers are held back.
 */
#include "Recorder.h"
#include "support/AppState.h"
#include "support/UserActions.h"

#include "Classes/Common/Common.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <httplib.h>

#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace platform;

class TestAppDelegate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void init() {
        m_state = std::make_unique<AppState>();
        QVERIFY(m_state->isValid());
        // The user id is static state in Common, so an id set by one data row would otherwise
        // still be there for the next.
        Common::setUserID(0);
        m_log.clear();
        m_delegate = std::make_unique<QuorvaneAppDelegate>(QuorvaneAppDelegate::RootScreens{
            new RecordingScreen("Metro", &m_log), new RecordingScreen("Settings", &m_log),
            new RecordingScreen("Login", &m_log)});
    }
    void cleanup() {
        m_delegate.reset();
        m_state.reset();
    }

    // In these rows home opens for a stored value that converts to a nonzero number, whether held
    // as text or as a number. Nothing, 0, "0" and "abc" all lead to the login screen with user id
    // 0.
    void launchDecision_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("home");
        QTest::addColumn<int>("userId");
        QTest::newRow("nothing stored") << QVariant() << false << 0;
        QTest::newRow("zero") << QVariant(0) << false << 0;
        QTest::newRow("text zero") << QVariant("0") << false << 0;
        QTest::newRow("not a number") << QVariant("abc") << false << 0;
        QTest::newRow("text id") << QVariant("123") << true << 123;
        QTest::newRow("number id") << QVariant(456) << true << 456;
    }
    void launchDecision() {
        QFETCH(QVariant, stored);
        QFETCH(bool, home);
        QFETCH(int, userId);
        // An invalid QVariant stands for a key that was never written, so that row stores nothing.
        // The value has to be in place before launch, which reads it.
        if (stored.isValid())
            UserDefaults::standardUserDefaults().setObject(stored, "CACHE_PELQIN_USER_ID");
        m_delegate->applicationDidFinishLaunching();
        QCOMPARE(UserActions::window(), m_delegate->window());
        QVERIFY(m_delegate->window()->isVisible());
        QCOMPARE(Common::userId(), userId);
        QCOMPARE(Common::applicationId(), 1);
        QCOMPARE(UserActions::topScreen()->title(), QString(home ? "Metro" : "Login"));
        QCOMPARE(m_delegate->window()->subviews().size(), 1);
        // Tab titles are found only when the tab bar is the root, so they must be empty exactly
        // when the login screen is expected.
        QCOMPARE(UserActions::tabTitles().isEmpty(), !home);
    }

    // Each root keeps its state while the other is shown: the pushed Register screen is on top
    // again after login(), and the tab index stays 1. It is loadHomeView() that sets the tab back
    // to 0.
    void switchingKeepsStacksAndHomeStartsOnTheFirstTab() {
        m_delegate->applicationDidFinishLaunching();
        auto *registration = new RecordingScreen("Register", &m_log);
        m_delegate->loginNavigationCtrl()->pushViewController(registration, false);
        m_delegate->loadHomeView();
        QCOMPARE(UserActions::tabTitles(), QStringList({"城市地铁", "设置"}));
        QCOMPARE(UserActions::selectedTab(), 0);
        QVERIFY(UserActions::tapTab(1));
        QCOMPARE(UserActions::topScreen()->title(), QString("Settings"));

        // Drops the hooks logged by launch and the earlier switches, so the comparison below sees
        // just what login() causes.
        m_log.clear();
        m_delegate->login(); // leaves the tab as it was
        QCOMPARE(UserActions::topScreen(), registration);
        QCOMPARE(m_delegate->rootTabBarController()->selectedIndex(), 1);
        // The leaving screen gets both of its hooks before the arriving one gets its first. No
        // "Register:load" is expected, as that view must already have been loaded before the log
        // was cleared.
        QCOMPARE(m_log, QStringList({"Settings:willDisappear", "Settings:didDisappear",
                                     "Register:willAppear", "Register:didAppear"}));
        QCOMPARE(Common::userId(), 0);

        m_delegate->loadHomeView();
        QCOMPARE(UserActions::selectedTab(), 0);
        QCOMPARE(UserActions::topScreen()->title(), QString("Metro"));
        // The login view must have been taken off the window, not merely covered by the tab bar.
        QCOMPARE(m_delegate->window()->subviews(),
                 QList<QWidget *>({m_delegate->rootTabBarController()->view()}));
        m_delegate->loadHomeView(); // twice: still one view on the window
        QCOMPARE(m_delegate->window()->subviews().size(), 1);
    }

    void withoutASettingsScreenTheMetroTabStandsAlone() {
        // Destroys the old delegate first. Assigning directly would build the new one while the
        // old still exists, and its later destruction could then affect what sharedDelegate()
        // returns.
        m_delegate.reset();
        m_delegate = std::make_unique<QuorvaneAppDelegate>(QuorvaneAppDelegate::RootScreens{
            new RecordingScreen("Metro", &m_log), nullptr, new RecordingScreen("Login", &m_log)});
        QCOMPARE(QuorvaneAppDelegate::sharedDelegate(), m_delegate.get());
        m_delegate->applicationDidFinishLaunching();
        m_delegate->loadHomeView();
        QCOMPARE(UserActions::tabTitles(), QStringList({"城市地铁"}));
    }

    // Last: it ends the application's event loop, and requests of workers
    // stay abandoned for the rest of the process.
    void quittingEndsWorkersWithoutWaitingForTheirAnswers() {
        // A server that holds every answer until the test ends.
        httplib::Server server;
        // Raised on the server's threads and read by the test's, hence atomic.
        std::atomic<int> arrived{0};
        QSemaphore held;
        server.Get(".*", [&](const httplib::Request &, httplib::Response &res) {
            ++arrived;
            // Blocks the handler until the guard below hands out permits, so no request can
            // succeed before the test ends.
            held.acquire();
            res.set_content(R"({"Status":200})", "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        QVERIFY(port > 0);
        std::thread listener([&] { server.listen_after_bind(); });
        QTRY_VERIFY(server.is_running());
        // The order matters: blocked handlers are freed first, then the server stops, and only
        // then can its thread be joined. Ten permits are more than the two requests sent here
        // need. As a scope guard it also runs when a later check fails and returns early.
        auto release = qScopeGuard([&] {
            held.release(10);
            server.stop();
            listener.join();
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/version.jsp").arg(port);
        std::atomic<int> failed{0};
        // Runs on worker threads: url is copied, while failed is taken by reference and so must
        // outlive the workers.
        auto ask = [url, &failed] {
            if (!BSNetworkSession::sendSynchronous(BSNetworkSession::Kind::FreshGet, url).ok)
                ++failed;
        };

        m_delegate->applicationDidFinishLaunching();
        platform::detachNewThread(ask);
        // The request must have reached the server before the quit, or abandoning a request under
        // way would not be tested.
        QTRY_COMPARE(arrived.load(), 1);
        // Quitting while the worker waits for its answer: the event loop ends
        // with the worker, long before the request's own time-out.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The quit is queued by a zero timer because quit() has no effect before the event loop is
        // running.
        qApp->exec();
        QCOMPARE(platform::runningWorkerCount(), 0);
        QCOMPARE(failed.load(), 1);

        // One that sends after the quit gives up as soon as it has sent.
        platform::detachNewThread(ask);
        QVERIFY(platform::waitForWorkers(30000));
        // The count reaches 2 although the server is still holding back its answers, so the second
        // request was given up and not answered.
        QCOMPARE(failed.load(), 2);
    }

private:
    std::unique_ptr<AppState> m_state;
    // Declared before m_delegate and therefore destroyed after it, because the recording screens
    // write here through a raw pointer.
    QStringList m_log;
    std::unique_ptr<QuorvaneAppDelegate> m_delegate;
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
