// The version check: what each answer shows, which page "更新" opens, and
// that nothing happens without a network or with a bad answer.
#include "AccountTestEnv.h"
#include "support/HttpPeer.h"
#include "support/TestServer.h"
#include "support/UserActions.h"

#include "Classes/UI/Mananger/VersionManager.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Reachability.h"
#include "platform/core/Threads.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/OpenURL.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace UserActions;

// Each test has its own preferences, HTTP peer and window for alerts to appear in. A check runs
// from versionUpdate() through a worker that asks the server, back to the main thread, which may
// show an alert and then emits checkFinished. Tests wait for that signal before they look at the
// alert, its buttons or the address the manager kept.
class TestVersionManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void updateOpensOnlyWebPages_data();
    void updateOpensOnlyWebPages();
    void cancelOpensNothingAndNextCheckAsksAgain();
    void requiredUpdateAgainstRealServer();
    void noNetworkSendsNothing();
    void managerGoneBeforeAnswer();

private:
    // Runs one check against the peer answering body; true when it ended.
    bool check(VersionManager &manager, const QByteArray &body);

    std::unique_ptr<AccountTestEnv> m_env;
    std::unique_ptr<HttpPeer> m_peer;
    // The window and the screen are plain pointers owned by this class; cleanup deletes them.
    platform::Window *m_window = nullptr;
    platform::ViewController *m_screen = nullptr;
};

void TestVersionManager::initTestCase() {
    prepare();
}

void TestVersionManager::init() {
    m_env = std::make_unique<AccountTestEnv>();
    m_peer = std::make_unique<HttpPeer>();
    QVERIFY(m_peer->isRunning());
    QvSettings::setServerBaseUrlOverride(m_peer->baseUrl());
    m_screen = new platform::ViewController;
    m_window = showInWindow(m_screen);
}

// The window is deleted before the screen it shows, and settle() runs before the peer and the
// environment go, so that queued work still finds them.
void TestVersionManager::cleanup() {
    delete m_window;
    m_window = nullptr;
    delete m_screen;
    m_screen = nullptr;
    settle();
    m_peer.reset();
    m_env.reset();
}

// Sets the peer's answer first, since the request may go out as soon as versionUpdate() is called.
// It returns a bool because QVERIFY cannot be used in a function that returns a value.
bool TestVersionManager::check(VersionManager &manager, const QByteArray &body) {
    m_peer->on(QStringLiteral("/api/appVersionManager.jsp"),
               HttpPeer::Reply::bytes(body, "application/json"));
    QSignalSpy finished(&manager, &VersionManager::checkFinished);
    manager.versionUpdate();
    // wait() counts only signals that arrive while it runs, so this relies on checkFinished coming
    // later from the event loop and not from inside versionUpdate().
    const bool ok = finished.wait(15000);
    settle();
    return ok;
}

void TestVersionManager::answers_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title"); // null: no alert
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("kept"); // appStoreURL afterwards
    const QString optional = QStringLiteral("穗岚客软件已经升级 !");
    const QString required = QStringLiteral("穗岚客软件已经升级，您需要更新才能使用 ！");
    const QStringList both{QStringLiteral("更新"), QStringLiteral("取消")};
    const QStringList one{QStringLiteral("更新")};
    const QString page = QStringLiteral("http://example.cn/app");
    // The version equals the app's own 1.0, so even UpdateStatus 2 shows nothing and no address is
    // kept.
    QTest::newRow("current, required")
        << QByteArray(
               R"({"Status":200,"UpdateStatus":2,"LatestVersion":"1.0","AppUrl":"http://example.cn/app"})")
        << QString() << QStringList() << QString();
    // Versions are compared as texts for being different, not for being higher: "0.9" is not
    // "1.0", so the update is offered.
    QTest::newRow("lower text is newer")
        << QByteArray(
               R"({"Status":200,"UpdateStatus":1,"LatestVersion":"0.9","AppUrl":"http://example.cn/app"})")
        << optional << both << page;
    // The version is a JSON number here and must be treated like the text "0.9".
    QTest::newRow("number version")
        << QByteArray(
               R"({"Status":200,"UpdateStatus":1,"LatestVersion":0.9,"AppUrl":"http://example.cn/app"})")
        << optional << both << page;
    // "1.0.0" differs from "1.0" as text and so counts as new. UpdateStatus 2 makes the update
    // required, which leaves "更新" as the only button.
    QTest::newRow("1.0.0 is not 1.0")
        << QByteArray(
               R"({"Status":200,"UpdateStatus":2,"LatestVersion":"1.0.0","AppUrl":"http://example.cn/app"})")
        << required << one << page;
    // An UpdateStatus other than 1 or 2 shows no alert, yet the address is kept.
    QTest::newRow("status 3 keeps page")
        << QByteArray(
               R"({"Status":200,"UpdateStatus":3,"LatestVersion":"2.0","AppUrl":"http://example.cn/app"})")
        << QString() << QStringList() << page;
    // This row and the three after it each spoil one thing the check needs: the Status, the
    // version, the address, or the JSON itself. None shows an alert or keeps an address.
    QTest::newRow("status not 200")
        << QByteArray(
               R"({"Status":500,"UpdateStatus":1,"LatestVersion":"2.0","AppUrl":"http://example.cn/app"})")
        << QString() << QStringList() << QString();
    QTest::newRow("no version")
        << QByteArray(R"({"Status":200,"UpdateStatus":1,"AppUrl":"http://example.cn/app"})")
        << QString() << QStringList() << QString();
    QTest::newRow("no page") << QByteArray(
                                    R"({"Status":200,"UpdateStatus":1,"LatestVersion":"2.0"})")
                             << QString() << QStringList() << QString();
    QTest::newRow("garbage") << QByteArray("<html>") << QString() << QStringList() << QString();
}

void TestVersionManager::answers() {
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, kept);
    VersionManager manager;
    QVERIFY(check(manager, body));
    QCOMPARE(m_peer->requestCount(QStringLiteral("/api/appVersionManager.jsp")), 1);
    QCOMPARE(alertTitle(), title);
    QCOMPARE(alertButtons(), buttons);
    // The whole text stands in the title; the message is expected to be empty.
    if (!title.isNull())
        QCOMPARE(alertMessage(), QString());
    QCOMPARE(manager.appStoreURL(), kept);
}

void TestVersionManager::updateOpensOnlyWebPages_data() {
    QTest::addColumn<QString>("appUrl");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://example.cn/app?v=2" << true;
    QTest::newRow("https") << "https://example.cn/app" << true;
    QTest::newRow("tel") << "tel:10086" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // The scheme is right but there is no host, so the scheme alone does not decide.
    QTest::newRow("no host") << "http:///nothing" << false;
    QTest::newRow("not a url") << "下载页" << false;
}

void TestVersionManager::updateOpensOnlyWebPages() {
    QFETCH(QString, appUrl);
    QFETCH(bool, opened);
    // Has to exist before the button is pressed, as its list is how the test learns which page was
    // opened.
    platform::OpenURLRecorder recorder;
    VersionManager manager;
    // The address is put into the JSON without escaping, so a new row must not contain a quote or
    // a backslash.
    const QByteArray body =
        QStringLiteral(R"({"Status":200,"UpdateStatus":2,"LatestVersion":"2.0","AppUrl":"%1"})")
            .arg(appUrl)
            .toUtf8();
    QVERIFY(check(manager, body));
    // The alert comes up for an unsuitable address too; the address is judged when the button is
    // pressed.
    QVERIFY(pressAlertButton(QStringLiteral("更新")));
    QCOMPARE(panelCount(), 0);
    if (opened)
        QCOMPARE(recorder.urls(), QList<QUrl>{QUrl(appUrl)});
    else
        QVERIFY(recorder.urls().isEmpty());
    // Pressing the button clears the kept address, whether or not a page was opened.
    QCOMPARE(manager.appStoreURL(), QString());
}

void TestVersionManager::cancelOpensNothingAndNextCheckAsksAgain() {
    platform::OpenURLRecorder recorder;
    VersionManager manager;
    const QByteArray body =
        R"({"Status":200,"UpdateStatus":1,"LatestVersion":"1.1","AppUrl":"https://example.cn/a"})";
    QVERIFY(check(manager, body));
    saveScreenshot(QStringLiteral("version_optional_alert"));
    QVERIFY(pressAlertButton(QStringLiteral("取消")));
    QCOMPARE(panelCount(), 0);
    QVERIFY(recorder.urls().isEmpty());
    // The same manager gets the same answer and asks again, so a cancelled update is not
    // remembered.
    QVERIFY(check(manager, body));
    QCOMPARE(alertTitle(), VersionManager::optionalTitle());
    QVERIFY(pressAlertButton(QStringLiteral("更新")));
    QCOMPARE(recorder.urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.cn/a"))});
}

// Runs against the real server, whose answer is set by its command line. It repeats the steps of
// check() because that method prepares the peer, which is not asked here.
void TestVersionManager::requiredUpdateAgainstRealServer() {
    TestServer::Options options;
    options.arguments = QStringList{
        QStringLiteral("--update-status"),  QStringLiteral("2"),
        QStringLiteral("--latest-version"), QStringLiteral("1.1"),
        QStringLiteral("--app-url"),        QStringLiteral("https://example.cn/download")};
    TestServer server(options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QvSettings::setServerBaseUrlOverride(server.baseUrl());
    platform::OpenURLRecorder recorder;
    VersionManager manager;
    // Connected before the check starts, so that the signal cannot be missed.
    QSignalSpy finished(&manager, &VersionManager::checkFinished);
    manager.versionUpdate();
    QVERIFY(finished.wait(15000));
    QCOMPARE(alertTitle(), VersionManager::requiredTitle());
    QCOMPARE(alertButtons(), QStringList{QStringLiteral("更新")});
    saveScreenshot(QStringLiteral("version_required_alert"));
    QVERIFY(pressAlertButton(QStringLiteral("更新")));
    QCOMPARE(recorder.urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.cn/download"))});
}

void TestVersionManager::noNetworkSendsNothing() {
    platform::Reachability::setForcedStatus(platform::Reachability::NotReachable);
    // This answer would bring up the required alert if it were fetched, so the silence below comes
    // from the missing network.
    m_peer->on(
        QStringLiteral("/api/appVersionManager.jsp"),
        HttpPeer::Reply::json(
            R"({"Status":200,"UpdateStatus":2,"LatestVersion":"2.0","AppUrl":"http://e.cn"})"));
    VersionManager manager;
    QSignalSpy finished(&manager, &VersionManager::checkFinished);
    manager.versionUpdate();
    // The wait is meant to run out: without a network no check ends within half a second.
    QVERIFY(!finished.wait(500));
    QCOMPARE(m_peer->requestCount(QStringLiteral("/api/appVersionManager.jsp")), 0);
    QCOMPARE(panelCount(), 0);
}

void TestVersionManager::managerGoneBeforeAnswer() {
    HttpPeer::Reply slow = HttpPeer::Reply::json(
        R"({"Status":200,"UpdateStatus":2,"LatestVersion":"2.0","AppUrl":"http://e.cn"})");
    // The delay leaves time to delete the manager while the request is still under way.
    slow.delayMs = 300;
    m_peer->on(QStringLiteral("/api/appVersionManager.jsp"), slow);
    auto *manager = new VersionManager;
    manager->versionUpdate();
    delete manager;
    // The request still reaches the peer although the manager is gone, so an answer does come back
    // with nobody to receive it.
    QTRY_COMPARE(m_peer->requestCount(QStringLiteral("/api/appVersionManager.jsp")), 1);
    // The check's worker has handed its answer over; the main thread takes it.
    QTRY_COMPARE(platform::runningWorkerCount(), 0);
    settle();
    // The answer asks for a required update, so a panel here would mean it was still acted on
    // after the manager was deleted.
    QCOMPARE(panelCount(), 0);
}

QTEST_MAIN(TestVersionManager)
#include "tst_versionmanager.moc"
