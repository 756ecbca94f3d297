/*
 * Drives navigation stacks, tabs, modal screens and the window's root views, and checks what each
 * screen is told and in which order. The recording screens of a test write "name:hook" lines into
 * one shared list; a test acts, compares the whole list or a part of it, and clears it before the
 * next step. Taps and titles go through UserActions, so what the user would see is checked beside
 * the state of the controllers. Each test makes its own window, while the animation switch and the
 * status bar belong to the application and have to be put back after each test.
 */
#include "Recorder.h"
#include "support/UserActions.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QTest>

using namespace platform;

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void cleanup() {
        // The window goes first, so the resets below act on the application once this test's
        // window is gone. Without them a test that turned animations on or hid the status bar
        // would change the ones that run after it.
        delete m_window;
        setAnimationsEnabled(false);
        Application::sharedApplication()->setStatusBarHidden(false);
        UserActions::settle();
    }

    void pushAndPopCallTheHooksInOrder() {
        QStringList log;
        auto *nav = new NavigationController(new RecordingScreen("A", &log));
        m_window = UserActions::showInWindow(nav);
        QCOMPARE(log, QStringList({"A:load", "A:willAppear", "A:didAppear"}));
        log.clear();

        QPointer<RecordingScreen> b = new RecordingScreen("B", &log);
        nav->pushViewController(b, true);
        // The new screen loads before the old one hears anything, and both "will" hooks come
        // before both "did" hooks. The list is complete right after the call, although an animated
        // push was asked for, because animations are off here.
        QCOMPARE(log, QStringList({"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear",
                                   "B:didAppear"}));
        QCOMPARE(UserActions::navigationTitle(), QString("B"));
        // The back button carries the title of the screen beneath, not of the one on top.
        QCOMPARE(UserActions::backButtonTitle(), QString("A"));
        log.clear();

        QVERIFY(UserActions::tapBackButton());
        // No "A:load" here: A kept its view while it was covered.
        QCOMPARE(log,
                 QStringList({"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
        QCOMPARE(UserActions::navigationTitle(), QString("A"));
        // A null title means that there is no back button, as the root has nothing to go back to.
        QVERIFY(UserActions::backButtonTitle().isNull());
        QVERIFY2(!b, "a popped screen the stack adopted is deleted");
    }

    void poppingTheRootOrPushingTwiceKeepsTheStack() {
        QStringList log;
        auto *root = new RecordingScreen("A", &log);
        auto *nav = new NavigationController(root);
        m_window = UserActions::showInWindow(nav);
        // The root never leaves the stack, so one pop returns null and the other an empty list.
        QVERIFY(!nav->popViewControllerAnimated(true));
        QVERIFY(nav->popToRootViewControllerAnimated(false).isEmpty());
        auto *b = new RecordingScreen("B", &log);
        nav->pushViewController(b, false);
        // Pushing the screen that is already on top, or null, is ignored: the stack goes from A to
        // A, B and stays there. The appearance checks below show that the refused pushes did not
        // disturb the hooks either.
        nav->pushViewController(b, false);
        nav->pushViewController(nullptr, false);
        QCOMPARE(nav->viewControllers(), QList<ViewController *>({root, b}));
        QCOMPARE(root->appearance(), ViewController::Appearance::Disappeared);
        QCOMPARE(b->appearance(), ViewController::Appearance::Appeared);
    }

    void pushingWhileAPushSlidesCompletesTheFirst() {
        // With animations off a push would be over before the next line, and there would be no
        // slide to interrupt. cleanup() turns them off again.
        setAnimationsEnabled(true);
        QStringList log;
        auto *a = new RecordingScreen("A", &log);
        auto *nav = new NavigationController(a);
        m_window = UserActions::showInWindow(nav);
        auto *b = new RecordingScreen("B", &log);
        auto *c = new RecordingScreen("C", &log);
        nav->pushViewController(b, true);
        QVERIFY(nav->isTransitioning());
        QVERIFY2(!UserActions::tapBackButton(), "taps are held off while the stack slides");
        // Arrives in mid-slide. The stack first finishes B's push, with its "did" hooks, and only
        // then starts on C.
        nav->pushViewController(c, true);
        QCOMPARE(nav->viewControllers(), QList<ViewController *>({a, b, c}));
        // B came and went in full before C came.
        QCOMPARE(log.mid(log.indexOf("B:willAppear")),
                 QStringList({"B:willAppear", "A:didDisappear", "B:didAppear", "C:load",
                              "B:willDisappear", "C:willAppear"}));
        // C is still sliding when the list above is taken, which is why it stops at
        // "C:willAppear". QTRY_VERIFY runs the event loop until the slide has ended, or fails
        // after a time limit.
        QTRY_VERIFY(!nav->isTransitioning());
        QCOMPARE(a->appearance(), ViewController::Appearance::Disappeared);
        QCOMPARE(b->appearance(), ViewController::Appearance::Disappeared);
        QCOMPARE(c->appearance(), ViewController::Appearance::Appeared);
        // The second pop comes while the first still slides. Both must count: the stack goes from
        // A, B, C to A, B and then to A.
        nav->popViewControllerAnimated(true);
        nav->popViewControllerAnimated(true);
        QTRY_VERIFY(!nav->isTransitioning());
        QCOMPARE(nav->topViewController(), a);
        QCOMPARE(a->appearance(), ViewController::Appearance::Appeared);
        QCOMPARE(UserActions::navigationTitle(), QString("A"));
    }

    void aKeptScreenSurvivesPopsAndComesBack() {
        QStringList log;
        auto *home = new RecordingScreen("Home", &log);
        auto *nav = new NavigationController(home);
        m_window = UserActions::showInWindow(nav);
        // The third argument ties the screen to home, so the stack does not adopt it and popping
        // must not delete it. In the first test B is made without it and is gone after the pop.
        QPointer<RecordingScreen> kept = new RecordingScreen("Lines", &log, home);
        nav->pushViewController(kept, false);
        nav->popViewControllerAnimated(false);
        UserActions::settle();
        QVERIFY(kept);
        nav->pushViewController(kept, false);
        QCOMPARE(nav->topViewController(), kept.data());
        // The view made for the first push is used again, so the second push brings no further
        // load.
        QCOMPARE(log.count("Lines:load"), 1);
        QVERIFY(kept->view()->isVisible());
    }

    void barItemsAndTheirActions() {
        QStringList log;
        auto *screen = new RecordingScreen("A", &log);
        auto *nav = new NavigationController(screen);
        m_window = UserActions::showInWindow(nav);
        int taps = 0;
        // An item whose action replaces itself by a spinner (as an update button does).
        auto *update = new BarButtonItem("更新", BarButtonItem::Style::Done, [&] {
            ++taps;
            auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::White);
            spinner->setGeometry(0, 0, 20, 20);
            spinner->startAnimating();
            screen->navigationItem()->setRightBarButtonItem(new BarButtonItem(spinner));
        });
        screen->navigationItem()->setRightBarButtonItem(update);
        screen->navigationItem()->setLeftBarButtonItem(
            new BarButtonItem("返回", BarButtonItem::Style::Bordered));
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        QCOMPARE(UserActions::leftBarButtonTitle(), QString("返回"));
        QVERIFY(UserActions::tapBarButton("更新"));
        QCOMPARE(taps, 1);
        // UserActions reports an item that holds a spinner by this marker, as it has no title of
        // its own.
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("<spinner>"));
        screen->navigationItem()->setRightBarButtonItem(nullptr);
        QVERIFY(UserActions::rightBarButtonTitle().isNull());
        nav->setNavigationBarHidden(true);
        QVERIFY(!UserActions::isNavigationBarVisible());
        // The screen takes over the room of the hidden navigation bar and leaves out just the
        // status bar.
        QCOMPARE(screen->view()->height(), Window::Height - StatusBar::Height);
    }

    void tabsSwitchWithHooksAndReturnToTheirRoot() {
        QStringList log;
        auto *first = new RecordingScreen("Metro", &log);
        auto *firstNav = new NavigationController(first);
        auto *second = new RecordingScreen("Settings", &log);
        auto *tabs = new TabBarController;
        tabs->setViewControllers({firstNav, new NavigationController(second)});
        m_window = UserActions::showInWindow(tabs);
        // Both titles are there although the second screen is not loaded yet, as the log below
        // shows: a tab's view is loaded when it is first selected.
        QCOMPARE(UserActions::tabTitles(), QStringList({"Metro", "Settings"}));
        QCOMPARE(log, QStringList({"Metro:load", "Metro:willAppear", "Metro:didAppear"}));
        log.clear();
        QVERIFY(UserActions::tapTab(1));
        QCOMPARE(UserActions::selectedTab(), 1);
        // Unlike in a push, the old screen is told that it will disappear before the new one
        // loads.
        QCOMPARE(log, QStringList({"Metro:willDisappear", "Settings:load", "Settings:willAppear",
                                   "Metro:didDisappear", "Settings:didAppear"}));
        // There are two tabs, so 7 is out of range and the selection stays at 1.
        tabs->setSelectedIndex(7);
        QCOMPARE(tabs->selectedIndex(), 1);

        QVERIFY(UserActions::tapTab(0));
        firstNav->pushViewController(new RecordingScreen("Deeper", &log), false);
        // Tab 0 is already selected, so this tap does not switch tabs but takes its stack back to
        // the root.
        QVERIFY(UserActions::tapTab(0));
        QCOMPARE(firstNav->topViewController(), first);
        QCOMPARE(UserActions::topScreen(), first);
    }

    void modalPresentationCoversAndReturns() {
        QStringList log;
        auto *screen = new RecordingScreen("Nearby", &log);
        auto *nav = new NavigationController(screen);
        screen->navigationItem()->setRightBarButtonItem(
            new BarButtonItem("定位", BarButtonItem::Style::Done));
        m_window = UserActions::showInWindow(nav);
        log.clear();
        QPointer<RecordingScreen> map = new RecordingScreen("Map", &log);
        QPointer<NavigationController> modalNav = new NavigationController(map);
        nav->presentModalViewController(modalNav, true);
        QCOMPARE(log, QStringList({"Map:load", "Nearby:willDisappear", "Map:willAppear",
                                   "Nearby:didDisappear", "Map:didAppear"}));
        // The top screen is the one inside the presented stack, not the navigation controller
        // around it.
        QCOMPARE(UserActions::topScreen(), map.data());
        QVERIFY2(!UserActions::tapBarButton("定位"), "the screen beneath takes no taps");
        // A second presentation while one is up goes on top of it.
        auto *extra = new RecordingScreen("Extra", &log);
        map->presentModalViewController(extra, false);
        QCOMPARE(UserActions::topScreen(), extra);
        log.clear();
        // Asked from inside, by the presented stack: everything above goes.
        map->navigationController()->dismissModalViewControllerAnimated(true);
        UserActions::settle();
        QCOMPARE(UserActions::topScreen(), screen);
        // Looks for this one line and leaves open in which order the two covering screens go.
        QVERIFY(log.contains("Nearby:didAppear"));
        // The presented stack was made without an owner, so it is deleted once it has been
        // dismissed.
        QVERIFY(!modalNav);
        QVERIFY(UserActions::tapBarButton("定位"));
        nav->dismissModalViewControllerAnimated(true); // nothing presented: nothing happens
        QCOMPARE(UserActions::topScreen(), screen);
    }

    void statusBarStates() {
        auto *nav = new NavigationController(new ViewController);
        m_window = UserActions::showInWindow(nav);
        auto *app = Application::sharedApplication();
        // Set on the application, but checked on the window's status bar, which has to follow it.
        app->setNetworkActivityIndicatorVisible(true);
        QVERIFY(m_window->statusBar()->isNetworkActivityIndicatorVisible());
        app->setNetworkActivityIndicatorVisible(false);
        QVERIFY(!m_window->statusBar()->isNetworkActivityIndicatorVisible());
        app->setStatusBarHidden(true, true);
        QVERIFY(!m_window->statusBar()->isVisible());
        // With the status bar hidden the view covers the whole window from its top left corner.
        // Below, when the bar returns, the view gives up that height again.
        QCOMPARE(nav->view()->geometry(), QRect(0, 0, Window::Width, Window::Height));
        app->setStatusBarHidden(false);
        QCOMPARE(nav->view()->height(), Window::Height - StatusBar::Height);
    }

    void loginAndHomeExchangeRootViews() {
        QStringList log;
        auto *login = new NavigationController(new RecordingScreen("Login", &log));
        auto *home = new NavigationController(new RecordingScreen("Home", &log));
        m_window = new Window;
        m_window->addSubview(login->view());
        m_window->makeKeyAndVisible();
        log.clear();
        removeFromSuperview(login->view());
        m_window->addSubview(home->view());
        // Adding or removing a root view by hand runs the same hooks as a controller would. Home
        // was made before the log was cleared, yet its load is listed here, so it loads when its
        // view is first asked for.
        QCOMPARE(log, QStringList({"Login:willDisappear", "Login:didDisappear", "Home:load",
                                   "Home:willAppear", "Home:didAppear"}));
        QCOMPARE(m_window->subviews(), QList<QWidget *>({home->view()}));
        QCOMPARE(UserActions::navigationTitle(), QString("Home"));
        removeFromSuperview(login->view()); // not on the window: nothing happens
        QCOMPARE(m_window->subviews().size(), 1);
        // The window was given the views and not their controllers, so the test deletes both
        // controllers itself.
        delete login;
        delete home;
    }

private:
    QPointer<Window> m_window;
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
