/*
 * Checks that the device queries follow two platform inputs a test can override: the hardware
 * machine string and the reachability status. A data row sets one override, reads the answers back
 * through BSDeviceTool's static calls, and cleanup() resets both before the next row.
 */
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "platform/core/DeviceModel.h"
#include "platform/core/Reachability.h"

#include <QTest>

class TestDeviceTool : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each data row, even one that failed, so an override cannot leak into
    // the next.
    void cleanup() {
        platform::setHardwareMachineOverride(QString());
        platform::Reachability::setForcedStatus(std::nullopt);
    }

    void capabilities_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("gps");
        QTest::addColumn<bool>("ar");
        QTest::newRow("media player") << "iPod4,1" << false << false << false;
        QTest::newRow("desktop") << "x86_64" << false << false << false;
        QTest::newRow("first phone with GPS") << "iPhone1,2" << true << true << false;
        QTest::newRow("phone with compass") << "iPhone2,1" << true << true << true;
        // The answers do not rise with the model number: iPhone2,1 has GPS and AR, iPhone3,1
        // neither.
        QTest::newRow("other phone") << "iPhone3,1" << true << false << false;
        // Matching is case-sensitive; with a small p even the phone answer turns false.
        QTest::newRow("lower case") << "iphone2,1" << false << false << false;
        QTest::newRow("unknown") << "" << false << false << false;
    }

    void capabilities() {
        QFETCH(QString, machine);
        QFETCH(bool, phone);
        QFETCH(bool, gps);
        QFETCH(bool, ar);
        platform::setHardwareMachineOverride(machine);
        // Confirms that the override took effect; without it the all-false rows could pass for
        // another reason.
        QCOMPARE(BSDeviceTool::machine(), machine);
        QCOMPARE(BSDeviceTool::hasPhone(), phone);
        QCOMPARE(BSDeviceTool::hasGPS(), gps);
        QCOMPARE(BSDeviceTool::hasAR(), ar);
    }

    void internetFollowsReachability_data() {
        // Carried as int, so the enum needs no metatype; the test casts it back.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("internet");
        QTest::newRow("none") << int(platform::Reachability::NotReachable) << false;
        QTest::newRow("carrier") << int(platform::Reachability::ReachableViaWWAN) << true;
        QTest::newRow("wifi") << int(platform::Reachability::ReachableViaWiFi) << true;
    }

    void internetFollowsReachability() {
        QFETCH(int, status);
        QFETCH(bool, internet);
        platform::Reachability::setForcedStatus(platform::Reachability::NetworkStatus(status));
        QCOMPARE(BSDeviceTool::hasInternet(), internet);
    }
};

QTEST_APPLESS_MAIN(TestDeviceTool)
#include "tst_devicetool.moc"
