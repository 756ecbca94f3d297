/*
 * Checks the process-wide settings reached through BSCommon and Common, and the rule that turns a
 * stored preference into the user id a launch starts with. The settings outlive a single test, so
 * the check of the starting values depends on running before the others change them. The launch
 * rule is tested first on bare values of many types, then through the real preferences, with 0 as
 * the result when no usable id is stored. The last test reads the settings on one thread while
 * another writes them.
 */
#include "Classes/Common/Common.h"
#include "Classes/Common/LaunchDecision.h"
#include "platform/core/UserDefaults.h"
#include "support/AppState.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>

class TestCommonSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs first: the values a fresh process starts with.
    void valuesAtLoad() {
        // Qt Test runs the slots in the order they are declared. Placed after a test that sets
        // something, these checks would see what that test left behind.
        QCOMPARE(BSCommon::latitude(), 0.0f);
        QCOMPARE(BSCommon::longitude(), 0.0f);
        QCOMPARE(BSCommon::applicationId(), 1);
        QCOMPARE(BSCommon::softVersionNumber(), QStringLiteral("1.0"));
        QCOMPARE(BSCommon::userId(), 0);
        QVERIFY(BSCommon::locationManager() == nullptr);
        QVERIFY(BSCommon::currentActiveViewController() == nullptr);
        // A default-made QColor is invalid, which is how an unset colour is told from a real one
        // such as black.
        QVERIFY(!BSCommon::backgroundColor().isValid());
    }

    void setGlobalPropertiesRestoresTheFixedValues() {
        // One value is changed through each class name. The checks then read the id through both,
        // so separate copies would show up as a difference.
        Common::setApplicationId(7);
        BSCommon::setSoftVersionNumber(QStringLiteral("9.9"));
        Common::setGlobalProperties();
        // Both names reach the same variables.
        QCOMPARE(BSCommon::applicationId(), 1);
        QCOMPARE(Common::applicationId(), 1);
        QCOMPARE(BSCommon::softVersionNumber(), QStringLiteral("1.0"));
    }

    void launchDecision_data() {
        // The column is a QVariant so that a row can hold a value of whatever type the preferences
        // might return.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("userId");
        QTest::newRow("nothing stored") << QVariant() << 0;
        QTest::newRow("number 0") << QVariant(0) << 0;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << 0;
        QTest::newRow("text 123") << QVariant(QStringLiteral("123")) << 123;
        QTest::newRow("number 123") << QVariant(123) << 123;
        QTest::newRow("number as double") << QVariant(123.0) << 123;
        QTest::newRow("64-bit number") << QVariant(qlonglong(42)) << 42;
        QTest::newRow("padded text") << QVariant(QStringLiteral(" 77\n")) << 77;
        // 2147483647 is the largest value a 32-bit signed int can hold, so it is the upper edge of
        // the accepted range.
        QTest::newRow("largest id") << QVariant(QStringLiteral("2147483647")) << 2147483647;
        QTest::newRow("garbage text") << QVariant(QStringLiteral("abc")) << 0;
        // The whole text has to be a number. Reading up to the first bad character would give 12
        // here and sign in the wrong user.
        QTest::newRow("number then garbage") << QVariant(QStringLiteral("12abc")) << 0;
        QTest::newRow("empty text") << QVariant(QString("")) << 0;
        QTest::newRow("null text") << QVariant(QString()) << 0;
        QTest::newRow("fraction text") << QVariant(QStringLiteral("1.5")) << 0;
        QTest::newRow("hex text") << QVariant(QStringLiteral("0x10")) << 0;
        QTest::newRow("beyond 32 bits") << QVariant(QStringLiteral("4294967296")) << 0;
        // Converting a double outside the int range to int is undefined in C++, so a value like
        // this has to be refused before the conversion.
        QTest::newRow("huge number") << QVariant(1e300) << 0;
        QTest::newRow("negative number") << QVariant(-5) << 0;
        QTest::newRow("negative text") << QVariant(QStringLiteral("-5")) << 0;
        // These are digits by Unicode but not ASCII; only the latter count.
        QTest::newRow("full-width digits") << QVariant(QStringLiteral("１２３")) << 0;
        // The length is given because the first byte is zero and would otherwise end the string at
        // once.
        QTest::newRow("archive bytes") << QVariant(QByteArray("\x00\x01\x02", 3)) << 0;
        QTest::newRow("list") << QVariant(QVariantList{123}) << 0;
        // QVariant(true).toInt() would give 1, a plausible user id. Flags therefore have to be
        // refused by type.
        QTest::newRow("flag") << QVariant(true) << 0;
    }

    void launchDecision() {
        QFETCH(QVariant, stored);
        QFETCH(int, userId);
        QCOMPARE(launchUserIdFromStoredValue(stored), userId);
    }

    void launchDecisionReadsThePreferences() {
        AppState state;
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        const QString key = QStringLiteral("CACHE_PELQIN_USER_ID");
        // Counts on the key being absent at this point, which is also the state the removal at the
        // end returns to.
        QCOMPARE(storedLaunchUserId(), 0); // first launch
        defaults.setObject(123, key);      // as the server's number
        QCOMPARE(storedLaunchUserId(), 123);
        defaults.setObject(QStringLiteral("0"), key);
        QCOMPARE(storedLaunchUserId(), 0);
        defaults.setObject(QStringLiteral("456"), key);
        QCOMPARE(storedLaunchUserId(), 456);
        defaults.removeObjectForKey(key); // logout
        QCOMPARE(storedLaunchUserId(), 0);
    }

    // The main thread writes, a worker reads: every value read is one that
    // was written, never a torn or half-copied one.
    void readersOnAnotherThreadSeeWholeValues() {
        const QString shortVersion = QStringLiteral("1.0");
        const QString longVersion = QStringLiteral("2.0.1-a-version-text-long-enough-for-the-heap");
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::atomic<int> reads{0};
        QThread *reader = QThread::create([&] {
            while (!stop) {
                const float lat = BSCommon::latitude();
                const int user = BSCommon::userId();
                const QString version = BSCommon::softVersionNumber();
                const QColor tint = BSCommon::backgroundColor();
                // Each setting is checked on its own: a latitude from one round next to a user id
                // from the next is fine. Comparing floats with == works because the same literals
                // were stored unchanged.
                if ((lat != 39.9042f && lat != -33.86882f) || (user != 7 && user != 123456789) ||
                    (version != shortVersion && version != longVersion) ||
                    (tint != QColor(Qt::red) && tint != QColor(10, 20, 30)))
                    ++bad;
                ++reads;
            }
        });
        // Written before the reader starts. Otherwise its first pass could see a starting value
        // such as latitude 0, which is neither of the two allowed ones, and count it as bad.
        BSCommon::setLatitude(39.9042f);
        BSCommon::setUserID(7);
        BSCommon::setSoftVersionNumber(shortVersion);
        BSCommon::setBackgroundColor(Qt::red);
        reader->start();
        // At least 50000 rounds, and more until the reader has made 1000 passes, so the two
        // threads really do overlap.
        for (int i = 0; i < 50000 || reads < 1000; ++i) {
            const bool odd = i % 2;
            BSCommon::setLatitude(odd ? -33.86882f : 39.9042f);
            BSCommon::setUserID(odd ? 123456789 : 7);
            BSCommon::setSoftVersionNumber(odd ? longVersion : shortVersion);
            BSCommon::setBackgroundColor(odd ? QColor(10, 20, 30) : QColor(Qt::red));
        }
        stop = true;
        QVERIFY(reader->wait(10000));
        delete reader;
        QCOMPARE(bad.load(), 0);
        // Puts the colour back to invalid, the state it had at load.
        BSCommon::setBackgroundColor(QColor());
    }
};

QTEST_GUILESS_MAIN(TestCommonSettings)
#include "tst_commonsettings.moc"
