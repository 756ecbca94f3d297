/*
 * Checks the signed request parameters that apikeyParameter() builds from the BSCommon settings, a
 * time and a secret: six values and the signature over them. Tests set the settings, build a map
 * for a fixed time and secret, and compare it with stored vectors, with earlier signatures or with
 * one recomputed from the map itself. The settings and both default locales belong to the whole
 * process, so init() resets the former and cleanup() the latter between rows.
 */
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <unicode/locid.h>

#include <atomic>

namespace {

const QString kSecret = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
// Local time without a zone. The expected stamp 20261215120000 is its plain local reading, so the
// vectors hold in whatever time zone the machine uses.
const QDateTime kWhen(QDate(2026, 12, 15), QTime(12, 0, 0));

// ICU keeps a process-wide default locale of its own, apart from QLocale's. Changing one leaves
// the other alone, so the locale test sets both.
void setIcuDefault(const char *id) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(id), status);
}

// The signature recomputed from the map's own texts, as the server does.
QString resign(const QVariantMap &p, const QString &secret) {
    // Takes the values in the order appId, userId, timestamp, appVersion, lat, lng. The apikey
    // entry is left out, as it is the result being checked.
    return BSMD5::xkey(
        {p["appId"], p["userId"], p["timestamp"], p["appVersion"], p["lat"], p["lng"]}, secret);
}

} // namespace

class TestApikeyParameter : public QObject {
    Q_OBJECT
private slots:
    void init() {
        BSCommon::setApplicationId(1);
        BSCommon::setSoftVersionNumber(QStringLiteral("1.0"));
        BSCommon::setUserID(0);
        BSCommon::setLatitude(0.0f);
        BSCommon::setLongitude(0.0f);
    }

    void cleanup() {
        setIcuDefault("en_US");
        QLocale::setDefault(QLocale::c());
    }

    void vectors_data() {
        QTest::addColumn<int>("userId");
        QTest::addColumn<float>("lat");
        QTest::addColumn<float>("lng");
        QTest::addColumn<QString>("latText");
        QTest::addColumn<QString>("lngText");
        QTest::addColumn<QString>("apikey");
        // The coordinates are floats written with six decimals, so the text shows the nearest
        // float and not the literal: 39.9042f becomes 39.904202. The signature covers that text,
        // so a change in rounding or number of decimals changes the key.
        QTest::newRow("nobody signed in, Beijing") << 0 << 39.9042f << 116.407394f << "39.904202"
                                                   << "116.407394"
                                                   << "A87904E84CA19AC3E67277B7E7BB90AD";
        QTest::newRow("user 123, minus sign signed")
            << 123 << -33.86882f << 151.20929f << "-33.868820"
            << "151.209290"
            << "31DB5DA7BDC7B12A957730B6127D6E61";
    }

    void vectors() {
        QFETCH(int, userId);
        QFETCH(float, lat);
        QFETCH(float, lng);
        QFETCH(QString, latText);
        QFETCH(QString, lngText);
        QFETCH(QString, apikey);
        BSCommon::setUserID(userId);
        BSCommon::setLatitude(lat);
        BSCommon::setLongitude(lng);
        const QVariantMap p = apikeyParameter(kWhen, kSecret);
        // The six signed values plus apikey. An extra or missing entry fails here before the
        // single values are compared.
        QCOMPARE(p.size(), 7);
        QCOMPARE(p.value("appId"), QVariant(1));
        QCOMPARE(p.value("userId"), QVariant(userId));
        QCOMPARE(p.value("timestamp"), QVariant(QStringLiteral("20261215120000")));
        QCOMPARE(p.value("appVersion"), QVariant(QStringLiteral("1.0")));
        QCOMPARE(p.value("lat"), QVariant(latText));
        QCOMPARE(p.value("lng"), QVariant(lngText));
        QCOMPARE(p.value("apikey"), QVariant(apikey));
    }

    void everySignedValueCounts() {
        BSCommon::setLatitude(39.9042f);
        BSCommon::setLongitude(116.407394f);
        const QString base = apikeyParameter(kWhen, kSecret).value("apikey").toString();
        // Holds the keys made so far. The changes below pile up, and each new key must differ from
        // all earlier ones, not just from the one before.
        QStringList seen{base};
        // The QVERIFY2 macro returns from the lambda only, so after a failure the remaining
        // settings are still tried. The label tells which one had no effect.
        auto differs = [&](const char *what) {
            const QString key = apikeyParameter(kWhen, kSecret).value("apikey").toString();
            QVERIFY2(!seen.contains(key), what);
            seen << key;
        };
        BSCommon::setApplicationId(2);
        differs("appId");
        BSCommon::setUserID(5);
        differs("userId");
        BSCommon::setSoftVersionNumber(QStringLiteral("1.1"));
        differs("appVersion");
        BSCommon::setLatitude(39.9043f);
        differs("lat");
        BSCommon::setLongitude(116.4074f);
        differs("lng");
        // Time and secret are arguments, not settings. The last key was made with the settings
        // still in force, so here only the one argument differs.
        QVERIFY(apikeyParameter(kWhen.addSecs(1), kSecret).value("apikey").toString() !=
                seen.last());
        QVERIFY(apikeyParameter(kWhen, QString(32, QLatin1Char('F'))).value("apikey") !=
                seen.last());
    }

    // The server reads the time stamp as Gregorian ASCII digits, whatever
    // calendar and digits the user's locale prefers.
    void timestampIgnoresTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("Saudi Arabia") << "ar_SA";
        QTest::newRow("Thai Buddhist") << "th_TH@calendar=buddhist";
        QTest::newRow("Persian") << "fa_IR";
        QTest::newRow("Japanese era") << "ja_JP@calendar=japanese";
    }

    void timestampIgnoresTheLocale() {
        QFETCH(QString, locale);
        setIcuDefault(locale.toLatin1().constData());
        // QLocale gets only the part before the @ sign: "th_TH@calendar=buddhist" becomes "th_TH".
        // The calendar keyword is ICU syntax.
        QLocale::setDefault(QLocale(locale.section('@', 0, 0)));
        BSCommon::setLatitude(39.9042f);
        BSCommon::setLongitude(116.407394f);
        // Same position, user, version and time as the first vector, so the same apikey must come
        // out under each locale.
        const QVariantMap fixed = apikeyParameter(kWhen, kSecret);
        QCOMPARE(fixed.value("timestamp").toString(), QStringLiteral("20261215120000"));
        QCOMPARE(fixed.value("lat").toString(), QStringLiteral("39.904202"));
        QCOMPARE(fixed.value("apikey").toString(),
                 QStringLiteral("A87904E84CA19AC3E67277B7E7BB90AD"));

        // Read before the stamp is made. If the year turns in between, the stamp is one year
        // ahead, which the range below allows; a Buddhist year such as 2569 falls outside it.
        const QDate today = QDate::currentDate();
        const QString now = apikeyParameter().value("timestamp").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{14}$")).match(now).hasMatch(),
                 qPrintable(now));
        QVERIFY(now.left(4).toInt() >= today.year() && now.left(4).toInt() <= today.year() + 1);
    }

    // A worker signs while the main thread moves the position: every map is
    // signed over exactly the texts it carries.
    void signedOnAWorkerWhileSettingsChange() {
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::atomic<int> made{0};
        QThread *worker = QThread::create([&] {
            while (!stop) {
                const QVariantMap p = apikeyParameter(kWhen, kSecret);
                // A map may mix an old latitude with a new longitude. What counts is that the
                // signature was made from the same texts the map carries, not from settings read a
                // second time.
                if (resign(p, kSecret) != p.value("apikey").toString())
                    ++bad;
                ++made;
            }
        });
        worker->start();
        // Runs at least 20000 rounds and goes on until the worker has made 200 maps, so a worker
        // that starts late still overlaps with the changes.
        for (int i = 0; i < 20000 || made < 200; ++i) {
            BSCommon::setLatitude(i % 2 ? 39.9042f : -33.86882f);
            BSCommon::setLongitude(i % 2 ? 116.407394f : 151.20929f);
            BSCommon::setUserID(i % 3);
        }
        // The worker leaves its loop only after seeing this flag. It must have finished before the
        // delete, since a running QThread may not be destroyed.
        stop = true;
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestApikeyParameter)
#include "tst_apikeyparameter.moc"
