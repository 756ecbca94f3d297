/*
 * Exercises alerts and action sheets through simulated presses: which index a button gets, what
 * the delegate hears, how panels stack and cover a screen, and when they go away. Each test starts
 * with a plain screen in a fresh window, shows its panels, presses buttons by their text through
 * UserActions and compares the calls gathered in a Listener. Most panels are locals of their test;
 * cleanup dismisses whatever is still visible and then deletes the window.
 */
#include "support/UserActions.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace platform;

struct Listener : AlertViewDelegate, ActionSheetDelegate {
    QList<QPair<int, int>> clicks; // (tag, index)
    // Indexes without tags. Action sheets add nothing here, since only the alert's dismissal
    // callback is overridden.
    QList<int> dismissals;
    // Optional; runs inside the click callback once the click is recorded, so a test can act on
    // the alert in the middle of a press.
    std::function<void(AlertView *, int)> onClick;
    void alertViewClickedButtonAtIndex(AlertView *a, int index) override {
        clicks.append({a->tag(), index});
        if (onClick)
            onClick(a, index);
    }
    void alertViewDidDismissWithButtonIndex(AlertView *, int index) override {
        dismissals.append(index);
    }
    void actionSheetClickedButtonAtIndex(ActionSheet *s, int index) override {
        clicks.append({s->tag(), index});
    }
};

class TestAlerts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void init() { m_window = UserActions::showInWindow(new ViewController); }
    void cleanup() {
        // Local panels are already destroyed by now. What can turn up here is a panel that
        // outlives its test, such as the heap alert in fireAndForgetAlertsGoAway when a check
        // there fails early.
        for (OverlayPanel *p : OverlayPanel::visiblePanels())
            p->dismissWithClickedButtonIndex(0, false);
        // The QPointer is null if the test has deleted the window itself, and deleting null does
        // nothing.
        delete m_window;
    }

    // A cancel button comes first with index 0 and the others follow; a null cancel text gives no
    // cancel button and index -1. In the second row 取消 is an ordinary button at index 1, in spite
    // of its text.
    void buttonIndexes_data() {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("cancelIndex");
        QTest::newRow("cancel first")
            << "确定" << QStringList{"取消"} << QStringList{"确定", "取消"} << 0;
        QTest::newRow("no cancel")
            << QString() << QStringList{"添加", "取消"} << QStringList{"添加", "取消"} << -1;
        QTest::newRow("single") << "确定" << QStringList{} << QStringList{"确定"} << 0;
    }
    void buttonIndexes() {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QStringList, shown);
        QFETCH(int, cancelIndex);
        Listener listener;
        AlertView alert("标题", QString(), &listener, cancel, others);
        alert.setTag(1);
        alert.show();
        QCOMPARE(UserActions::alertTitle(), QString("标题"));
        QCOMPARE(UserActions::alertButtons(), shown);
        QCOMPARE(alert.cancelButtonIndex(), cancelIndex);
        QVERIFY(UserActions::pressAlertButton(shown.last()));
        // The pair is (tag, index): the two-button rows expect {1, 1} and the single row {1, 0}.
        // The same index must arrive once more as the dismissal.
        QCOMPARE(listener.clicks, (QList<QPair<int, int>>{{1, int(shown.size() - 1)}}));
        QCOMPARE(listener.dismissals, QList<int>{int(shown.size() - 1)});
        QVERIFY(!alert.visible());
        QCOMPARE(UserActions::panelCount(), 0);
    }

    // Dismissing by code reports the dismissal but no click. The second call finds the alert
    // already gone, so the list holds a single 0.
    void dismissByCodeSkipsTheClickAndIsIdempotent() {
        Listener listener;
        AlertView alert("正在下载数据...", " ", &listener, "取消");
        alert.show();
        alert.dismissWithClickedButtonIndex(0, true);
        alert.dismissWithClickedButtonIndex(0, true);
        QVERIFY(listener.clicks.isEmpty());
        QCOMPARE(listener.dismissals, QList<int>{0});
        QVERIFY(!alert.visible());
        // With no panel left there is nothing to press, so the helper reports false.
        QVERIFY(!UserActions::pressAlertButton("取消"));
        // The same alert shows again later.
        alert.show();
        QCOMPARE(UserActions::alertTitle(), QString("正在下载数据..."));
    }

    void alertsStackNewestOnTop() {
        Listener listener;
        AlertView first("第一", "一", &listener, "确定");
        AlertView second("第二", "二", &listener, "确定");
        first.show();
        second.show();
        QCOMPARE(UserActions::panelCount(), 2);
        QCOMPARE(UserActions::alertTitle(), QString("第二"));
        // The covered alert is hidden yet still counts as a panel, and it comes back once the one
        // above it is dismissed. Both have a 确定 button, so the press must reach the top one.
        QVERIFY(!first.isVisible());
        QVERIFY(UserActions::pressAlertButton("确定"));
        QCOMPARE(UserActions::alertTitle(), QString("第一"));
        QVERIFY(first.isVisible());
        // A delegate that shows the same alert again from its click stays consistent.
        listener.onClick = [](AlertView *a, int) {
            if (a->title() == "第一")
                a->show();
        };
        // show() runs inside this press, before the press has finished with the alert. The alert
        // must end up shown exactly once, neither dismissed after all nor counted twice.
        QVERIFY(UserActions::pressAlertButton("确定"));
        QCOMPARE(UserActions::panelCount(), 1);
        QVERIFY(first.visible());
    }

    void anAlertTakesTheTapsOfTheScreenBeneath() {
        // A table screen that is its own data source and delegate and counts the rows selected.
        struct Menu : ViewController, TableViewDataSource, TableViewDelegate {
            int taps = 0;
            void loadView() override {
                setView(new QWidget);
                auto *t = new TableView(TableView::Style::Grouped, view());
                t->setGeometry(0, 0, 320, 460);
                t->setDataSource(this);
                t->setDelegate(this);
            }
            int tableViewNumberOfRowsInSection(TableView *, int) override { return 2; }
            TableViewCell *tableViewCellForRowAtIndexPath(TableView *,
                                                          const IndexPath &ip) override {
                auto *c = new TableViewCell(TableViewCell::CellStyle::Default, QString());
                // Row 0 reads 线路图片 and row 1 reads 线路站点, which is the row tapped below.
                c->textLabel()->setText(ip.row ? "线路站点" : "线路图片");
                return c;
            }
            void tableViewDidSelectRowAtIndexPath(TableView *, const IndexPath &) override {
                ++taps;
            }
        };
        // init has already opened a window with a plain screen; this test needs one that holds the
        // table instead.
        delete m_window;
        auto *menu = new Menu;
        m_window = UserActions::showInWindow(menu);
        AlertView alert("网络不可用", "请检查您的网络设置 !", nullptr, "确定");
        alert.show();
        // The tap must fail while the alert is up. The same tap succeeds after the dismissal,
        // which shows that the alert blocked it and not a row that could not be found.
        QVERIFY(!UserActions::tapRowWithText("线路站点"));
        QCOMPARE(menu->taps, 0);
        QVERIFY(UserActions::pressAlertButton("确定"));
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        QCOMPARE(menu->taps, 1);
    }

    // Views placed inside an alert keep the geometry they were given, and the buttons move below
    // them while the alert still fits the window.
    void viewsInsideMakeRoomAboveTheButtons() {
        AlertView alert("正在下载数据...", " ", nullptr, "取消");
        auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, &alert);
        spinner->setGeometry(45, 15, 25, 25);
        spinner->startAnimating();
        auto *bar = new ProgressView(ProgressView::Style::Default, &alert);
        bar->setGeometry(20, 45, 240, 9);
        bar->setProgress(0.25f);
        auto *label = new Label(&alert);
        label->setGeometry(20, 55, 240, 21);
        label->setText("2.50K / 10.00K");
        alert.show();
        UserActions::settle();
        // QRect::bottom() is y + height - 1, so the label ends at 55 + 21 - 1 = 75 and the
        // button's y must be 75 or more.
        QVERIFY(alert.buttonAtIndex(0)->y() >= label->geometry().bottom());
        QCOMPARE(label->geometry(), QRect(20, 55, 240, 21));
        QVERIFY(alert.geometry().bottom() <= m_window->height());
        UserActions::saveShellPicture("alert_progress");
    }

    // An action sheet orders its buttons destructive, others, cancel, whereas an alert puts cancel
    // first. Here the cancel index is 2 after two other buttons, and 1 after a lone destructive
    // button.
    void actionSheetIndexes() {
        Listener listener;
        ActionSheet sheet("您确定要注销 小明 吗 ？", &listener, "取消", "确定");
        sheet.setActionSheetStyle(ActionSheet::Style::BlackTranslucent);
        sheet.setTag(2);
        // This sheet is never shown: its titles and indexes are already fixed by construction.
        ActionSheet choice(QString(), &listener, "取消", QString(), {"自动定位", "手动定位"});
        QCOMPARE(choice.buttonTitles(), QStringList({"自动定位", "手动定位", "取消"}));
        QCOMPARE(choice.cancelButtonIndex(), 2);
        sheet.showInView(m_window);
        QCOMPARE(UserActions::alertTitle(), QString("您确定要注销 小明 吗 ？"));
        QCOMPARE(UserActions::alertButtons(), QStringList({"确定", "取消"}));
        QCOMPARE(sheet.destructiveButtonIndex(), 0);
        QVERIFY(UserActions::topActionSheet());
        UserActions::saveShellPicture("action_sheet");
        QVERIFY(UserActions::pressAlertButton("取消"));
        // Tag 2 and index 1, the cancel button behind 确定 at index 0.
        QCOMPARE(listener.clicks, (QList<QPair<int, int>>{{2, 1}}));
    }

    void fireAndForgetAlertsGoAway() {
        // The QPointer turns null when the alert is destroyed, so the last check proves the
        // deletion. settle() comes before it to leave room for a deletion that happens after the
        // press has returned.
        QPointer<AlertView> alert =
            new AlertView("无法拨打电话", "请使用电话拨打123", nullptr, "确定");
        alert->setDeletesWhenDismissed(true);
        alert->show();
        QVERIFY(UserActions::pressAlertButton("确定"));
        UserActions::settle();
        QVERIFY(!alert);
    }

    // With the only window gone, the alert still has to show itself, take a press and report it to
    // its delegate.
    void alertsWorkWithoutAWindow() {
        delete m_window;
        Listener listener;
        AlertView alert("提示", "用户名和密码不能为空", &listener, "确定");
        alert.show();
        QCOMPARE(UserActions::alertMessage(), QString("用户名和密码不能为空"));
        QVERIFY(UserActions::pressAlertButton("确定"));
        QCOMPARE(listener.clicks.size(), 1);
    }

private:
    QPointer<Window> m_window;
};

QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
