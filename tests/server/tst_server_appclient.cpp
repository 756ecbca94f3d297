// Every message the app sends, built by the app's own code (the common
// parameters, the parameter text, the synchronous transport) exactly as its
// callers build them, is answered by the strict server: from a phone in any
// time zone, anywhere, signed in or not.

#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "support/TestServer.h"

#include <QtTest>

#include <unicode/timezone.h>

#include <memory>

namespace {

int statusOf(const QVariant &answer) {
    return answer.toMap().value(QStringLiteral("Status")).toInt();
}

} // namespace

class TestServerAppClient : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    QString m_base;

private slots:
    void initTestCase() {
        m_server = std::make_unique<TestServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        m_base = m_server->baseUrl();
        BSCommon::setApplicationId(QvSettings::applicationId());
    }

    void everyMessageIsAnswered_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<float>("lat");
        QTest::addColumn<float>("lng");
        QTest::addColumn<int>("userId");
        QTest::newRow("Beijing, no user") << "Asia/Shanghai" << 39.9042f << 116.4074f << 0;
        QTest::newRow("no fix yet") << "Asia/Shanghai" << 0.0f << 0.0f << 0;
        QTest::newRow("UTC+14, south-west, signed in")
            << "Pacific/Kiritimati" << -33.86882f << -70.64827f << 2147483647;
        QTest::newRow("UTC-12, pole and date line") << "Etc/GMT+12" << 90.0f << -180.0f << 7;
    }
    void everyMessageIsAnswered() {
        QFETCH(QString, zone);
        QFETCH(float, lat);
        QFETCH(float, lng);
        QFETCH(int, userId);
        // The phone's clock: apikeyParameter writes the local time of this zone.
        std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.toStdString())));
        BSCommon::setLatitude(lat);
        BSCommon::setLongitude(lng);
        BSCommon::setUserID(userId);

        // City catalogue (as the city screen's worker sends it).
        QString body = BSHttpURLConnection::stringParameter(apikeyParameter());
        body += QStringLiteral("&cityId=1&cityId=3");
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/metro/metroCityList.jsp",
                                                           body, 2)),
                 200);
        // City data (a metro-data answer, as the city screen's connection takes it).
        QVariantMap city = apikeyParameter();
        city.insert(QStringLiteral("cityId"), 1);
        const QVariant data = BSHttpURLConnection::requestData(
            m_base + "/api/metro/metroCityAdd.jsp", city, 2, BSNetworkSession::Answer::MetroData);
        QCOMPARE(statusOf(data), 200);
        // Line update, from the city as the answer describes it.
        QVariantMap update = apikeyParameter();
        update.insert(QStringLiteral("civ"), QStringLiteral("%1,%2")
                                                 .arg(data.toMap().value("CityId").toInt())
                                                 .arg(data.toMap().value("Version").toInt()));
        QString updateBody = BSHttpURLConnection::stringParameter(update);
        for (const QVariant &line : data.toMap().value("MetroLineList").toList())
            updateBody += QStringLiteral("&liv=%1,%2")
                              .arg(line.toMap().value("LineId").toInt())
                              .arg(line.toMap().value("Version").toInt());
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/metro/metroUpdate.jsp",
                                                           updateBody, 2,
                                                           BSNetworkSession::Answer::MetroData)),
                 304);
        // Version check and position correction: GET with the parameters as query.
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/appVersionManager.jsp",
                                                           apikeyParameter(),
                                                           BSHttpURLConnection::MethodGet)),
                 200);
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/geocoding.jsp",
                                                           apikeyParameter(), 1)),
                 200);
        // Registration and sign-in with a typed password full of form characters.
        const QString email = QStringLiteral("app-%1@example.cn")
                                  .arg(QTest::currentDataTag())
                                  .remove(QLatin1Char(' '))
                                  .remove(QLatin1Char(','));
        const QString password = QStringLiteral("a&b=c+d%e 地铁");
        QVariantMap registration = apikeyParameter();
        registration.insert(QStringLiteral("nickname"), QStringLiteral("乘客"));
        registration.insert(QStringLiteral("password"), password);
        registration.insert(QStringLiteral("email"), email);
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/register.jsp",
                                                           registration, 2)),
                 200);
        QVariantMap login = apikeyParameter();
        login.insert(QStringLiteral("email"), email);
        login.insert(QStringLiteral("password"), password);
        QCOMPARE(statusOf(BSHttpURLConnection::requestData(m_base + "/api/login.jsp", login, 2)),
                 200);

        icu::TimeZone::setDefault(*previous);
    }
};

QTEST_GUILESS_MAIN(TestServerAppClient)
#include "tst_server_appclient.moc"
