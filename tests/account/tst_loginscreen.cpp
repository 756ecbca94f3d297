// The sign-in and registration screens, used as a user uses them, against
// the real server (and an HTTP peer for answers the server never gives).
#include "AccountTestEnv.h"
#include "support/HttpPeer.h"
#include "support/TestServer.h"
#include "support/UserActions.h"

#include "Classes/Common/LaunchDecision.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Login/AccountRequest.h"
#include "Classes/UI/Setting/Login/LoginViewController.h"
#include "Classes/UI/Setting/Register/RegisterViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace UserActions;

namespace {

// Preference keys a sign-in is stored under. The tests read them back to tell three states apart:
// a number above 0 after a sign-in, "0" for an account with uid 0, and no value at all when
// nothing was stored.
const QString kUid = QStringLiteral("CACHE_PELQIN_USER_ID");
const QString kNick = QStringLiteral("CACHE_PELQIN_USER_NICK");

QString uniqueEmail() {
    static int n = 0;
    return QStringLiteral("rider%1.%2@example.cn").arg(QCoreApplication::applicationPid()).arg(++n);
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test and each data row. A
// test picks its server address, opens a screen with showLogin or showRegister, acts through the
// UserActions helpers, and then checks the alert, the screen shown, BSCommon's user and the stored
// preferences.
class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checksComeInOrder_data();
    void checksComeInOrder();
    void signInWithTypedTexts_data();
    void signInWithTypedTexts();
    void wrongPasswordKeepsEverything();
    void badServersGiveTheirMessage_data();
    void badServersGiveTheirMessage();
    void busyWhileRequestingAndTapsBlocked();
    void uidZeroIsStoredButNotSignedIn();
    void goOnWithoutAccount();
    void fieldsEmptyAfterSignInAndFocusMoves();

    void registerChecks_data();
    void registerChecks();
    void registerSignsInAndGoesHome();
    void registerRefusalShowsServerText_data();
    void registerRefusalShowsServerText();
    void registerBadServers_data();
    void registerBadServers();

private:
    LoginViewController *showLogin();
    RegisterViewController *showRegister();
    // Returns the new account's uid, or 0 when the server did not accept the registration.
    int registerAccount(const QString &nickname, const QString &password, const QString &email);

    // Started once and shared by the tests, so accounts registered by one test are still known in
    // the next.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<AccountTestEnv> m_env;
    // Whether the home tab bar is what the window shows, on its first tab.
    bool homeShown() const;

    // Declared after the server and the environment, so it is destroyed before them even if
    // cleanup has not reset it.
    std::unique_ptr<QuorvaneAppDelegate> m_app;
};

void TestLoginScreen::initTestCase() {
    prepare();
    m_server = std::make_unique<TestServer>();
    // A failure in initTestCase makes Qt Test skip the test functions, so a server that did not
    // start is reported once instead of in each test.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

// Each data row starts with no stored user and with the shared server as its target. Tests that
// need invented answers replace the address with an HttpPeer's after this has run.
void TestLoginScreen::init() {
    m_env = std::make_unique<AccountTestEnv>();
    QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
}

// Runs after a failed test too. The app goes first, while the preferences and network state it was
// built on are still in place, and settle() lets the main thread take what is still queued before
// the environment is undone.
void TestLoginScreen::cleanup() {
    m_app.reset();
    settle();
    m_env.reset();
}

// Launches the app with a bare home screen and a real login screen. The environment holds no user
// at this point, so the launch ends on the login screen. A test that needs an account must
// register it before calling this, because registerAccount changes the process-wide user.
LoginViewController *TestLoginScreen::showLogin() {
    auto *login = new LoginViewController;
    auto *home = new platform::ViewController;
    home->setTitle(QStringLiteral("地铁"));
    m_app = std::make_unique<QuorvaneAppDelegate>(
        QuorvaneAppDelegate::RootScreens{home, nullptr, login});
    m_app->applicationDidFinishLaunching();
    // A fixed time keeps the saved screenshots from depending on when the test runs.
    m_app->window()->statusBar()->setClockText(QStringLiteral("9:41"));
    settle();
    return login;
}

// Asks for the login navigation to be hidden as well as for the tab bar to be visible, because a
// view covered by another can still count as visible. False before showLogin has made an app.
bool TestLoginScreen::homeShown() const {
    return m_app && m_app->rootTabBarController()->view()->isVisible() &&
           !m_app->loginNavigationCtrl()->view()->isVisible() &&
           m_app->rootTabBarController()->selectedIndex() == 0;
}

// Reaches the screen through the login screen's own button, as a user would. Null when the tap
// fails or another screen is on top, so callers check the pointer before they use it.
RegisterViewController *TestLoginScreen::showRegister() {
    LoginViewController *login = showLogin();
    if (!tap(login->registerButton()))
        return nullptr;
    return qobject_cast<RegisterViewController *>(topScreen());
}

// Registers by calling AccountRequest directly, without a screen. It reports failure as 0 because
// QVERIFY contains a plain return and cannot be used in a function that returns a value; callers
// test for a result above 0.
int TestLoginScreen::registerAccount(const QString &nickname, const QString &password,
                                     const QString &email) {
    const QVariant answer = AccountRequest::sendRegister(nickname, password, email);
    if (AccountRequest::outcomeOf(answer) != AccountRequest::Outcome::SignedIn)
        return 0;
    // Puts the process-wide user back to 0, so a later check of userId() reflects the screen under
    // test and not this preparation. registerRefusalShowsServerText relies on it when it expects 0
    // after one successful registration.
    BSCommon::setUserID(0);
    return BSJSON::intValue(answer.toMap().value(QStringLiteral("Uid")));
}

void TestLoginScreen::checksComeInOrder_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    const QString offline = QStringLiteral("网络不可用");
    const QString offlineText = QStringLiteral("请检查您的网络设置 !");
    const QString empty = QStringLiteral("提示");
    const QString emptyText = QStringLiteral("用户名和密码不能为空");
    // Both conditions fail in this row, so the network alert shows that the connection is checked
    // before the texts.
    QTest::newRow("offline before empty") << false << ""
                                          << "" << offline << offlineText;
    QTest::newRow("offline with texts") << false << "a@b.cn"
                                        << "secret1" << offline << offlineText;
    QTest::newRow("both empty") << true << ""
                                << "" << empty << emptyText;
    // Spaces and tabs alone count as empty in either field, so these two rows end in the local
    // alert.
    QTest::newRow("blanks only") << true << " \t "
                                 << "secret1" << empty << emptyText;
    QTest::newRow("password blanks") << true << "a@b.cn"
                                     << "\t  \t" << empty << emptyText;
    // A line break is not a blank: it goes to the server, which refuses it.
    QTest::newRow("line break is text") << true << "\n"
                                        << "secret1"
                                        << "登陆失败"
                                        << "用户名或密码错误";
}

void TestLoginScreen::checksComeInOrder() {
    QFETCH(bool, online);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, title);
    QFETCH(QString, message);
    platform::Reachability::setForcedStatus(online ? platform::Reachability::ReachableViaWiFi
                                                   : platform::Reachability::NotReachable);
    // The network state is forced before the launch here, so the whole start of the app runs under
    // it as well.
    LoginViewController *login = showLogin();
    login->txtUserName()->setText(email);
    login->txtPassword()->setText(password);
    QVERIFY(tap(login->loginButton()));
    QCOMPARE(alertTitle(), title);
    QCOMPARE(alertMessage(), message);
    // The whole list is compared, so a second button would fail the test too.
    QCOMPARE(alertButtons(), QStringList{QStringLiteral("确定")});
    QVERIFY(pressAlertButton(QStringLiteral("确定")));
    QVERIFY(!homeShown());
    // This reads the live preferences, not the file, so a value set but not yet written would be
    // noticed too.
    QVERIFY(!platform::UserDefaults::standardUserDefaults().objectForKey(kUid).isValid());
    // The blanks are ignored for the check only; the field keeps its text. In the "blanks only"
    // row it still holds space, tab, space.
    QCOMPARE(login->txtUserName()->text(), email);
}

void TestLoginScreen::signInWithTypedTexts_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::newRow("plain") << "secret1"
                           << "secret1";
    // The account is registered with "secret1" and the field gets it with blanks around it, so the
    // sign-in works only if the ends are trimmed.
    QTest::newRow("blanks around") << "secret1"
                                   << " \tsecret1\t ";
    // These characters have a meaning in a form body. Sent unescaped, "c+d%20e" would be read as
    // "c d e", and the "&" would end the value after "a".
    QTest::newRow("form characters") << "a&b=c+d%20e"
                                     << "a&b=c+d%20e";
    QTest::newRow("emoji and chinese") << "密码🚇😀ok"
                                       << "密码🚇😀ok";
    // Trimming stops at the first character that is not a blank: " my pass word " must arrive as
    // "my pass word", with both inner spaces.
    QTest::newRow("inner blanks kept") << "my pass word"
                                       << " my pass word ";
}

void TestLoginScreen::signInWithTypedTexts() {
    QFETCH(QString, password);
    QFETCH(QString, typed);
    const QString email = uniqueEmail();
    // The nickname makes the trip twice, to the server when registering and back in the sign-in
    // answer, so its symbols test both directions.
    const QString nickname = QStringLiteral("小明&=+%");
    const int uid = registerAccount(nickname, password, email);
    QVERIFY(uid > 0);

    LoginViewController *login = showLogin();
    // Tabs and emoji cannot be keyed in by the test driver: set them as typed.
    login->txtUserName()->setText(QStringLiteral("  ") + email + QStringLiteral("\t"));
    login->txtPassword()->setText(typed);
    QVERIFY(tap(login->loginButton()));

    // No panel may be left over: a successful sign-in goes home without an alert.
    QCOMPARE(panelCount(), 0);
    QVERIFY(homeShown());
    QCOMPARE(BSCommon::userId(), uid);
    // Read from the file, so this shows the sign-in was written out and not just held in memory.
    QCOMPARE(AccountTestEnv::storedValue(kUid).toString(), QString::number(uid));
    QCOMPARE(AccountTestEnv::storedValue(kNick).toString(), nickname);
    // The id the next start decides by. Above 0 the user is taken as signed in; compare
    // uidZeroIsStoredButNotSignedIn.
    QCOMPARE(storedLaunchUserId(), uid);
    QVERIFY(!login->activityIndicator()->isAnimating());
}

void TestLoginScreen::wrongPasswordKeepsEverything() {
    const QString email = uniqueEmail();
    // The account must exist, or the refusal would not come from the password alone.
    QVERIFY(registerAccount(QStringLiteral("n"), QStringLiteral("right-password"), email) > 0);
    LoginViewController *login = showLogin();
    QVERIFY(typeInto(login->txtUserName(), email));
    QVERIFY(typeInto(login->txtPassword(), QStringLiteral("wrong-password")));
    QVERIFY(tap(login->loginButton()));
    QCOMPARE(alertTitle(), QStringLiteral("登陆失败"));
    QCOMPARE(alertMessage(), QStringLiteral("用户名或密码错误"));
    saveScreenshot(QStringLiteral("login_failed_alert"));
    QVERIFY(pressAlertButton(QStringLiteral("确定")));
    // Both fields keep their texts after the alert is closed, so the user can correct the password
    // without typing the address again.
    QCOMPARE(login->txtUserName()->text(), email);
    QCOMPARE(login->txtPassword()->text(), QStringLiteral("wrong-password"));
    QVERIFY(!homeShown());
    // The user is checked in memory and in the file, since a refused sign-in may leave a trace in
    // neither.
    QCOMPARE(BSCommon::userId(), 0);
    QVERIFY(!AccountTestEnv::storedValue(kUid).isValid());
}

void TestLoginScreen::badServersGiveTheirMessage_data() {
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title"); // null: nothing shown
    const QString busy = QStringLiteral("服务器繁忙，请稍后再登陆。");
    QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>") << busy;
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << busy;
    // A Uid without a Status is not a sign-in, and in the next row neither is Status 200 without a
    // Uid. Both get the busy text.
    QTest::newRow("no status") << 200 << QByteArray(R"({"Uid":5})") << busy;
    QTest::newRow("200 without uid") << 200 << QByteArray(R"({"Status":200})") << busy;
    QTest::newRow("http 500 html") << 500 << QByteArray("<h1>error</h1>") << busy;
    // A readable answer with Status 500 or 304 ends without an alert. That differs from the HTTP
    // 500 row above, whose body is not JSON and gives the busy text.
    QTest::newRow("status 500") << 200 << QByteArray(R"({"Status":500})") << QString();
    QTest::newRow("status 304") << 200 << QByteArray(R"({"Status":304})") << QString();
    // Status 0 is not sent by anyone; it tells the test to aim at a port where nothing listens.
    QTest::newRow("server down") << 0 << QByteArray() << busy;
}

void TestLoginScreen::badServersGiveTheirMessage() {
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    HttpPeer peer;
    QVERIFY(peer.isRunning());
    if (httpStatus == 0) {
        // A port nobody listens on: take one and let it go.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        // The number was read before closing, since serverPort() gives 0 once the server no longer
        // listens.
        probe.close();
        QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));
    } else {
        // Rows with status 200 are labelled as JSON even when the body is HTML, so the screen has
        // to judge the body itself and not its type.
        peer.on(QStringLiteral("/api/login.jsp"),
                httpStatus == 200 ? HttpPeer::Reply::bytes(body, "application/json")
                                  : HttpPeer::Reply::text(body, httpStatus));
        QvSettings::setServerBaseUrlOverride(peer.baseUrl());
    }
    LoginViewController *login = showLogin();
    QVERIFY(typeInto(login->txtUserName(), QStringLiteral("a@b.cn")));
    QVERIFY(typeInto(login->txtPassword(), QStringLiteral("secret1")));
    QVERIFY(tap(login->loginButton()));
    QCOMPARE(alertTitle(), title);
    // The busy text stands in the alert's title and the message stays empty. With a null title
    // there is no alert whose message could be read.
    if (!title.isNull())
        QCOMPARE(alertMessage(), QString());
    QVERIFY(!homeShown());
    QCOMPARE(BSCommon::userId(), 0);
    QVERIFY(!AccountTestEnv::storedValue(kUid).isValid());
    // The indicator has to stop on failures as well, including the rows that show no alert.
    QVERIFY(!login->activityIndicator()->isAnimating());
    QCOMPARE(login->txtPassword()->text(), QStringLiteral("secret1"));
}

void TestLoginScreen::busyWhileRequestingAndTapsBlocked() {
    HttpPeer peer;
    HttpPeer::Reply slow = HttpPeer::Reply::json(R"({"Status":405})");
    // The answer takes 600 ms and the timer below fires after 250 ms, which places the probe in
    // the middle of the request.
    slow.delayMs = 600;
    peer.on(QStringLiteral("/api/login.jsp"), slow);
    QvSettings::setServerBaseUrlOverride(peer.baseUrl());
    LoginViewController *login = showLogin();
    QVERIFY(typeInto(login->txtUserName(), QStringLiteral("a@b.cn")));
    QVERIFY(typeInto(login->txtPassword(), QStringLiteral("secret1")));

    // Filled in by the timer and checked after the tap. A QVERIFY inside the lambda would return
    // from the lambda only and let the test run on.
    bool animating = false;
    bool requesting = false;
    QTimer::singleShot(250, this, [&] {
        animating = login->activityIndicator()->isAnimating();
        requesting = login->isRequesting();
        saveScreenshot(QStringLiteral("login_busy"));
        // Taps while the request runs reach nothing.
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QTest::mouseClick(login->registerLaterButton(), Qt::LeftButton);
        QTest::keyClicks(login->txtUserName(), QStringLiteral("xyz"));
        login->login(); // and the action itself never nests a second request
    });
    // The tap returns once the request is over, so the timer fires inside this call while the
    // captured locals are alive. Other tests depend on the same behaviour when they read the alert
    // straight after a tap.
    QVERIFY(tap(login->loginButton()));
    QVERIFY(animating);
    QVERIFY(requesting);
    // One request in all: neither the second click on the login button nor the direct call of
    // login() sent another.
    QCOMPARE(peer.requestCount(QStringLiteral("/api/login.jsp")), 1);
    // The click on registerLaterButton during the request was dropped, otherwise the home screen
    // would be showing.
    QVERIFY(!homeShown());
    // The "xyz" keyed in while busy did not reach the field.
    QCOMPARE(login->txtUserName()->text(), QStringLiteral("a@b.cn"));
    QCOMPARE(alertTitle(), QStringLiteral("登陆失败"));
    QVERIFY(!login->activityIndicator()->isAnimating());
    QVERIFY(!login->isRequesting());
}

// An answer with Status 200 and Uid 0 counts as a success for the screen, which goes home, but not
// for the next launch.
void TestLoginScreen::uidZeroIsStoredButNotSignedIn() {
    HttpPeer peer;
    peer.on(QStringLiteral("/api/login.jsp"),
            HttpPeer::Reply::json(R"({"Status":200,"Uid":0,"Nickname":"零"})"));
    QvSettings::setServerBaseUrlOverride(peer.baseUrl());
    LoginViewController *login = showLogin();
    QVERIFY(typeInto(login->txtUserName(), QStringLiteral("a@b.cn")));
    QVERIFY(typeInto(login->txtPassword(), QStringLiteral("secret1")));
    QVERIFY(tap(login->loginButton()));
    QVERIFY(homeShown());
    // The key holds "0", whereas going on without an account leaves it with no value.
    QCOMPARE(AccountTestEnv::storedValue(kUid).toString(), QStringLiteral("0"));
    QCOMPARE(AccountTestEnv::storedValue(kNick).toString(), QStringLiteral("零"));
    QCOMPARE(storedLaunchUserId(), 0); // the next start shows the login screen
}

// Home is reached without a request: the user stays 0 and no uid is written, so nothing marks this
// choice in the stored uid.
void TestLoginScreen::goOnWithoutAccount() {
    LoginViewController *login = showLogin();
    QVERIFY(!isNavigationBarVisible());
    QVERIFY(tap(login->registerLaterButton()));
    QVERIFY(homeShown());
    QCOMPARE(BSCommon::userId(), 0);
    QVERIFY(!AccountTestEnv::storedValue(kUid).isValid());
}

void TestLoginScreen::fieldsEmptyAfterSignInAndFocusMoves() {
    const QString email = uniqueEmail();
    QVERIFY(registerAccount(QStringLiteral("n"), QStringLiteral("secret1"), email) > 0);
    LoginViewController *login = showLogin();
    saveScreenshot(QStringLiteral("login"));
    QVERIFY(typeInto(login->txtUserName(), email));
    // Return in the first field moves on to the password; return in the password gives up the
    // focus without signing in.
    QVERIFY(pressReturn(login->txtUserName()));
    QVERIFY(login->txtPassword()->isFirstResponder());
    QVERIFY(typeInto(login->txtPassword(), QStringLiteral("secret1")));
    QVERIFY(pressReturn(login->txtPassword()));
    QVERIFY(!login->txtPassword()->isFirstResponder());
    QVERIFY(!homeShown()); // return only puts the keyboard away
    QVERIFY(tap(login->loginButton()));
    QVERIFY(homeShown());
    // Signed out again, the login screen comes back with empty fields.
    m_app->login();
    settle();
    // The same LoginViewController comes back, not a new one, so the empty fields below mean that
    // the screen cleared them itself.
    QCOMPARE(topScreen(), login);
    QCOMPARE(login->txtUserName()->text(), QString());
    QCOMPARE(login->txtPassword()->text(), QString());
}

void TestLoginScreen::registerChecks_data() {
    QTest::addColumn<bool>("online");
    // The three texts come in the order nickname, password, email, which the test reads as
    // fields[0] to fields[2].
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    const QString offline = QStringLiteral("网络不可用");
    const QString offlineText = QStringLiteral("请检查您的网络设置 !");
    const QString empty = QStringLiteral("提示");
    const QString emptyText = QStringLiteral("请填写完整的注册信息 !");
    QTest::newRow("offline before empty")
        << false << QStringList{"", "", ""} << offline << offlineText;
    // From here each row leaves a different field blank, to show that all three are required.
    QTest::newRow("nickname blank")
        << true << QStringList{" \t", "secret1", "a@b.cn"} << empty << emptyText;
    QTest::newRow("password empty") << true << QStringList{"n", "", "a@b.cn"} << empty << emptyText;
    QTest::newRow("email blank") << true << QStringList{"n", "secret1", "  "} << empty << emptyText;
}

void TestLoginScreen::registerChecks() {
    QFETCH(bool, online);
    QFETCH(QStringList, fields);
    QFETCH(QString, title);
    QFETCH(QString, message);
    RegisterViewController *reg = showRegister();
    QVERIFY(reg);
    // The state is forced after the screen is open, which is early enough because the check
    // happens at the tap.
    platform::Reachability::setForcedStatus(online ? platform::Reachability::ReachableViaWiFi
                                                   : platform::Reachability::NotReachable);
    reg->txtUserName()->setText(fields[0]);
    reg->txtPassword()->setText(fields[1]);
    reg->txtEmail()->setText(fields[2]);
    QVERIFY(tap(reg->registerButton()));
    QCOMPARE(alertTitle(), title);
    QCOMPARE(alertMessage(), message);
    // The registration screen stays on top after a refused check, so the texts can be completed
    // there.
    QCOMPARE(topScreen(), reg);
    QVERIFY(!homeShown());
}

// Fills in the form by moving from field to field with return, registers, and then proves the
// account by signing in again without a screen.
void TestLoginScreen::registerSignsInAndGoesHome() {
    RegisterViewController *reg = showRegister();
    QVERIFY(reg);
    QCOMPARE(navigationTitle(), QStringLiteral("注册"));
    QCOMPARE(backButtonTitle(), QStringLiteral("取消"));
    QVERIFY(isNavigationBarVisible());
    const QString email = uniqueEmail();
    // Set directly because of the emoji. The blanks at both ends must be gone in the nickname
    // stored further down.
    reg->txtUserName()->setText(QStringLiteral(" 地铁迷🚇 "));
    QVERIFY(pressReturn(reg->txtUserName()));
    QVERIFY(reg->txtPassword()->isFirstResponder());
    QVERIFY(typeInto(reg->txtPassword(), QStringLiteral("p&ss=w+rd%")));
    QVERIFY(pressReturn(reg->txtPassword()));
    QVERIFY(reg->txtEmail()->isFirstResponder());
    QVERIFY(typeInto(reg->txtEmail(), email));
    // Adds a tab to the address. The sign-in at the end uses the address without it, so the tab
    // must not have become part of the account.
    reg->txtEmail()->setText(reg->txtEmail()->text() + QStringLiteral("\t"));
    saveScreenshot(QStringLiteral("register"));
    QVERIFY(tap(reg->registerButton()));
    settle();

    QCOMPARE(panelCount(), 0);
    QVERIFY(homeShown());
    // The registration screen has been taken off the navigation, so the login screen is what a
    // later sign-out returns to.
    QVERIFY(qobject_cast<LoginViewController *>(m_app->loginNavigationCtrl()->topViewController()));
    QVERIFY(BSCommon::userId() > 0);
    QCOMPARE(AccountTestEnv::storedValue(kUid).toInt(), BSCommon::userId());
    QCOMPARE(AccountTestEnv::storedValue(kNick).toString(), QStringLiteral("地铁迷🚇"));

    // The account signs in with the password exactly as typed.
    BSCommon::setUserID(0);
    const QVariant again = AccountRequest::sendLogin(email, QStringLiteral("p&ss=w+rd%"));
    QCOMPARE(AccountRequest::outcomeOf(again), AccountRequest::Outcome::SignedIn);
}

void TestLoginScreen::registerRefusalShowsServerText_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("title");
    // "TAKEN" is a marker, because the address exists only once the test runs. The test replaces
    // it with the registered address in capitals, which the server must still recognise as the
    // same one.
    QTest::newRow("taken, other case") << "TAKEN"
                                       << "该邮箱已被注册";
    QTest::newRow("bad address") << "not-an-address"
                                 << "邮箱格式不正确";
}

void TestLoginScreen::registerRefusalShowsServerText() {
    QFETCH(QString, email);
    QFETCH(QString, title);
    const QString taken = uniqueEmail();
    // Registers the address that the first row collides with. The other row does not need it.
    QVERIFY(registerAccount(QStringLiteral("first"), QStringLiteral("secret1"), taken) > 0);
    RegisterViewController *reg = showRegister();
    QVERIFY(reg);
    reg->txtUserName()->setText(QStringLiteral("second"));
    reg->txtPassword()->setText(QStringLiteral("secret2"));
    reg->txtEmail()->setText(email == QLatin1String("TAKEN") ? taken.toUpper() : email);
    QVERIFY(tap(reg->registerButton()));
    QCOMPARE(alertTitle(), title);
    // The server's own text becomes the title and the message stays empty, the same layout as the
    // busy alerts.
    QCOMPARE(alertMessage(), QString());
    saveScreenshot(QStringLiteral("register_refused_alert"));
    QCOMPARE(topScreen(), reg);
    QVERIFY(!homeShown());
    // The registration made above succeeded, so this holds only because registerAccount cleared
    // the user afterwards.
    QCOMPARE(BSCommon::userId(), 0);
    QCOMPARE(reg->txtUserName()->text(), QStringLiteral("second"));
}

void TestLoginScreen::registerBadServers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    const QString busy = QStringLiteral("服务器繁忙，请稍后再注册。");
    QTest::newRow("garbage") << QByteArray("garbage") << busy;
    QTest::newRow("status 500") << QByteArray(R"({"Status":500})") << busy;
    // Status 405 without a Message falls back to the busy text. Status 403 in the next row shows
    // no alert, although it does bring a Message.
    QTest::newRow("405 without text") << QByteArray(R"({"Status":405})") << busy;
    QTest::newRow("status 403") << QByteArray(R"({"Status":403,"Message":"x"})") << QString();
}

void TestLoginScreen::registerBadServers() {
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    HttpPeer peer;
    // Even "garbage" is labelled as JSON, so it is refused for what it contains.
    peer.on(QStringLiteral("/api/register.jsp"), HttpPeer::Reply::bytes(body, "application/json"));
    QvSettings::setServerBaseUrlOverride(peer.baseUrl());
    RegisterViewController *reg = showRegister();
    QVERIFY(reg);
    reg->txtUserName()->setText(QStringLiteral("n"));
    reg->txtPassword()->setText(QStringLiteral("secret1"));
    reg->txtEmail()->setText(QStringLiteral("a@b.cn"));
    QVERIFY(tap(reg->registerButton()));
    QCOMPARE(alertTitle(), title);
    QCOMPARE(topScreen(), reg);
    QCOMPARE(BSCommon::userId(), 0);
    QVERIFY(!AccountTestEnv::storedValue(kUid).isValid());
    // The screen must be ready for another try after a failure, with or without an alert.
    QVERIFY(!reg->isRequesting());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below; without it
// the program does not link.
QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
