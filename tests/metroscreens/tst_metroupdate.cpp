/*
 * Taps the metro home screen's update button and checks what the user sees and what the database
 * holds afterwards. Each test scripts the peer's reply for the update path before it taps, then
 * polls the progress text or a spy on updateFinished, because the answer arrives through the event
 * loop. Fixture, peer and screen are rebuilt around every test, and the server override is set
 * before the screen exists. Two of the tests also compare the stored line versions from before and
 * after, to show that nothing was written.
 */
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "support/HttpPeer.h"
#include "support/ScreenFixture.h"

#include <QFile>
#include <QSignalSpy>

#include <algorithm>

// The update's progress alert and its outcomes, against an HTTP peer that
// answers with exact sizes, pauses, cuts and failures.
namespace {
// Replies, request lookups and counts are keyed by this path, because the home screen sends
// requests of its own to the same peer.
const QString kUpdatePath = QStringLiteral("/api/metro/metroUpdate.jsp");

// A valid "up to date" answer padded to the given size.
QByteArray upToDate(int size) {
    QByteArray body = R"({"Status":304})";
    // JSON allows trailing blanks, so the padded body still parses. The object is 14 bytes long,
    // so a size of 10240 adds 10226 spaces.
    body.append(QByteArray(size - body.size(), ' '));
    return body;
}

// The body leaves in four pieces of 2560 bytes, 700 ms apart. Each intermediate progress text
// therefore stays up long enough for a polling check to catch it; a faster peer could skip from
// one value to the next between two polls.
HttpPeer::Reply slowAnswer(bool announceLength) {
    HttpPeer::Reply reply = HttpPeer::Reply::json(upToDate(10240));
    reply.chunkSize = 2560;
    reply.chunkDelayMs = 700;
    // A chunked HTTP answer carries no Content-Length, so the client cannot know the total in
    // advance.
    reply.chunked = !announceLength;
    reply.delayMs = 300; // long enough to see the spinner before the head
    return reply;
}
} // namespace

class TestMetroUpdate : public QObject {
    Q_OBJECT
private:
    ScreenFixture m_fixture;
    std::unique_ptr<HttpPeer> m_peer;
    // Replaced by init for every test and every data row, so a pointer or text taken from it must
    // not be kept across tests.
    MetroViewController *m_home = nullptr;

    // Reads the label itself, whether or not the alert is on screen. That lets tests check that
    // the text was cleared after the alert closed.
    QString progressText() const { return m_home->downloadProgress()->downloadLabel()->text(); }
    float progress() const {
        return m_home->downloadProgress()->downloadProgressView()->progress();
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        // A failure in initTestCase makes Qt Test skip all the test functions, so a missing
        // database is reported once instead of as many unrelated failures.
        if (!QFile::exists(ScreenFixture::shippedDatabase()))
            QFAIL("the generated metro_db must be built first");
    }
    void init() {
        m_fixture.setUp(AppState::EmptyDocuments);
        // This is static state that would otherwise carry over from an earlier test into the new
        // home screen.
        MetroLineViewController::setLastMetroCityLine(std::nullopt);
        m_peer = std::make_unique<HttpPeer>();
        QVERIFY(m_peer->isRunning());
        // Must come before the screen is created and shown, since the home screen makes a version
        // check on its own and that has to reach the peer too.
        QvSettings::setServerBaseUrlOverride(m_peer->baseUrl());
        m_home = new MetroViewController;
        m_fixture.show(new platform::NavigationController(m_home));
    }
    void cleanup() {
        // The screens go first, while the peer they talk to still exists.
        m_fixture.tearDown();
        m_peer.reset();
        // A failed check returns from the test function at once, so the slow-server test may not
        // reach its own reset. Clearing the override here keeps its short timeout out of the next
        // test.
        BSHttpURLConnection::setTimeoutIntervalOverride(0);
    }

    void theRequestNamesTheCityAndEveryLine() {
        m_peer->on(kUpdatePath, HttpPeer::Reply::json(R"({"Status":304})"));
        // The spy has to exist before the tap, or a signal sent early would be missed.
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        // Kept in a local so that the iterator found below stays valid while the request is
        // examined.
        const QList<HttpPeer::Request> requests = m_peer->requests();
        QCOMPARE(m_peer->requestCount(kUpdatePath), 1);
        // The home screen's version check may arrive on either side of it.
        const auto update =
            std::find_if(requests.cbegin(), requests.cend(),
                         [](const HttpPeer::Request &r) { return r.path == kUpdatePath; });
        QVERIFY(update != requests.cend());
        const HttpPeer::Request &request = *update;
        QCOMPARE(request.method, QByteArray("POST"));
        // City id and stored version joined by a comma: city 1 at version 3 would be sent as
        // "1,3".
        QCOMPARE(request.params.value("civ"),
                 QString("1,%1").arg(m_home->metroCity()->cityVersion()));
        // The parameter is repeated, one value for each line. Both lists are sorted before they
        // are compared, because the order of the lines does not matter here.
        QStringList sent = request.params.values("liv");
        QStringList stored = *MetroDBHelper::instance()->queryLineIdAndVersionStringArray(1);
        sent.sort();
        stored.sort();
        QCOMPARE(sent, stored);
        // Only their presence is checked, as values such as the timestamp differ from run to run.
        // The key doubles as the failure message.
        for (const char *key :
             {"appId", "userId", "timestamp", "appVersion", "lat", "lng", "apikey"})
            QVERIFY2(request.params.contains(key), key);
    }

    void progressShowsKilobytesAndTheBar() {
        m_peer->on(kUpdatePath, slowAnswer(true));
        QVERIFY(UserActions::tapBarButton("更新"));
        // Compared without waiting: the alert and the spinner must already be up when the tap
        // returns, before the peer's 300 ms pause is over.
        QCOMPARE(UserActions::alertTitle(), QString("正在下载数据..."));
        QCOMPARE(UserActions::alertButtons(), QStringList{"取消"});
        QCOMPARE(m_home->downloadProgress()->downloadAlertView()->tag(), 2);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("<spinner>"));
        // One piece of 2560 bytes is 2560 / 1024 = 2.50K, the whole 10240 bytes are 10.00K, and
        // the bar stands at 2560 / 10240 = 0.25.
        QTRY_COMPARE(progressText(), QString("2.50K / 10.00K"));
        QCOMPARE(progress(), 0.25f);
        // The answer's head brought the button back; the alert still holds.
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        UserActions::saveScreenshot("update_progress");
        QTRY_COMPARE(progressText(), QString("5.00K / 10.00K"));
        QCOMPARE(progress(), 0.5f);
    }

    void anAnswerWithoutLengthShowsNoTotal() {
        m_peer->on(kUpdatePath, slowAnswer(false));
        QVERIFY(UserActions::tapBarButton("更新"));
        // The minus sign is part of the expected text; a total of exactly zero would print as
        // 0.00K. With no total to divide by, the bar stays at 0 although bytes have arrived.
        QTRY_COMPARE(progressText(), QString("2.50K / -0.00K"));
        QCOMPARE(progress(), 0.0f);
    }

    void cancelStopsAndARetryStartsFromZero() {
        m_peer->on(kUpdatePath, slowAnswer(true));
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(progressText(), QString("2.50K / 10.00K"));
        // The checks that follow do not wait, so cancelling has to close the alert, clear the
        // progress and restore the button before the press returns.
        QVERIFY(UserActions::pressAlertButton("取消"));
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(progressText(), QString());
        QCOMPARE(progress(), 0.0f);
        QCOMPARE(m_home->downloadProgress()->currentContentLength(), 0);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
        // The peer is done with the cancelled answer.
        QTRY_COMPARE(m_peer->answeredCount(kUpdatePath), 1);
        // Lets events still queued from the cancelled answer be handled. Only then do the next two
        // checks prove that it opens no late alert and sends no second updateFinished.
        UserActions::settle();
        QCOMPARE(UserActions::panelCount(), 0);
        QCOMPARE(finished.size(), 1);

        QVERIFY(UserActions::tapBarButton("更新"));
        QCOMPARE(UserActions::alertTitle(), QString("正在下载数据..."));
        // Without this check the wait on the next line could be satisfied at once by text left
        // over from the first attempt.
        QCOMPARE(progressText(), QString());
        QTRY_COMPARE(progressText(), QString("2.50K / 10.00K"));
    }

    void aCutDownloadFailsAndTheNextStartsFromZero() {
        HttpPeer::Reply cut = HttpPeer::Reply::json(upToDate(10240));
        // The connection ends after 2560 of the 10240 bytes, a quarter of the body.
        cut.dropAfterBytes = 2560;
        m_peer->on(kUpdatePath, cut);
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(UserActions::alertTitle(), QString("服务器繁忙，请稍后再操作！"));
        // One panel means the progress alert has gone and only the failure alert is left.
        QCOMPARE(UserActions::panelCount(), 1);
        QVERIFY(UserActions::pressAlertButton("确定"));

        // Replaces the cut reply for this path before the second tap.
        m_peer->on(kUpdatePath, slowAnswer(true));
        QVERIFY(UserActions::tapBarButton("更新"));
        QCOMPARE(progressText(), QString());
        QTRY_COMPARE(progressText(), QString("2.50K / 10.00K"));
        // The spy counts across both attempts, so the second completed update brings it to 2.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(UserActions::alertTitle(), QString("更新数据提示"));
        // The progress alert is ready for the next time.
        QCOMPARE(m_home->downloadProgress()->downloadAlertView()->title(),
                 QString("正在下载数据..."));
        QCOMPARE(progressText(), QString());
    }

    void answersThatAreNoUpdate_data() {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString busy = QStringLiteral("服务器繁忙，请稍后再操作！");
        QTest::newRow("up to date") << 200 << QByteArray(R"({"Status":304})") << "更新数据提示"
                                    << "北京的地铁数据是最新的，不用更新 ！";
        // The body claims success while the HTTP status says otherwise, so this row fails if the
        // screen looks at the body alone.
        QTest::newRow("http 500") << 500 << QByteArray(R"({"Status":200})") << busy << QString();
        QTest::newRow("http 404 page")
            << 404 << QByteArray("<html>nope</html>") << busy << QString();
        QTest::newRow("garbage") << 200 << QByteArray("<html>proxy login</html>") << busy
                                 << QString();
        QTest::newRow("server error")
            << 200 << QByteArray(R"({"Status":500})") << busy << QString();
        QTest::newRow("refused") << 200 << QByteArray(R"({"Status":405})") << busy << QString();
    }
    void answersThatAreNoUpdate() {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        m_peer->on(kUpdatePath, HttpPeer::Reply::json(body, httpStatus));
        // The expected state is read before the tap, and the database is queried again afterwards
        // instead of relying on what the screen holds.
        const QStringList before = *MetroDBHelper::instance()->queryLineIdAndVersionStringArray(1);
        const int version = m_home->metroCity()->cityVersion();
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(UserActions::alertTitle(), title);
        QCOMPARE(UserActions::alertMessage(), message);
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(*MetroDBHelper::instance()->queryLineIdAndVersionStringArray(1), before);
        QCOMPARE(MetroDBHelper::instance()->queryCityData(1)->cityVersion(), version);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
    }

    void aServerTooSlowToAnswerCountsAsBusy() {
        // The client gives up after 300 ms while the peer waits 3000 ms. Without the timeout the
        // valid 304 answer would still arrive and bring up the "up to date" title, so the title
        // tells the two outcomes apart.
        BSHttpURLConnection::setTimeoutIntervalOverride(300);
        HttpPeer::Reply late = HttpPeer::Reply::json(R"({"Status":304})");
        late.delayMs = 3000;
        m_peer->on(kUpdatePath, late);
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        BSHttpURLConnection::setTimeoutIntervalOverride(0);
        QCOMPARE(UserActions::alertTitle(), QString("服务器繁忙，请稍后再操作！"));
        QCOMPARE(UserActions::panelCount(), 1);
        QCOMPARE(UserActions::rightBarButtonTitle(), QString("更新"));
    }

    void aFailingInstallSaysSoAndKeepsTheCity() {
        // The store refuses the new line's stations: the install fails.
        QCOMPARE(MetroDBHelper::instance()->execute(QStringLiteral(
                     "create trigger refuse_relations before insert on metro_line_station "
                     "begin select raise(abort, 'read-only'); end")),
                 1);
        m_peer->on(kUpdatePath, HttpPeer::Reply::json(R"({"Status":200,"CityId":1,"Version":0,
            "CityName":"北京","AreaCode":"010","MetroLogoUrl":"","MetroLineMapUrl":"",
            "MetrolNewLineList":[{"LineId":1999,"LineName":"试验线","LineEnName":"Test",
              "ShortName":"T","StartStation":"甲","EndStation":"甲","IsCircular":false,"Seq":99,
              "LineColor":"1,2,3","Version":1,"MetroLineStationList":[{"Key":"甲",
                "StationId":1999001,"StationName":"甲","StationEnName":"A",
                "StationEnShortName":"A","StationPinyinShortName":"j","FirstTime":"05:00",
                "LastTime":"23:00","TurnFirstTime":"05:00","TurnLastTime":"23:00",
                "Lat":39.9,"Lng":116.4,"Seq":1}]}],
            "MetrolUpdateLineList":[],"MetrolDeleteLineIdList":[]})"));
        const QStringList before = *MetroDBHelper::instance()->queryLineIdAndVersionStringArray(1);
        QSignalSpy finished(m_home, &MetroViewController::updateFinished);
        QVERIFY(UserActions::tapBarButton("更新"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(UserActions::alertTitle(), QString("更新数据失败！"));
        QCOMPARE(*MetroDBHelper::instance()->queryLineIdAndVersionStringArray(1), before);
        UserActions::saveScreenshot("update_failed");
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// signal and slot tables to be linked in.
QTEST_MAIN(TestMetroUpdate)
#include "tst_metroupdate.moc"
