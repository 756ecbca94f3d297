/*
 * Checks MetroSeviceMananger::metroNewCityArray from both sides: the POST body it builds from the
 * held city ids, and the cities, or the empty optional, it makes of the answer. The peer plays the
 * server, so a test that needs an answer first sets the reply for the catalogue path and then
 * makes the call. The tests share one peer and one base URL override, which initTestCase points at
 * the peer; serverDown swaps it for a dead port and then puts it back.
 */
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/HttpPeer.h"

#include <QTcpServer>
#include <QTest>

// The catalogue request against an HTTP peer in this process.
class TestMetroServiceCatalogue : public QObject {
    Q_OBJECT

    HttpPeer m_peer;

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them runs without a
    // peer.
    void initTestCase() {
        QVERIFY(m_peer.isRunning());
        QvSettings::setServerBaseUrlOverride(m_peer.baseUrl());
    }

    void cleanupTestCase() { QvSettings::setServerBaseUrlOverride(QString()); }

    void requestNamesTheHeldCities_data() {
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("two cities") << QList<int>{1, 3} << QByteArray("&cityId=1&cityId=3");
        // The ids descend here, so a request that sorted them would fail.
        QTest::newRow("order kept") << QList<int>{4, 2} << QByteArray("&cityId=4&cityId=2");
        // Every body ends with an empty tail, so this row rests on the later checks that cityId
        // occurs nowhere.
        QTest::newRow("none") << QList<int>{} << QByteArray();
    }
    void requestNamesTheHeldCities() {
        QFETCH(QList<int>, held);
        QFETCH(QByteArray, tail);
        // The peer is shared between rows; without this the count of one request below would
        // include earlier ones.
        m_peer.clearRequests();
        // One city has to be offered, since an empty list gives no value even when the request
        // succeeds.
        m_peer.on(QStringLiteral("/api/metro/metroCityList.jsp"),
                  HttpPeer::Reply::json(R"({"Status": 200, "MetroCityList": [{"CityId": 9}]})"));
        QVERIFY(MetroSeviceMananger::metroNewCityArray(held).has_value());

        const QList<HttpPeer::Request> requests = m_peer.requests();
        QCOMPARE(requests.size(), 1);
        const HttpPeer::Request &request = requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/metro/metroCityList.jsp"));
        // The signed common parameters come first, the held ids after them.
        for (const char *key :
             {"appId", "userId", "timestamp", "appVersion", "lat", "lng", "apikey"})
            QCOMPARE(request.params.count(QString::fromLatin1(key)), 1);
        QVERIFY2(request.body.endsWith(tail), request.body.constData());
        QVERIFY(!request.body.contains("&&"));
        QCOMPARE(request.params.count(QStringLiteral("cityId")), held.size());
        // For {1, 3} the tail is 18 bytes; what is left after cutting it must not name cityId, so
        // no id stands among the common parameters.
        const QByteArray beforeIds = request.body.left(request.body.size() - tail.size());
        QVERIFY(!beforeIds.contains("cityId"));
    }

    void offeredCities() {
        // Status, the second CityId and its Version are written as text, so the test also covers
        // numbers that arrive as strings.
        m_peer.on(QStringLiteral("/api/metro/metroCityList.jsp"), HttpPeer::Reply::json(R"({
          "Status": "200",
          "MetroCityList": [
            {"CityId": 3, "CityName": "上海", "AreaCode": "021", "MetroLogoUrl": "/logo/3.png",
             "MetroLineMapUrl": "/map/3.png", "Version": 2, "MetroLineList": [{"LineId": 1}]},
            {"CityId": "4", "CityName": "深圳", "Version": "1"}
          ]})"));
        const std::optional<QList<MetroCity>> cities =
            MetroSeviceMananger::metroNewCityArray({1, 2});
        QVERIFY(cities.has_value());
        QCOMPARE(cities->size(), 2);
        const MetroCity &shanghai = cities->at(0);
        QCOMPARE(shanghai.cityId(), 3);
        QCOMPARE(shanghai.cityName(), QStringLiteral("上海"));
        QCOMPARE(shanghai.areaCode(), QStringLiteral("021"));
        QCOMPARE(shanghai.logoUrl(), QStringLiteral("/logo/3.png"));
        QCOMPARE(shanghai.lineMapUrl(), QStringLiteral("/map/3.png"));
        QCOMPARE(shanghai.cityVersion(), 2);
        // The answer gives the cities no status of their own, yet each one comes back with 1.
        QCOMPARE(shanghai.status(), 1);
        // The first city's MetroLineList must not be taken over from a catalogue answer.
        QVERIFY(!shanghai.lineDataArray().has_value());
        QCOMPARE(cities->at(1).cityId(), 4);
        QCOMPARE(cities->at(1).cityVersion(), 1);
        QCOMPARE(cities->at(1).status(), 1);
    }

    void noCatalogue_data() {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty list") << 200 << QByteArray(R"({"Status": 200, "MetroCityList": []})");
        QTest::newRow("list missing") << 200 << QByteArray(R"({"Status": 200})");
        QTest::newRow("list not a list")
            << 200 << QByteArray(R"({"Status": 200, "MetroCityList": "上海"})");
        // The list alone would be usable, so this row shows that the Status in the body decides.
        QTest::newRow("refused") << 200
                                 << QByteArray(
                                        R"({"Status": 405, "MetroCityList": [{"CityId": 3}]})");
        QTest::newRow("server error") << 200 << QByteArray(R"({"Status": 500})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>");
        QTest::newRow("array") << 200 << QByteArray(R"([{"CityId": 3}])");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("HTTP 500 with HTML") << 500 << QByteArray("<html>oops</html>");
    }
    void noCatalogue() {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        m_peer.on(QStringLiteral("/api/metro/metroCityList.jsp"),
                  HttpPeer::Reply::json(body, httpStatus));
        // An empty catalogue and a failed request look the same to the caller: no value.
        QVERIFY(!MetroSeviceMananger::metroNewCityArray({1}).has_value());
    }

    void serverDown() {
        // A port nobody listens on any more.
        QTcpServer probe;
        // With no port given, the system picks a free one; closing the probe then leaves it
        // without a listener.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QVERIFY(!MetroSeviceMananger::metroNewCityArray({1}).has_value());
        QvSettings::setServerBaseUrlOverride(m_peer.baseUrl());
    }
};

// The guiless main creates a QCoreApplication, giving Qt networking its event loop without needing
// a display.
QTEST_GUILESS_MAIN(TestMetroServiceCatalogue)
#include "tst_metroservice_catalogue.moc"
