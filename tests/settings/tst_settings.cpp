// The settings tab used as a user uses it: the rows, sign-out and sign-in,
// the three mails, the about page and the web pages of the product site.
#include "support/AppState.h"
#include "support/HttpPeer.h"
#include "support/TestServer.h"
#include "support/UserActions.h"

#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Others/AboutViewController.h"
#include "Classes/UI/Setting/Others/GoogleWebViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MailComposer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OpenURL.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace UserActions;

namespace {

// signIn() writes both keys. Confirming sign-out removes this one, while the nickname key below
// stays in the defaults file; signedInRowAndLogoutSheet() checks both.
const QString kUid = QStringLiteral("CACHE_PELQIN_USER_ID");
const QString kNick = QStringLiteral("CACHE_PELQIN_USER_NICK");

// Sets the user ID through BSCommon and in the stored defaults, because the sign-out test checks
// the two separately. A test calls it before showSettings() to start signed in, or while another
// tab is open to change the user behind the settings tab.
void signIn(int uid, const QString &nickname) {
    BSCommon::setUserID(uid);
    platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
    d.setObject(uid, kUid);
    d.setObject(nickname, kNick);
    d.synchronize();
}

bool networkActivity() {
    return platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible();
}

// Listening without a port number lets the system pick a free one. The port must be read before
// close(), since a closed QTcpServer reports 0. With nothing listening there any more, a
// connection to the returned address fails.
QString freeClosedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

// One local server serves the whole run, while AppState and the app delegate are made anew for
// each test. QtTest runs init() and cleanup() around each data row as well, so the three rows of
// mails() each get their own app. Most tests set their conditions first, then call showSettings(),
// act through the UserActions helpers and read back what is on screen.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowsSignedOut();
    void signedInRowAndLogoutSheet();
    void comingBackAfterSigningInElsewhere();
    void mails_data();
    void mails();
    void mailOffline_data();
    void mailOffline();
    void recommendationCancel();
    void sendHandsMailtoToDesktop();
    void aboutPage();
    void helpAndNewsPages_data();
    void helpAndNewsPages();
    void failingPageShowsErrorPage_data();
    void failingPageShowsErrorPage();
    void leavingDuringLoadStops();

private:
    SettingViewController *showSettings();
    // Returns null when the row can't be tapped or when the screen on top afterwards is of another
    // class, so callers verify the pointer before using it.
    GoogleWebViewController *openPage(const QString &rowText);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<AppState> m_state;
    // Dereferences m_app, so it can be used only after showSettings() has created the delegate.
    bool loginShown() const { return m_app->loginNavigationCtrl()->view()->isVisible(); }

    std::unique_ptr<QuorvaneAppDelegate> m_app;
};

// A failure here makes QtTest skip the test functions, so none of them runs against a server that
// did not start.
void TestSettings::initTestCase() {
    prepare();
    m_server = std::make_unique<TestServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void TestSettings::cleanupTestCase() {
    m_server.reset();
}

// Gives each test the same start: reachable network, product site on the local server, nobody
// signed in. A test that needs something else overrides it afterwards, as
// failingPageShowsErrorPage() does with the site address.
void TestSettings::init() {
    m_state = std::make_unique<AppState>();
    QVERIFY(m_state->isValid());
    platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWiFi);
    QvSettings::setProductWebSiteUrlOverride(m_server->baseUrl());
    BSCommon::setUserID(0);
}

// The app goes first and settle() runs before m_state is released, so the screens are torn down
// while their state still exists. The user ID and the activity indicator outlive the app delegate,
// so they are put back by hand or they would leak into the next test.
void TestSettings::cleanup() {
    m_app.reset();
    settle();
    BSCommon::setUserID(0);
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    m_state.reset();
}

// Starts the app with settings as the second of three root screens and leaves that tab open.
// Sign-in data and site overrides that should apply from launch must be in place before the call.
// The returned pointer is for use within the test, before cleanup() resets m_app.
SettingViewController *TestSettings::showSettings() {
    auto *settings = new SettingViewController;
    auto *home = new platform::ViewController;
    home->setTitle(QStringLiteral("地铁"));
    m_app = std::make_unique<QuorvaneAppDelegate>(
        QuorvaneAppDelegate::RootScreens{home, settings, new platform::ViewController});
    m_app->applicationDidFinishLaunching();
    // A fixed clock text keeps the time of day out of the screenshots.
    m_app->window()->statusBar()->setClockText(QStringLiteral("9:41"));
    if (loginShown())
        m_app->loadHomeView(); // as "以后再说" does
    settle();
    // Tabs count from 0: home is 0 and settings is 1, matching the order in RootScreens.
    tapTab(1);
    return settings;
}

GoogleWebViewController *TestSettings::openPage(const QString &rowText) {
    if (!tapRowWithText(rowText))
        return nullptr;
    return qobject_cast<GoogleWebViewController *>(topScreen());
}

void TestSettings::rowsSignedOut() {
    SettingViewController *settings = showSettings();
    QCOMPARE(navigationTitle(), QStringLiteral("设置"));
    QCOMPARE(tabTitles().value(1), QStringLiteral("设置"));
    QCOMPARE(rowTexts(0), (QStringList{"关于我们（穗岚客）", "帮助", "新闻", "意见反馈", "推荐好友",
                                       "联系我们"}));
    QCOMPARE(rowTexts(1), QStringList{QStringLiteral("我要（登陆 | 注册）")});
    saveScreenshot(QStringLiteral("settings_signed_out"));
    // Makes sure the login screen is hidden before the tap, so that seeing it afterwards proves
    // the row opened it.
    QVERIFY(!loginShown());
    QVERIFY(tapRowWithText(QStringLiteral("我要（登陆 | 注册）")));
    QVERIFY(loginShown());
    QCOMPARE(panelCount(), 0);
    // The tapped row must not stay selected once the login screen is up.
    QVERIFY(!settings->settingTableView()->indexPathForSelectedRow().has_value());
}

void TestSettings::signedInRowAndLogoutSheet() {
    signIn(42, QStringLiteral("小明"));
    showSettings();
    QCOMPARE(rowTexts(1), QStringList{QStringLiteral("注销 小明")});
    saveScreenshot(QStringLiteral("settings_signed_in"));

    QVERIFY(tapRowWithText(QStringLiteral("注销 小明")));
    QCOMPARE(alertTitle(), QStringLiteral("您确定要注销 小明 吗 ？"));
    QCOMPARE(alertButtons(), (QStringList{"确定", "取消"}));
    QVERIFY(topActionSheet());
    QCOMPARE(topActionSheet()->actionSheetStyle(), platform::ActionSheet::Style::BlackTranslucent);
    saveScreenshot(QStringLiteral("settings_logout_sheet"));
    // Cancelling must change nothing: the ID, the hidden login screen and the stored key are all
    // checked before the sheet is opened a second time and confirmed.
    QVERIFY(pressAlertButton(QStringLiteral("取消")));
    QCOMPARE(BSCommon::userId(), 42);
    QVERIFY(!loginShown());
    QVERIFY(platform::UserDefaults::standardUserDefaults().objectForKey(kUid).isValid());

    QVERIFY(tapRowWithText(QStringLiteral("注销 小明")));
    QVERIFY(pressAlertButton(QStringLiteral("确定")));
    QCOMPARE(BSCommon::userId(), 0);
    QVERIFY(loginShown());
    // Looks into the defaults file with a separate QSettings instead of asking UserDefaults, so
    // the removal has to have reached the stored settings.
    QSettings file(platform::UserDefaults::filePath(), QSettings::IniFormat);
    QVERIFY(!file.contains(kUid));
    QCOMPARE(file.value(kNick).toString(), QStringLiteral("小明"));
}

// The user changes while the home tab is in front, so the row is right only if its text is
// refreshed on return. The nickname holds an ampersand, which Qt widgets such as buttons read as a
// mnemonic marker; it must come through unchanged.
void TestSettings::comingBackAfterSigningInElsewhere() {
    showSettings();
    QCOMPARE(rowTexts(1), QStringList{QStringLiteral("我要（登陆 | 注册）")});
    QVERIFY(tapTab(0));
    signIn(7, QStringLiteral("Ann & Bob"));
    QVERIFY(tapTab(1));
    QCOMPARE(rowTexts(1), QStringList{QStringLiteral("注销 Ann & Bob")});
}

// QtTest calls this before init() has set the site address for the test, so the body carries the
// placeholder %SITE% and mails() fills in the address later.
void TestSettings::mails_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    const QStringList feedback{QvSettings::feedbackEmail()};
    QTest::newRow("feedback") << "意见反馈" << feedback << "意见反馈"
                              << "\n\n我们会尽快回复你的问题，感谢您对穗岚客软件的反馈！";
    QTest::newRow("contact") << "联系我们" << feedback << "“穗岚客”制作团队"
                             << "";
    QTest::newRow("recommend")
        << "推荐好友" << QStringList() << "穗岚客(QUORVANE)出行软件"
        << QStringLiteral(
               "Hi,我发现一个非常好用而且免费的地铁软件，叫穗岚客，赶紧试试吧！\n\n网址：") +
               QStringLiteral("%SITE%");
}

void TestSettings::mails() {
    QFETCH(QString, row);
    QFETCH(QStringList, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    // By now init() has run, so this is the address the app itself will use. Bodies without the
    // placeholder stay as they are.
    body.replace(QStringLiteral("%SITE%"), QvSettings::productWebSiteUrl());
    SettingViewController *settings = showSettings();
    QVERIFY(tapRowWithText(row));
    // Only this row asks first, with a sheet; the other two open the composer straight from the
    // tap.
    if (row == QStringLiteral("推荐好友")) {
        QCOMPARE(alertTitle(), QStringLiteral("推荐好友"));
        QCOMPARE(alertButtons(), (QStringList{"邮件推荐", "取消"}));
        QCOMPARE(settings->actionSheetIndex(), 1u);
        saveScreenshot(QStringLiteral("settings_recommend_sheet"));
        QVERIFY(pressAlertButton(QStringLiteral("邮件推荐")));
        qDebug() << "DBG" << panelCount() << alertTitle() << alertButtons() << topScreen();
    }
    auto *composer = qobject_cast<platform::MailComposer *>(topScreen());
    QVERIFY(composer);
    QCOMPARE(composer->mailComposeDelegate(), settings);
    QCOMPARE(composer->toRecipients(), to);
    QCOMPARE(composer->subject(), subject);
    QCOMPARE(composer->messageBody(), body);
    QVERIFY(!composer->isMessageBodyHTML());
    // Sending needs a recipient: the button is enabled for feedback and contact, which come with
    // an address, and disabled for the recommendation, whose list is empty.
    QCOMPARE(composer->sendButton()->isEnabled(), !to.isEmpty());
    if (row == QStringLiteral("意见反馈"))
        saveScreenshot(QStringLiteral("mail_composer_feedback"));
    QVERIFY(tap(composer->cancelButton()));
    QCOMPARE(topScreen(), settings);
    QVERIFY(!findTable()->indexPathForSelectedRow().has_value());
}

// The recommendation has its own alert title; the other two rows share one. The message is the
// same for all three.
void TestSettings::mailOffline_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::newRow("feedback") << "意见反馈"
                              << "网络不可用";
    QTest::newRow("contact") << "联系我们"
                             << "网络不可用";
    QTest::newRow("recommend") << "推荐好友"
                               << "网络错误";
}

void TestSettings::mailOffline() {
    QFETCH(QString, row);
    QFETCH(QString, title);
    SettingViewController *settings = showSettings();
    // Goes offline only after the app is up, so launch runs with the network reachable and just
    // the tap meets the missing connection.
    platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
    QVERIFY(tapRowWithText(row));
    // The sheet still opens while offline; the alert comes only after mail has been chosen in it.
    if (row == QStringLiteral("推荐好友"))
        QVERIFY(pressAlertButton(QStringLiteral("邮件推荐")));
    QCOMPARE(alertTitle(), title);
    QCOMPARE(alertMessage(), QStringLiteral("请检查您的网络设置 !"));
    QVERIFY(pressAlertButton(QStringLiteral("确定")));
    QCOMPARE(topScreen(), settings);
}

void TestSettings::recommendationCancel() {
    SettingViewController *settings = showSettings();
    QVERIFY(tapRowWithText(QStringLiteral("推荐好友")));
    QVERIFY(pressAlertButton(QStringLiteral("取消")));
    QCOMPARE(panelCount(), 0);
    QCOMPARE(topScreen(), settings);
}

void TestSettings::sendHandsMailtoToDesktop() {
    // Has to exist before the send button is tapped, as the mailto address is read back from it.
    platform::OpenURLRecorder recorder;
    SettingViewController *settings = showSettings();
    QVERIFY(tapRowWithText(QStringLiteral("推荐好友")));
    QVERIFY(pressAlertButton(QStringLiteral("邮件推荐")));
    auto *composer = qobject_cast<platform::MailComposer *>(topScreen());
    QVERIFY(composer);
    QVERIFY(!composer->sendButton()->isEnabled()); // nobody to send to yet
    // The plus sign in the address must arrive as a plus, not as a space; the path check below
    // covers that.
    QVERIFY(typeInto(composer->view()->findChild<QLineEdit *>(QStringLiteral("mailTo")),
                     QStringLiteral("friend+metro@example.cn")));
    QVERIFY(tap(composer->sendButton()));
    QCOMPARE(topScreen(), settings);
    QCOMPARE(recorder.urls().size(), 1);
    const QUrl url = recorder.urls().first();
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("friend+metro@example.cn"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             SettingViewController::recommendSubject());
    // A mailto body carries line breaks as CRLF, so the expected text is converted before
    // comparing: the blank line "\n\n" becomes "\r\n\r\n".
    QString body = SettingViewController::recommendBody();
    body.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
}

void TestSettings::aboutPage() {
    showSettings();
    QVERIFY(tapRowWithText(QStringLiteral("关于我们（穗岚客）")));
    auto *about = qobject_cast<AboutViewController *>(topScreen());
    QVERIFY(about);
    QCOMPARE(navigationTitle(), QStringLiteral("关于我们"));
    QVERIFY(!about->aboutImageView()->image().isNull());
    saveScreenshot(QStringLiteral("about"));
    QVERIFY(tapBackButton());
    QVERIFY(qobject_cast<SettingViewController *>(topScreen()));
}

void TestSettings::helpAndNewsPages_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("path");
    QTest::newRow("help") << "帮助"
                          << "/iphone/help/index.html";
    QTest::newRow("news") << "新闻"
                          << "/iphone/news/index.html";
}

void TestSettings::helpAndNewsPages() {
    QFETCH(QString, row);
    QFETCH(QString, path);
    showSettings();
    // The local server can finish the page while the push settles, so the
    // indicator is checked by what it reported, not by its state afterwards.
    QSignalSpy activity(platform::Application::sharedApplication(),
                        &platform::Application::networkActivityIndicatorVisibleChanged);
    // The row is tapped only after the spy is connected, otherwise the signal that switches the
    // indicator on could be missed.
    GoogleWebViewController *page = openPage(row);
    QVERIFY(page);
    QCOMPARE(navigationTitle(), row);
    QCOMPARE(page->webUrl(), m_server->baseUrl() + path);
    QVERIFY(!activity.isEmpty());
    // The first recorded change must be to visible. The change back is covered by the
    // networkActivity() check once loading has ended.
    QCOMPARE(activity.first().first().toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!page->myWebView()->isLoading(), 15000);
    QVERIFY(!networkActivity());
    QVERIFY(!page->isShowingErrorPage());
    QVERIFY(page->myWebView()->toPlainText().contains(QStringLiteral("穗岚客")));
    if (row == QStringLiteral("帮助"))
        saveScreenshot(QStringLiteral("web_help_page"));
}

void TestSettings::failingPageShowsErrorPage_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("server down") << "down";
    QTest::newRow("missing page") << "404";
    QTest::newRow("cut transfer") << "cut";
}

void TestSettings::failingPageShowsErrorPage() {
    QFETCH(QString, how);
    HttpPeer peer;
    // The reply has a body of 4000 bytes but the connection drops after 100, so the page starts to
    // arrive and never completes. Only the "cut" row points the app at this peer.
    HttpPeer::Reply cut = HttpPeer::Reply::bytes(QByteArray(4000, 'x'), "text/html");
    cut.dropAfterBytes = 100;
    peer.on(QStringLiteral("/iphone/help/index.html"), cut);
    // Replaces the address set by init() and must come before the page is opened. For "404" the
    // page path is appended to the extra segment, giving /none/iphone/help/index.html on the
    // running server.
    QvSettings::setProductWebSiteUrlOverride(how == QLatin1String("down") ? freeClosedPortUrl()
                                             : how == QLatin1String("404")
                                                 ? m_server->baseUrl() + QStringLiteral("/none")
                                                 : peer.baseUrl());
    showSettings();
    GoogleWebViewController *page = openPage(QStringLiteral("帮助"));
    QVERIFY(page);
    // Waits for the error page itself rather than for the end of loading, then checks that loading
    // and the indicator have stopped too.
    QTRY_VERIFY_WITH_TIMEOUT(page->isShowingErrorPage(), 15000);
    QVERIFY(!page->myWebView()->isLoading());
    QVERIFY(!networkActivity());
    QVERIFY(page->myWebView()->toPlainText().contains(QStringLiteral("页面无法打开")));
    if (how == QLatin1String("down"))
        saveScreenshot(QStringLiteral("web_error_page"));
}

void TestSettings::leavingDuringLoadStops() {
    HttpPeer peer;
    HttpPeer::Reply slow = HttpPeer::Reply::bytes("<p>late news</p>", "text/html");
    // The delay of 1.5 seconds leaves time to go back while the request is still unanswered.
    slow.delayMs = 1500;
    peer.on(QStringLiteral("/iphone/news/index.html"), slow);
    QvSettings::setProductWebSiteUrlOverride(peer.baseUrl());
    showSettings();
    GoogleWebViewController *page = openPage(QStringLiteral("新闻"));
    QVERIFY(page);
    // Leaving the page may delete the web view. QPointer then turns null, so the checks at the end
    // don't touch a dead object.
    QPointer<platform::WebView> web = page->myWebView();
    // Waits until the request has reached the peer, so the back button interrupts a load that is
    // really under way.
    QTRY_COMPARE(peer.requestCount(QStringLiteral("/iphone/news/index.html")), 1);
    QVERIFY(networkActivity());
    QVERIFY(tapBackButton());
    QVERIFY(!networkActivity());
    // The cut load never comes back: no indicator, no error page later.
    QTRY_COMPARE_WITH_TIMEOUT(peer.answeredCount(QStringLiteral("/iphone/news/index.html")), 1,
                              5000);
    // Gives a late reply the chance to take effect before the final checks, which would otherwise
    // pass too early.
    settle();
    QVERIFY(!networkActivity());
    if (web) {
        QVERIFY(!web->isLoading());
        QVERIFY(!web->toPlainText().contains(QStringLiteral("late news")));
    }
}

// The class with Q_OBJECT is defined in this .cpp, so the generated .moc has to be included here
// for its slots to be found and linked.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
