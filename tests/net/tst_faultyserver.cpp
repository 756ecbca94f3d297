// The flows a rider starts - adding a city, updating one, signing in,
// registering, loading a logo - against a server process that answers with
// one fault at a time: wrong types, no status, 404, a drip, a redirect to
// another host, an answer past the size limit, a short body, a chunk cut
// inside, a chunked body without its last chunk. Whatever the fault, the
// store stays as it was byte for byte, the rider sees the usual failure text,
// the request ends within its deadline plus a second, and not one byte
// reaches the other host. Every transport fault carries a sound answer, so a
// fault that slipped through would show as a success.

#include "Classes/Common/ServerApi.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Metro/MetroCityViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "Classes/UI/Setting/Login/LoginViewController.h"
#include "Classes/UI/Setting/Register/RegisterViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/FakeServer.h"
#include "support/ScreenFixture.h"
#include "support/UserActions.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Answer = BSNetworkSession::Answer;

namespace {

// The drip's time-out override: deadlines of 750 ms (small) and 3 s (large).
// Other faults run with the real limits, so a loaded machine cannot make them
// fail for the wrong reason.
constexpr int kTimeoutMs = 500;
// The server process is scripted and counted by path, so these strings serve both for setting an
// answer and for checking how often it was asked for.
const QString kUpdatePath = QLatin1String(ServerApi::kLineUpdate);
const QString kCityListPath = QLatin1String(ServerApi::kCityList);
const QString kCityAddPath = QLatin1String(ServerApi::kCityData);
const QString kLogoPath = ServerApi::logoPath(9);

// The order carries meaning. The values before Drip are answers that arrive whole, and from Drip
// on the transfer itself goes wrong. A new fault has to go on the side it belongs to, because
// isTransportFault() only compares positions.
enum Fault {
    Sound, // the control: the flow succeeds
    WrongTypes,
    NoStatus,
    NotFound,
    Drip,
    Redirect302,
    Redirect307,
    AnnouncedTooLarge,
    StreamedTooLarge,
    ShortBody,
    CutChunk,
    NoLastChunk,
};

// NotFound is 3 and Drip is 4, so a 404 counts as an answer that arrived and a drip as a transfer
// that failed. install() and image() expect a different result on the two sides.
bool isTransportFault(int fault) {
    return fault >= Drip;
}

// Shared by the five flows, so each runs the same twelve rows. The fault travels as an int, which
// QFETCH handles without a registered metatype; served() casts it back.
void faultRows() {
    QTest::addColumn<int>("fault");
    QTest::newRow("sound answer") << int(Sound);
    QTest::newRow("wrong types") << int(WrongTypes);
    QTest::newRow("no status") << int(NoStatus);
    QTest::newRow("404") << int(NotFound);
    QTest::newRow("drip") << int(Drip);
    QTest::newRow("302 to another host") << int(Redirect302);
    QTest::newRow("307 to another host") << int(Redirect307);
    QTest::newRow("announced past the limit") << int(AnnouncedTooLarge);
    QTest::newRow("streamed past the limit") << int(StreamedTooLarge);
    QTest::newRow("short body") << int(ShortBody);
    QTest::newRow("chunk cut inside") << int(CutChunk);
    QTest::newRow("no last chunk") << int(NoLastChunk);
}

// What one flow's server says for each fault.
struct Script {
    // A complete, acceptable answer. The transport faults are built around this one, so only the
    // damage to the transfer can make the flow fail.
    QByteArray sound;
    QByteArray wrongTypes;
    // Stays empty in image(), which skips the row that would serve it.
    QByteArray noStatus;
    // A whole server answer rather than a body, because the flows differ: the city flows get JSON
    // whose own Status is 404, the others an HTML page sent with HTTP code 404.
    FakeServer::Answer notFound;
    // Chooses the size limit that the two too-large faults have to pass. The flows hand the same
    // kind to checkDeadline() themselves, so the two must be kept in step.
    Answer kind;
};

// Turns a fault number and a flow's script into what the server will send. Whole answers go out as
// written, while the transport faults are made from the sound body.
FakeServer::Answer served(int fault, const Script &s) {
    // Blanks after the answer: a cut inside them still leaves a whole answer,
    // so only the transfer can tell it was cut.
    const QByteArray padded = s.sound + QByteArray(2048, ' ');
    // One byte more than this is the smallest answer that has to be refused. For small JSON the
    // limit is 65536, so the padding faults ask for 65537.
    const qint64 limit = BSNetworkSession::sizeLimit(s.kind);
    FakeServer::Answer a;
    switch (Fault(fault)) {
    case Sound:
        return FakeServer::plain(padded);
    case WrongTypes:
        return FakeServer::plain(s.wrongTypes);
    case NoStatus:
        return FakeServer::plain(s.noStatus);
    case NotFound:
        return s.notFound;
    case Drip:
        return FakeServer::drip(padded, 100);
    case Redirect302:
        return FakeServer::redirect(302);
    case Redirect307:
        return FakeServer::redirect(307);
    case AnnouncedTooLarge:
        return FakeServer::padding(limit + 1, true, s.sound);
    case StreamedTooLarge:
        return FakeServer::padding(limit + 1, false, s.sound);
    case ShortBody:
        a = FakeServer::shortBody(padded);
        // The cut falls halfway into the 2048 blanks. The login answer has 38 bytes, so 2086 are
        // promised and the body stops at 1062: the JSON is complete and only the missing 1024
        // blanks give the cut away.
        a.cutAt = s.sound.size() + 1024;
        return a;
    // Chunked answers carry no length to hold the body against: the cut
    // takes the answer's own end.
    case CutChunk:
        a = FakeServer::cutChunk(s.sound);
        // Splits the unpadded answer so that its last 16 bytes need a second chunk: 38 bytes
        // become 22 and 16. The sound answer must be longer than 16 bytes, or the chunk size would
        // not be positive.
        a.chunkSize = int(s.sound.size()) - 16;
        return a;
    case NoLastChunk:
        a = FakeServer::unterminated(s.sound);
        a.chunkSize = int(s.sound.size()) - 16;
        return a;
    }
    // Reached only with a number outside the enum, since each named fault returns from the switch.
    return a;
}

QByteArray json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads a city, lines included, from the generated catalogue, so the tests send data of the shape
// the app expects. An unreadable file, broken JSON and an unknown id all come back as an empty
// object, which initTestCase() checks for city 3.
QJsonObject generatedCity(int cityId) {
    QFile file(QDir(AppState::shareDirectory()).filePath(QStringLiteral("server/catalogue.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray cities =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("Cities")).toArray();
    for (const QJsonValue &city : cities)
        if (city.toObject().value(QLatin1String("CityId")).toInt() == cityId)
            return city.toObject();
    return {};
}

// The marker for a file that cannot be opened lets two snapshots still be compared: a database
// that appears or disappears between them shows up as a difference.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// A web server's own error page: the HTTP code is 404 and the body is no JSON at all, unlike the
// 404 of the city flows.
FakeServer::Answer htmlNotFound() {
    FakeServer::Answer a = FakeServer::plain("<html><body>404 Not Found</body></html>", 404);
    a.contentType = "text/html";
    return a;
}

// Records what the downloader hands over. The counter is what image() waits on, since a failed
// load delivers too and the picture alone could not tell "not yet" from "null image".
struct ImageDelivery : BSImageDownloaderDelegate {
    int calls = 0;
    QImage image;
    void imageDidLoadWithIndex(const QImage &delivered, int) override {
        ++calls;
        image = delivered;
    }
};

} // namespace

// One server process serves all the rows, while the screens and the store are set up anew for
// each. A flow scripts its answer, notes the state before, acts as the rider would, waits for the
// end, then checks time, other host and result in that order.
class TestFaultyServer : public QObject {
    Q_OBJECT

    ScreenFixture f;
    std::unique_ptr<FakeServer> m_server;
    // Filled only by showLogin(). cleanup() drops it before the fixture is torn down, so the app
    // does not outlive the state it runs on.
    std::unique_ptr<QuorvaneAppDelegate> m_app;

    QString databasePath() const {
        return QDir(f.documentsPath()).filePath(QStringLiteral("metro_db"));
    }

    // The deadline is looked up at the time of the check, so the override must still be in force.
    // A small drip has 750 + 1000 ms, other small answers 15000 + 1000 ms. A failed check leaves
    // only this helper: the row is marked as failed, but the calling test runs on.
    void checkDeadline(qint64 elapsedMs, Answer kind) {
        QVERIFY2(elapsedMs <= BSNetworkSession::deadlineInterval(kind) + 1000,
                 qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    }

    // Connections are counted as well as bytes, so a redirect that was followed but sent nothing
    // would still be noticed.
    void checkNothingReachedTheOtherHost() {
        QCOMPARE(m_server->elsewhereConnections(), 0);
        QCOMPARE(m_server->elsewhereBytes(), qint64(0));
    }

    // Starts the app with the sign-in screen as one of its root screens and lets the events settle
    // before anything is typed. The delegate is kept in m_app because it has to live on after this
    // call.
    LoginViewController *showLogin() {
        auto *login = new LoginViewController;
        auto *home = new platform::ViewController;
        m_app = std::make_unique<QuorvaneAppDelegate>(
            QuorvaneAppDelegate::RootScreens{home, nullptr, login});
        m_app->applicationDidFinishLaunching();
        UserActions::settle();
        return login;
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        m_server = std::make_unique<FakeServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        // install() builds its answers from this city. Without the catalogue its sound row would
        // fail for a reason that has nothing to do with the server.
        QVERIFY(!generatedCity(3).isEmpty());
    }
    void cleanupTestCase() { m_server.reset(); }

    void init() {
        // The server is shared between rows, and the flows expect exactly one request on their
        // path, so answers and counts from the row before must be gone.
        QVERIFY(m_server->clear());
        f.setUp();
        // The sign-in screens look at the network before they send.
        platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWiFi);
        // Signing in is judged by the user id, so a row has to start signed out. Otherwise a
        // leftover 42 would pass for a successful login.
        BSCommon::setUserID(0);
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
    }
    void cleanup() {
        // Qt Test runs cleanup() after a failed row as well, so the short limits of a drip cannot
        // leak into the next row. Zero brings back the real ones.
        BSNetworkSession::setTimeoutIntervalOverride(0);
        m_app.reset();
        f.tearDown();
        BSCommon::setUserID(0);
    }

    // 北京 gets a new version of a line with one station fewer.
    void update_data() { faultRows(); }
    void update() {
        QFETCH(int, fault);
        QJsonObject city = generatedCity(1);
        // Taking the list out leaves only the city's own fields for the answer. An update names
        // its changed lines in separate lists.
        const QJsonArray lines = city.take(QLatin1String("MetroLineList")).toArray();
        QJsonObject line = lines.at(lines.size() - 1).toObject();
        const int lineId = line.value(QLatin1String("LineId")).toInt();
        auto *home = new MetroViewController;
        f.show(new platform::NavigationController(home));
        MetroDBHelper *db = MetroDBHelper::instance();
        // The version comes from the store, not from the catalogue, so the answer is newer by one
        // than what the app really holds.
        const int cityVersion = db->queryCityData(1)->cityVersion();
        const int stations = int(db->queryStationWithLine(lineId)->size());
        // One station is about to be dropped, and the line must keep at least one for the count
        // afterwards to mean something.
        QVERIFY(stations > 1);

        QJsonArray lineStations = line.value(QLatin1String("MetroLineStationList")).toArray();
        lineStations.removeLast();
        line.insert(QLatin1String("MetroLineStationList"), lineStations);
        line.insert(QLatin1String("Version"), line.value(QLatin1String("Version")).toInt() + 1);
        QJsonObject answer = city;
        answer.insert(QLatin1String("Status"), 200);
        answer.insert(QLatin1String("Version"), cityVersion + 1);
        answer.insert(QLatin1String("MetrolNewLineList"), QJsonArray());
        answer.insert(QLatin1String("MetrolUpdateLineList"), QJsonArray{line});
        answer.insert(QLatin1String("MetrolDeleteLineIdList"), QJsonArray());
        Script script;
        // Turned into bytes here, before the same objects are changed below for the broken
        // variants.
        script.sound = json(answer);
        QJsonObject broken = answer;
        // Only the station list is spoiled. Status and versions stay right, so the update has to
        // be refused for the type of a value deep inside the answer, after the outer fields have
        // looked fine.
        line.insert(QLatin1String("MetroLineStationList"), QStringLiteral("oops"));
        broken.insert(QLatin1String("MetrolUpdateLineList"), QJsonArray{line});
        script.wrongTypes = json(broken);
        answer.remove(QLatin1String("Status"));
        script.noStatus = json(answer);
        script.notFound = FakeServer::plain(R"({"Status":404,"Message":"unknown city"})");
        script.kind = Answer::MetroData;
        QVERIFY(m_server->answer(kUpdatePath, served(fault, script)));

        // Taken after the screen is up and before the tap, so a write made while showing the
        // screen is not blamed on the update.
        const QByteArray before = fileBytes(databasePath());
        BSNetworkSession::setTimeoutIntervalOverride(fault == Drip ? kTimeoutMs : 0);
        // The spy must exist before the tap. The signal may come while the tap is still running,
        // and wait() only sees later ones, hence the look at the count first.
        QSignalSpy finished(home, &MetroViewController::updateFinished);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(UserActions::tapBarButton(QStringLiteral("更新")));
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        checkDeadline(clock.elapsed(), Answer::MetroData);
        checkNothingReachedTheOtherHost();
        // Exactly one: the request was really sent, and a failure was not followed by a silent
        // second try.
        QCOMPARE(m_server->requestCount(kUpdatePath), 1);

        if (fault == Sound) {
            QCOMPARE(UserActions::alertTitle(), QStringLiteral("更新数据成功！"));
            QCOMPARE(int(db->queryStationWithLine(lineId)->size()), stations - 1);
            QCOMPARE(db->queryCityData(1)->cityVersion(), cityVersion + 1);
            return;
        }
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("服务器繁忙，请稍后再操作！"));
        QCOMPARE(UserActions::alertMessage(), QString());
        // The count asks through the database helper and the next check reads the file itself, so
        // neither a half-applied update in the helper's view nor a changed byte on disk would go
        // unnoticed.
        QCOMPARE(int(db->queryStationWithLine(lineId)->size()), stations);
        QCOMPARE(fileBytes(databasePath()), before);
    }

    // 上海 is offered and added.
    void install_data() { faultRows(); }
    void install() {
        QFETCH(int, fault);
        // Adding a city needs its lines, so here the catalogue entry is sent whole.
        QJsonObject answer = generatedCity(3);
        answer.insert(QLatin1String("Status"), 200);
        Script script;
        script.sound = json(answer);
        QJsonObject broken = answer;
        broken.insert(QLatin1String("MetroLineList"), QStringLiteral("oops"));
        broken.insert(QLatin1String("Version"), QJsonArray{1});
        script.wrongTypes = json(broken);
        answer.remove(QLatin1String("Status"));
        script.noStatus = json(answer);
        script.notFound = FakeServer::plain(R"({"Status":404,"Message":"unknown city"})");
        script.kind = Answer::MetroData;
        // The list of cities on offer is sound in each row. The fault belongs to the download
        // alone, which must be reached before it can fail.
        QVERIFY(m_server->answer(kCityListPath, FakeServer::plain(R"({"Status":200,
            "MetroCityList":[{"CityId":3,"CityName":"上海","AreaCode":"021",
            "MetroLogoUrl":"","MetroLineMapUrl":"","Version":1}]})")));
        QVERIFY(m_server->answer(kCityAddPath, served(fault, script)));

        // City 1 is the current one at the start. Success has to move the stored id to 3, and a
        // fault has to leave it at 1.
        ScreenFixture::storeCityId(1);
        auto *screen = new MetroCityViewController;
        screen->setMetroCityId(1);
        f.show(new platform::NavigationController(screen));
        QSignalSpy checked(screen, &MetroCityViewController::otherCitiesChecked);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("更多")));
        QVERIFY(checked.count() > 0 || checked.wait(20000));
        // The row's text starts with a blank, which this exact comparison must include.
        QCOMPARE(UserActions::rowTexts(1), QStringList{QStringLiteral(" 上海")});

        const QByteArray before = fileBytes(databasePath());
        BSNetworkSession::setTimeoutIntervalOverride(fault == Drip ? kTimeoutMs : 0);
        QSignalSpy finished(screen, &MetroCityViewController::cityDownloadFinished);
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("上海")));
        QElapsedTimer clock;
        // Started after the row is tapped and just before the alert is confirmed, so the time
        // spent raising the alert does not count against the deadline.
        clock.start();
        QVERIFY(UserActions::pressAlertButton(QStringLiteral("添加")));
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        checkDeadline(clock.elapsed(), Answer::MetroData);
        checkNothingReachedTheOtherHost();
        QCOMPARE(m_server->requestCount(kCityAddPath), 1);

        if (fault == Sound) {
            QCOMPARE(UserActions::alertTitle(), QStringLiteral("数据安装成功 ！"));
            QVERIFY(MetroDBHelper::instance()->queryCityData(3).has_value());
            QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(3));
            return;
        }
        // The rider is told two different things: a failed transfer shows the "busy" text, while
        // an answer that came whole but cannot be used, the JSON 404 among them, shows that the
        // installation failed.
        QCOMPARE(UserActions::alertTitle(), isTransportFault(fault)
                                                ? QStringLiteral("服务器繁忙，请稍后再操作！")
                                                : QStringLiteral("数据安装失败！"));
        QCOMPARE(fileBytes(databasePath()), before);
        QCOMPARE(ScreenFixture::storedCityId(), std::optional<int>(1));
        // The city is still on offer, so the rider can try again.
        QCOMPARE(UserActions::rowTexts(1), QStringList{QStringLiteral(" 上海")});
    }

    void login_data() { faultRows(); }
    void login() {
        QFETCH(int, fault);
        Script script;
        script.sound = R"({"Status":200,"Uid":42,"Nickname":"n"})";
        // The status is a proper 200 and only the values behind it have the wrong types, so
        // looking at the status alone would let this answer through.
        script.wrongTypes = R"({"Status":200,"Uid":{"id":42},"Nickname":["n"]})";
        script.noStatus = R"({"Uid":42,"Nickname":"n"})";
        script.notFound = htmlNotFound();
        script.kind = Answer::SmallJson;
        QVERIFY(m_server->answer(QLatin1String(ServerApi::kLogin), served(fault, script)));

        LoginViewController *login = showLogin();
        QVERIFY(UserActions::typeInto(login->txtUserName(), QStringLiteral("a@b.cn")));
        QVERIFY(UserActions::typeInto(login->txtPassword(), QStringLiteral("secret1")));
        BSNetworkSession::setTimeoutIntervalOverride(fault == Drip ? kTimeoutMs : 0);
        QElapsedTimer clock;
        clock.start();
        // No signal is awaited here. The checks below rely on the request being over, and its
        // alert shown, when the tap returns.
        QVERIFY(UserActions::tap(login->loginButton()));
        checkDeadline(clock.elapsed(), Answer::SmallJson);
        checkNothingReachedTheOtherHost();
        // Read straight from the defaults: after a fault the key must be absent, not merely hold a
        // zero.
        const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
            QStringLiteral("CACHE_PELQIN_USER_ID"));
        if (fault == Sound) {
            QCOMPARE(UserActions::panelCount(), 0);
            QCOMPARE(BSCommon::userId(), 42);
            return;
        }
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("服务器繁忙，请稍后再登陆。"));
        QCOMPARE(BSCommon::userId(), 0);
        QVERIFY(!stored.isValid());
        // The typed password stays in its field, so the rider can send it again.
        QCOMPARE(login->txtPassword()->text(), QStringLiteral("secret1"));
    }

    void registration_data() { faultRows(); }
    void registration() {
        QFETCH(int, fault);
        Script script;
        script.sound = R"({"Status":200,"Uid":43,"Nickname":"n"})";
        // Here the status itself has the wrong type, whereas login() spoils the fields behind it.
        script.wrongTypes = R"({"Status":[200],"Uid":43,"Nickname":"n"})";
        script.noStatus = R"({"Uid":43,"Nickname":"n"})";
        script.notFound = htmlNotFound();
        script.kind = Answer::SmallJson;
        QVERIFY(m_server->answer(QLatin1String(ServerApi::kRegister), served(fault, script)));

        LoginViewController *login = showLogin();
        QVERIFY(UserActions::tap(login->registerButton()));
        // The cast gives null if the tap led to some other screen, and the check below then ends
        // the row before the pointer is used.
        auto *reg = qobject_cast<RegisterViewController *>(UserActions::topScreen());
        QVERIFY(reg);
        QVERIFY(UserActions::typeInto(reg->txtUserName(), QStringLiteral("n")));
        QVERIFY(UserActions::typeInto(reg->txtPassword(), QStringLiteral("secret1")));
        QVERIFY(UserActions::typeInto(reg->txtEmail(), QStringLiteral("a@b.cn")));
        BSNetworkSession::setTimeoutIntervalOverride(fault == Drip ? kTimeoutMs : 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(UserActions::tap(reg->registerButton()));
        checkDeadline(clock.elapsed(), Answer::SmallJson);
        checkNothingReachedTheOtherHost();
        if (fault == Sound) {
            QCOMPARE(BSCommon::userId(), 43);
            return;
        }
        QCOMPARE(UserActions::alertTitle(), QStringLiteral("服务器繁忙，请稍后再注册。"));
        QCOMPARE(UserActions::topScreen(), reg);
        QCOMPARE(BSCommon::userId(), 0);
        QVERIFY(!platform::UserDefaults::standardUserDefaults()
                     .objectForKey(QStringLiteral("CACHE_PELQIN_USER_ID"))
                     .isValid());
    }

    // A city logo through the file cache.
    void image_data() { faultRows(); }
    void image() {
        QFETCH(int, fault);
        if (fault == NoStatus)
            QSKIP("an image carries no status");
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        logo.save(&png, "PNG");
        Script script;
        // served() adds blanks to this too. A PNG marks its own end, so the picture still decodes,
        // and a cut inside the blanks leaves a complete image.
        script.sound = png.data();
        script.wrongTypes = "<html><body>Please sign in to the hotel Wi-Fi</body></html>";
        script.notFound = htmlNotFound();
        script.kind = Answer::Image;
        QVERIFY(m_server->answer(kLogoPath, served(fault, script)));

        const QString url = m_server->url(kLogoPath);
        // Declared before the downloader and therefore destroyed after it, so the delegate pointer
        // stays valid for the downloader's whole life.
        ImageDelivery delivery;
        BSImageDownloader downloader;
        downloader.setDelegate(&delivery);
        // With caching on, the missing file after a fault means that the bad answer was kept out
        // of the cache, not that nothing would have been stored anyway.
        downloader.setCacheImage(true);
        downloader.setImageURLString(url);
        BSNetworkSession::setTimeoutIntervalOverride(fault == Drip ? kTimeoutMs : 0);
        QElapsedTimer clock;
        clock.start();
        downloader.startDownload();
        QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 30000);
        checkDeadline(clock.elapsed(), Answer::Image);
        checkNothingReachedTheOtherHost();
        if (fault == Sound) {
            QCOMPARE(delivery.image.size(), QSize(40, 30));
            QVERIFY(QFile::exists(BSFileCache::filePath(url)));
            return;
        }
        QVERIFY(!QFile::exists(BSFileCache::filePath(url)));
        // A failed transfer delivers the placeholder. A body that came whole but is no picture,
        // such as the 404 page, delivers a null image. Neither may leave a file behind, or it
        // would be taken for the logo next time.
        if (isTransportFault(fault))
            QCOMPARE(delivery.image, BSImageDownloader::placeholderImage());
        else
            QVERIFY(delivery.image.isNull()); // not an image
    }
};

QTEST_MAIN(TestFaultyServer)
#include "tst_faultyserver.moc"
