/*
 * Checks what BSViewController gives the screens built on it: becoming the current screen on
 * appearing, tinting the navigation bar, reusing one information alert, showing busy indicators
 * and picking an object out of an interface resource. Most tests put a screen in a window and
 * drive it through its own methods and UserActions; the resource test needs no window. Some state
 * is shared by the whole process: the resources are registered once for all tests, while the
 * background colour is reset after each one.
 */
#include "support/UserActions.h"

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QTest>

using namespace platform;

// Cells and a decoy, as interface resources hold them.
class MetroStationTableViewCell : public TableViewCell {
    Q_OBJECT
};
// Needs its own Q_OBJECT: without it className() would name a base class, and the comparison by
// name would fail.
class MetroStationSimpleTableViewCell : public TableViewCell {
    Q_OBJECT
};
class OwnerProxy : public QObject {
    Q_OBJECT
};

class TestBSViewController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        UserActions::prepare();
        // The wanted cell after another object, and a resource with no match.
        NibRegistry::registerNib("MetroStationTableViewCell", [](QObject *) {
            // The factory makes new objects without a parent at each call, so loading the resource
            // twice never yields the same cell.
            return QList<QObject *>{new OwnerProxy, new MetroStationTableViewCell};
        });
        // Neither object has a class called StrayResource, so the lookup has to fall back to the
        // last one in the list.
        NibRegistry::registerNib("StrayResource", [](QObject *) {
            return QList<QObject *>{new OwnerProxy, new MetroStationSimpleTableViewCell};
        });
        NibRegistry::registerNib("EmptyResource", [](QObject *) { return QList<QObject *>{}; });
    }
    void cleanup() {
        for (OverlayPanel *p : OverlayPanel::visiblePanels())
            p->dismissWithClickedButtonIndex(0, false);
        // Null after the resource test, which opens no window; deleting null does nothing.
        delete m_window;
        // The colour is shared by all screens. An invalid QColor means none is set, so the next
        // test starts with the default bar.
        BSCommon::setBackgroundColor(QColor());
    }

    // The current screen must follow what is on display, not what was created last: going back
    // makes the first screen current again.
    void appearingMakesTheScreenCurrent() {
        auto *first = new BSViewController;
        auto *nav = new NavigationController(first);
        m_window = UserActions::showInWindow(nav);
        QCOMPARE(BSCommon::currentActiveViewController(), first);
        auto *second = new BSViewController;
        nav->pushViewController(second, true);
        QCOMPARE(BSCommon::currentActiveViewController(), second);
        QVERIFY(UserActions::tapBackButton());
        QCOMPARE(BSCommon::currentActiveViewController(), first);
    }

    void theNavigationBarTakesTheAppColour() {
        BSCommon::setBackgroundColor(QColor(212, 189, 6));
        auto *nav = new NavigationController(new BSViewController);
        m_window = UserActions::showInWindow(nav);
        QCOMPARE(nav->navigationBar()->tintColor(), QColor(212, 189, 6));
        // The colour is cleared before the next screen is pushed, so the bar must take the value
        // in force when that screen appears and drop the earlier tint.
        BSCommon::setBackgroundColor(QColor());
        auto *next = new BSViewController;
        nav->pushViewController(next, false);
        QVERIFY2(!nav->navigationBar()->tintColor().isValid(), "no colour: the default bar");
    }

    // The alert is created on first use: the getter gives null before that and the same object
    // afterwards, with its texts replaced.
    void oneInformationAlertIsReused() {
        auto *screen = new BSViewController;
        m_window = UserActions::showInWindow(screen);
        QVERIFY(!screen->informationAlert());
        screen->showAlertView("网络不可用", "请检查您的网络设置 !");
        AlertView *alert = screen->informationAlert();
        QCOMPARE(UserActions::alertTitle(), QString("网络不可用"));
        QCOMPARE(UserActions::alertMessage(), QString("请检查您的网络设置 !"));
        QCOMPARE(UserActions::alertButtons(), QStringList{"确定"});
        screen->showAlertView("更新数据成功！");
        QCOMPARE(screen->informationAlert(), alert);
        // A second call while the alert is up must change the panel on display and not stack
        // another on top.
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(UserActions::alertTitle(), QString("更新数据成功！"));
        // The message of the first call must not linger when the second passes only a title.
        QVERIFY(UserActions::alertMessage().isEmpty());
        screen->hideAlertView();
        // Hiding again with nothing on display must be harmless.
        screen->hideAlertView();
        QCOMPARE(UserActions::panelCount(), 0);
        // Shows the alert again after it was hidden, this time with a message and no title.
        screen->showAlertView(QString(), "暂无新的城市数据");
        QVERIFY(UserActions::alertTitle().isEmpty());
        QVERIFY(UserActions::pressAlertButton("确定"));
        QCOMPARE(UserActions::panelCount(), 0);
    }

    void busyIndicators() {
        auto *screen = new BSViewController;
        m_window = UserActions::showInWindow(screen);
        ActivityIndicatorView *busy = screen->activityIndicator();
        // x = 144 centres the 32 wide indicator across 320, the width the cover below also has:
        // (320 - 32) / 2 = 144.
        QCOMPARE(busy->geometry(), QRect(144, 165, 32, 32));
        QCOMPARE(busy->activityIndicatorViewStyle(), ActivityIndicatorView::Style::WhiteLarge);
        QVERIFY(!busy->isAnimating());
        // Added after the indicator and so stacked in front of it; starting the indicator has to
        // raise it again.
        auto *cover = new QWidget(screen->view());
        cover->setGeometry(0, 0, 320, 416);
        cover->show();
        screen->startActivityIndicator();
        QVERIFY(busy->isAnimating());
        // Qt keeps child widgets in stacking order, so the last child is the topmost.
        QCOMPARE(screen->view()->children().last(), busy); // in front of the cover
        screen->stopActivityIndicator();
        QVERIFY(!busy->isAnimating());
        screen->setActivityIndicatorFrame(QRectF(10, 20, 30, 40));
        QCOMPARE(busy->geometry(), QRect(10, 20, 30, 40));

        // This indicator is a flag on the shared Application object, separate from the one in the
        // view, so the test switches it off again.
        screen->startStateBarActivityIndicator();
        QVERIFY(Application::sharedApplication()->isNetworkActivityIndicatorVisible());
        screen->stopStateBarActivityIndicator();
        QVERIFY(!Application::sharedApplication()->isNetworkActivityIndicatorVisible());
    }

    void loadNibNamedFindsTheClassByName_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("className");
        QTest::newRow("class after another object") << "MetroStationTableViewCell"
                                                    << "MetroStationTableViewCell";
        QTest::newRow("no match gives the last object") << "StrayResource"
                                                        << "MetroStationSimpleTableViewCell";
        QTest::newRow("empty resource") << "EmptyResource" << QString();
        QTest::newRow("unknown resource") << "NoSuchResource" << QString();
    }
    void loadNibNamedFindsTheClassByName() {
        QFETCH(QString, resource);
        QFETCH(QString, className);
        BSViewController screen;
        // The test takes ownership of the object returned, since it has no parent to delete it.
        std::unique_ptr<QObject> object(screen.loadNibNamed(resource));
        // A null name marks the rows where loadNibNamed must return null: a resource with no
        // objects and one never registered. Returning here keeps the null pointer from being used
        // below.
        if (className.isNull()) {
            QVERIFY(!object);
            return;
        }
        QVERIFY(object);
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

private:
    QPointer<Window> m_window;
};

QTEST_MAIN(TestBSViewController)
#include "tst_bsviewcontroller.moc"
