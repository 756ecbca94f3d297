// Pictures of the shell in its states, for review: build/shell-screenshots/*.png.
// The screens here are stand-ins shaped like the app's own, so they stay out
// of the gallery of the real app (build/screenshots).

#include "support/AppState.h"
#include "support/UserActions.h"

#include "Classes/QuorvaneAppDelegate.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QTest>

using namespace platform;

namespace {

// The defaults let a menu be written as short lists: {"帮助"} is a plain row, {"我的周边站点", true} a
// centred one, and {"线路图片", false, true} a row on the left with an arrow.
struct Row {
    QString text;
    bool centred = false;
    bool disclosure = false;
};

// A grouped menu like the home and settings screens.
class MenuScreen : public BSViewController, public TableViewDataSource, public TableViewDelegate {
public:
    // The outer list holds the sections and each inner list the rows of one section.
    MenuScreen(const QString &title, QList<QList<Row>> rows, QStringList headers = {})
        : m_rows(std::move(rows)), m_headers(std::move(headers)) {
        setTitle(title);
    }
    // Null until loadView() has run.
    TableView *table = nullptr;
    // May stay empty, in which case a tap just clears the row's highlight.
    std::function<void(const IndexPath &)> onTap;

    void loadView() override {
        setView(new QWidget);
        table = new TableView(TableView::Style::Grouped, view());
        // The screen itself supplies the rows and receives the taps. The table is a child of the
        // view and goes with it.
        table->setDataSource(this);
        table->setDelegate(this);
    }
    void viewDidLoad() override {
        BSViewController::viewDidLoad();
        // The table fills the view at the size it has by now, and is not resized here later.
        table->setGeometry(view()->rect());
    }
    int numberOfSectionsInTableView(TableView *) override { return m_rows.size(); }
    int tableViewNumberOfRowsInSection(TableView *, int s) override { return m_rows[s].size(); }
    QString tableViewTitleForHeaderInSection(TableView *, int s) override {
        // value() gives an empty string beyond the end of the list, so a menu made without headers
        // needs no special case.
        return m_headers.value(s);
    }
    TableViewCell *tableViewCellForRowAtIndexPath(TableView *t, const IndexPath &ip) override {
        auto *cell = t->dequeueReusableCellWithIdentifier("Cell");
        // What is the same for all rows is set once, when a cell is made. What depends on the row
        // is set below on every call, since a reused cell still shows its earlier row.
        if (!cell) {
            cell = new TableViewCell(TableViewCell::CellStyle::Default, "Cell");
            cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
            cell->textLabel()->setTextColor(QColor(80, 80, 80));
        }
        const Row &row = m_rows[ip.section][ip.row];
        cell->textLabel()->setFont(fontWithName("STHeitiSC-Medium", 18));
        cell->textLabel()->setText(row.text);
        cell->textLabel()->setTextAlignment(row.centred ? Qt::AlignHCenter : Qt::AlignLeft);
        // Both cases are set, or a cell that once had an arrow would keep it on a row without one.
        cell->setAccessoryType(row.disclosure ? TableViewCell::AccessoryType::DisclosureIndicator
                                              : TableViewCell::AccessoryType::None);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView *t, const IndexPath &ip) override {
        // Comes before onTap, which may push another screen, so the row is no longer lit when the
        // user returns.
        t->deselectRowAtIndexPath(ip);
        if (onTap)
            onTap(ip);
    }

private:
    QList<QList<Row>> m_rows;
    QStringList m_headers;
};

// A plain list with a section header, like the timetable.
class StationList : public BSViewController, public TableViewDataSource {
public:
    StationList() { setTitle("1号线"); }
    void loadView() override {
        setView(new QWidget);
        auto *t = new TableView(TableView::Style::Plain, view());
        t->setGeometry(0, 0, 320, 367);
        // Leaves room for the two lines of a cell: the name ends at 6 + 24 = 30 and the times at
        // 32 + 18 = 50.
        t->setRowHeight(56);
        t->setDataSource(this);
    }
    // Agrees with the number of stations given in the header text.
    int tableViewNumberOfRowsInSection(TableView *, int) override { return 23; }
    QString tableViewTitleForHeaderInSection(TableView *, int) override {
        return "苹果园 - 四惠东(23站)";
    }
    TableViewCell *tableViewCellForRowAtIndexPath(TableView *t, const IndexPath &ip) override {
        auto *cell = t->dequeueReusableCellWithIdentifier("Station");
        // Both branches below must fill all three pointers, as they start without a value.
        Label *name, *badge, *times;
        if (!cell) {
            cell = new TableViewCell(TableViewCell::CellStyle::Default, "Station");
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
            name = new Label(cell->contentView());
            // The object names are how a reused cell finds its labels again, so they must match
            // the findChild() calls below.
            name->setObjectName("name");
            name->setGeometry(12, 6, 180, 24);
            name->setFont(boldSystemFontOfSize(17));
            name->setTextColor(QColor(80, 80, 80));
            badge = new Label(cell->contentView());
            badge->setObjectName("badge");
            badge->setGeometry(270, 8, 36, 20);
            badge->setFont(boldSystemFontOfSize(12));
            badge->setTextColor(Qt::white);
            badge->setTextAlignment(Qt::AlignHCenter);
            badge->setBackgroundColor(QColor(196, 30, 58));
            times = new Label(cell->contentView());
            times->setObjectName("times");
            times->setGeometry(12, 32, 290, 18);
            times->setFont(systemFontOfSize(12));
            times->setTextColor(QColor(120, 120, 120));
        } else {
            // findChild() searches at any depth, so it finds the labels although they are children
            // of the content view.
            name = cell->findChild<Label *>("name");
            badge = cell->findChild<Label *>("badge");
            times = cell->findChild<Label *>("times");
        }
        static const QStringList names = {"苹果园", "古城",   "八角游乐园", "八宝山",     "玉泉路",
                                          "五棵松", "万寿路", "公主坟",     "军事博物馆", "木樨地"};
        // Ten names serve 23 rows by starting over: row 10 reads "11. 苹果园" and row 22, the last,
        // "23. 八角游乐园".
        name->setText(QString("%1. %2").arg(ip.row + 1).arg(names[ip.row % names.size()]));
        badge->setText("1");
        times->setText("下行 05:10 - 22:55    上行 05:05 - 23:15");
        return cell;
    }
};

// A sign-in form like the login screen: no navigation bar, two fields.
class LoginForm : public BSViewController {
public:
    LoginForm() { setTitle("取消"); }
    // Null until viewDidLoad() has run, so a test may type into it only after the form has been
    // loaded.
    TextField *email = nullptr;
    void viewDidLoad() override {
        BSViewController::viewDidLoad();
        QWidget *v = view();
        auto *brand = new Label("穗岚客", v);
        brand->setFont(boldSystemFontOfSize(30));
        brand->setTextColor(QColor(56, 84, 135));
        brand->setTextAlignment(Qt::AlignHCenter);
        brand->setGeometry(0, 24, 320, 40);
        const QStringList captions = {"邮箱", "密码"};
        // The rows lie 57 points apart, at 82 and 139. The first is the address, kept in email for
        // the test, and the second the password with hidden input.
        for (int i = 0; i < 2; ++i) {
            auto *caption = new Label(captions[i], v);
            caption->setFont(boldSystemFontOfSize(17));
            caption->setTextColor(QColor(80, 80, 80));
            caption->setGeometry(30, 82 + 57 * i, 76, 40);
            auto *field = new TextField(v);
            field->setGeometry(110, 82 + 57 * i, 182, 40);
            field->setSecureTextEntry(i == 1);
            field->setPlaceholder(i == 0 ? "name@example.com" : "");
            if (i == 0)
                email = field;
        }
        const QStringList titles = {"登 陆", "注 册"};
        for (int i = 0; i < 2; ++i) {
            auto *b = new Button(Button::Type::RoundedRect, v);
            b->setTitle(titles[i]);
            // The two buttons start at 30 and 166. The second ends at 292, level with the right
            // edge of the fields above and of the wide button below.
            b->setGeometry(30 + 136 * i, 210, 126, 40);
        }
        auto *skip = new Button(Button::Type::RoundedRect, v);
        skip->setTitle("先随便看看");
        skip->setGeometry(30, 262, 262, 40);
    }
    void viewWillAppear(bool animated) override {
        BSViewController::viewWillAppear(animated);
        // Done at each appearance, not once at load, because the bar belongs to the stack and may
        // have been shown again since. The form has to be in a navigation stack, or there is no
        // controller to call.
        navigationController()->setNavigationBarHidden(true);
    }
};

// Controls a nearby or search screen uses.
class ControlsScreen : public BSViewController {
public:
    ControlsScreen() { setTitle("周边站点"); }
    void viewDidLoad() override {
        BSViewController::viewDidLoad();
        QWidget *v = view();
        auto *search = new SearchBar(v);
        search->setGeometry(0, 0, 320, 44);
        search->setPlaceholder("输入站点名称");
        auto *slider = new Slider(v);
        slider->setGeometry(20, 60, 220, 30);
        slider->setMinimumValue(0.5f);
        slider->setMaximumValue(5);
        slider->setValue(2.5f);
        auto *value = new Label("2.5", v);
        // A fixed text that agrees with the value given to the slider above.
        value->setGeometry(250, 60, 50, 30);
        value->setTextColor(QColor(80, 80, 80));
        auto *bar = new ProgressView(ProgressView::Style::Default, v);
        bar->setGeometry(20, 110, 280, 9);
        bar->setProgress(0.6f);
        navigationItem()->setRightBarButtonItem(
            new BarButtonItem("定位", BarButtonItem::Style::Done));
    }
};

} // namespace

class TestShellScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        UserActions::prepare();
        // If this fails, QtTest runs none of the test functions.
        QVERIFY(m_state.isValid());
    }

    void shellStates() {
        // One long walk through the shell: sign-in, home menu, two alerts, a pushed list, the
        // controls and the settings tab. Each picture builds on the state the step before has
        // left, so the steps cannot be reordered freely.
        auto *home = new MenuScreen(
            "城市地铁",
            {{{"选择城市: 北京", true}},
             {{"线路图片", false, true}, {"线路站点", false, true}, {"搜索站点", false, true}},
             {{"我的周边站点", true}}});
        home->navigationItem()->setRightBarButtonItem(
            new BarButtonItem("更新", BarButtonItem::Style::Done));
        auto *settings = new MenuScreen(
            "设置", {{{"关于我们"}, {"帮助"}, {"新闻"}, {"意见反馈"}, {"推荐好友"}, {"联系我们"}},
                     {{"我要（登陆 | 注册）", true}}});
        auto *login = new LoginForm;
        QuorvaneAppDelegate app({home, settings, login});
        // A fixed time, so that the pictures do not differ with the hour at which they are taken.
        app.window()->statusBar()->setClockText("9:41");
        app.applicationDidFinishLaunching();
        // Has to follow the launch, which loads the form: before that login->email is null.
        QVERIFY(UserActions::typeInto(login->email, "lily@example.com"));
        shot("login_stack");

        app.loadHomeView();
        shot("home_metro_tab");
        home->showAlertView("网络不可用", "请检查您的网络设置 !");
        shot("alert_over_table");
        // Closes the alert, so that it is not in the pictures that follow.
        QVERIFY(UserActions::pressAlertButton("确定"));

        // The progress alert of a download, over the menu, with the bar spinner.
        auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::White);
        spinner->setGeometry(0, 0, 20, 20);
        spinner->startAnimating();
        home->navigationItem()->setRightBarButtonItem(new BarButtonItem(spinner));
        // Lives on the stack until the end of the function. The wheel, bar and label are its
        // children, so Qt deletes them with it.
        AlertView progress("正在下载数据...", " ", nullptr, "取消");
        auto *wheel =
            new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, &progress);
        wheel->setGeometry(45, 15, 25, 25);
        wheel->startAnimating();
        auto *bar = new ProgressView(ProgressView::Style::Default, &progress);
        bar->setGeometry(20, 45, 240, 9);
        // A quarter, to agree with the 2.50K of 10.00K in the label below.
        bar->setProgress(0.25f);
        auto *label = new Label("2.50K / 10.00K", &progress);
        label->setGeometry(20, 55, 240, 21);
        label->setTextColor(Qt::white);
        label->setTextAlignment(Qt::AlignHCenter);
        progress.show();
        shot("progress_alert");
        QVERIFY(UserActions::pressAlertButton("取消"));

        // The menu pointer is captured by value because the function is stored and runs later, at
        // the tap. Each tap pushes a new list.
        home->onTap = [home](const IndexPath &) {
            home->navigationController()->pushViewController(new StationList, true);
        };
        QVERIFY(UserActions::tapRowWithText("线路站点"));
        QCOMPARE(UserActions::backButtonTitle(), QString("城市地铁"));
        shot("pushed_list");
        // Back to the menu first, so that the controls screen lies directly on it and not on the
        // list.
        QVERIFY(UserActions::tapBackButton());
        home->navigationController()->pushViewController(new ControlsScreen, false);
        shot("controls");

        QVERIFY(UserActions::tapTab(1));
        shot("home_settings_tab");
    }

private:
    void shot(const QString &name) {
        const QString path = UserActions::saveShellPicture(name);
        // A missing file has size 0 as well, so one check covers both cases. A failure here leaves
        // shot() but not the test, which goes on with the next picture and is still reported as
        // failed.
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(name));
    }
    AppState m_state;
};

QTEST_MAIN(TestShellScreenshots)
#include "tst_shellscreenshots.moc"
