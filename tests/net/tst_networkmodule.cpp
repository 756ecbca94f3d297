// The network and positioning libraries stay out of the program's start: the
// program lists neither, and the module that holds them is loaded at first
// use. Without the module, every network and location service fails as it
// does without a network or a position source, and nothing crashes.

#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/NetworkModule.h"
#include "platform/core/Reachability.h"
#include "platform/ui/LocationManager.h"
#include "platform/ui/WebView.h"

#include "support/AppState.h"

#include <QProcess>
#include <QTest>

#include <memory>

namespace {

struct Finishes : BSHttpURLConnectionDelegate {
    QList<int> statuses; // one per finishing callback, in order
    void connectionDidFinishReceiveData(int status, const QByteArray &, const QString &) override {
        statuses << status;
    }
    void connectionDidFinishReceiveString(int status, const QString &, const QString &) override {
        statuses << status;
    }
    void connectionDidFinishReceiveJsonObject(int status, const QVariant &,
                                              const QString &) override {
        statuses << status;
    }
};

struct Images : BSImageDownloaderDelegate {
    QList<QImage> images;
    void imageDidLoadWithIndex(const QImage &image, int) override { images << image; }
};

struct Pages : platform::WebViewDelegate {
    QStringList errors;
    void webViewDidFailLoadWithError(platform::WebView *, const QString &error) override {
        errors << error;
    }
};

struct Locations : platform::LocationManagerDelegate {
    QList<platform::LocationError> errors;
    void locationManager(platform::LocationManager *, platform::LocationError error) override {
        errors << error;
    }
};

} // namespace

class TestNetworkModule : public QObject {
    Q_OBJECT
    std::unique_ptr<AppState> state;

private slots:
    void initTestCase() {
        // Before anything asks for the module.
        platform::setNetworkModulePath(QStringLiteral("/nonexistent/libquorvane-network.so"));
        state = std::make_unique<AppState>();
        QVERIFY(state->isValid());
    }
    void cleanupTestCase() { state.reset(); }

    // What the dynamic loader maps for the program before main(), its
    // libraries' libraries included.
    void programStartsWithoutNetworkOrPositioning() {
        const QString program = qEnvironmentVariable("QV_BUILD_DIR") + "/bin/quorvane";
        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        loader.setProcessEnvironment(env);
        loader.start(program, {});
        QVERIFY2(loader.waitForFinished(30000), qPrintable(program));
        const QString listed = QString::fromLocal8Bit(loader.readAllStandardOutput());
        QVERIFY2(listed.contains(QLatin1String("libQt6Widgets")), qPrintable(listed));
        QVERIFY2(!listed.contains(QLatin1String("libQt6Network")), qPrintable(listed));
        QVERIFY2(!listed.contains(QLatin1String("libQt6Positioning")), qPrintable(listed));
    }

    void withoutTheModuleEveryServiceFailsLikeWithoutANetwork() {
        QVERIFY(!platform::networkModule());
        const QString url = QStringLiteral("http://127.0.0.1:9/api");

        // Blocking requests: no answer.
        QVERIFY(BSHttpURLConnection::requestData(url, QString(), BSHttpURLConnection::MethodGet)
                    .isNull());
        QVERIFY(!BSNetworkSession::sendSynchronous(BSNetworkSession::Kind::FormPost, url).ok);

        // A request of a connection ends as a broken transfer, all three
        // finishing callbacks with status 0, from the event loop.
        Finishes finishes;
        BSHttpURLConnection connection(&finishes);
        connection.requestPostDataWithURL(url, QStringLiteral("a=1"));
        QVERIFY(connection.isRunning());
        QVERIFY(finishes.statuses.isEmpty());
        QTRY_COMPARE(finishes.statuses, QList<int>({0, 0, 0}));
        QVERIFY(!connection.isRunning());
        // Cancelled before the event loop: nothing at all.
        connection.requestGetDataWithURL(url, QString());
        connection.cancelRequest();
        QTest::qWait(50);
        QCOMPARE(finishes.statuses.size(), 3);

        // An image download shows the placeholder.
        Images images;
        BSImageDownloader downloader;
        downloader.setDelegate(&images);
        downloader.setImageURLString(url + QStringLiteral("/logo.png"));
        downloader.startDownload();
        QTRY_COMPARE(images.images.size(), 1);
        QCOMPARE(images.images.first(), BSImageDownloader::placeholderImage());
        QVERIFY(!downloader.isDownloading());

        // A web page fails to load.
        Pages pages;
        platform::WebView view;
        view.setDelegate(&pages);
        view.loadRequest(QUrl(url));
        QCOMPARE(pages.errors.size(), 1);
        QVERIFY(!view.isLoading());

        // No loopback rule without the module's address parser; no crash.
        QVERIFY(!platform::Reachability::isLoopbackUrl(url));
        QVERIFY(platform::Reachability::isLoopbackUrl(QStringLiteral("http://localhost:8080/")));
        platform::Reachability::currentReachabilityStatus();

        // No position source; a replay log cannot be read.
        platform::LocationManager::setSystemSourceAllowed(true);
        platform::LocationManager::setReplayLogSource([] { return QString(); });
        platform::LocationManager system;
        system.startUpdatingLocation();
        QVERIFY(!system.hasSource());
        platform::LocationManager::setReplayLogSource(
            [] { return QStringLiteral("/nonexistent/track.nmea"); });
        Locations locations;
        platform::LocationManager replay;
        replay.setDelegate(&locations);
        replay.startUpdatingLocation();
        QTRY_COMPARE(locations.errors.size(), 1);
        QCOMPARE(locations.errors.first(), platform::LocationError::Denied);
    }
};

QTEST_MAIN(TestNetworkModule)
#include "tst_networkmodule.moc"
