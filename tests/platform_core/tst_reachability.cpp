/*
 * Checks how the network status is derived: from the text of a routing table, from whether the
 * server address is a loopback one, and from a forced value that takes precedence. The forced
 * status and the address source are static settings of the class, so cleanup() clears both between
 * tests. The parsing tests compare exact results, while the one that asks the real machine accepts
 * whatever status is in range.
 */
#include "platform/core/Reachability.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

using platform::Reachability;

class TestReachability : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row as well as after each plain test, so a status forced
    // for one row is gone before the next.
    void cleanup() {
        Reachability::setForcedStatus(std::nullopt);
        Reachability::setServerAddressSource({});
    }

    void routeTable_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("expected");
        const QString head =
            QStringLiteral("Iface\tDestination\tGateway "
                           "\tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
        // The columns follow Linux's /proc/net/route, where an address is hexadecimal with its
        // bytes reversed: 0002A8C0 is 192.168.2.0. A default route is the one whose destination is
        // 00000000, so this line alone gives no way out.
        const QString lan =
            QStringLiteral("eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
        const QString defEth =
            QStringLiteral("eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
        const QString defWwan =
            QStringLiteral("wwan0\t00000000\t0100000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n");
        // Flag bit 1 means the route is up. 0003 in the lines above has it, 0002 here does not, so
        // this default route must not count.
        const QString defDown =
            QStringLiteral("eth1\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n");
        QTest::newRow("header only") << head << int(Reachability::NotReachable);
        QTest::newRow("local network only") << head + lan << int(Reachability::NotReachable);
        QTest::newRow("default route")
            << head + lan + defEth << int(Reachability::ReachableViaWiFi);
        QTest::newRow("cellular default") << head + defWwan << int(Reachability::ReachableViaWWAN);
        // The wwan0 line comes first, so a parser that stopped at the first default route would
        // answer cellular here.
        QTest::newRow("cellular and wired")
            << head + defWwan + defEth << int(Reachability::ReachableViaWiFi);
        QTest::newRow("default route down") << head + defDown << int(Reachability::NotReachable);
        QTest::newRow("garbage") << QStringLiteral("x\ny z\n\n") << int(Reachability::NotReachable);
        QTest::newRow("empty") << QString() << int(Reachability::NotReachable);
    }

    void routeTable() {
        QFETCH(QString, table);
        QFETCH(int, expected);
        QCOMPARE(int(Reachability::statusFromRouteTable(table)), expected);
    }

    void loopbackServer_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8642" << true;
        QTest::newRow("127.x") << "http://127.3.2.1/" << true;
        QTest::newRow("localhost") << "http://LocalHost:80" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8642/api" << true;
        QTest::newRow("private address") << "http://10.0.0.1" << false;
        QTest::newRow("name") << "https://metro.invalid" << false;
        QTest::newRow("no host") << "not a url" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loopbackServer() {
        QFETCH(QString, url);
        QFETCH(bool, loopback);
        QCOMPARE(Reachability::isLoopbackUrl(url), loopback);
    }

    void localServerIsReachable() {
        // The test starts no server on this port, so the answer has to come from the address being
        // loopback and not from a connection.
        Reachability::setServerAddressSource([] { return QStringLiteral("http://127.0.0.1:1"); });
        QVERIFY(Reachability::currentReachabilityStatus() != Reachability::NotReachable);
    }

    void forcedStatusWins_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("not reachable") << int(Reachability::NotReachable);
        QTest::newRow("wwan") << int(Reachability::ReachableViaWWAN);
        QTest::newRow("wifi") << int(Reachability::ReachableViaWiFi);
    }

    void forcedStatusWins() {
        QFETCH(int, status);
        Reachability::setForcedStatus(Reachability::NetworkStatus(status));
        QCOMPARE(int(Reachability::currentReachabilityStatus()), status);
    }

    void remoteServerFollowsTheMachine() {
        // No forced state and a non-loopback server: whatever the machine says,
        // the answer comes back without blocking or crashing, on any thread.
        Reachability::setServerAddressSource([] { return QStringLiteral("http://10.0.0.1"); });
        const int onMain = Reachability::currentReachabilityStatus();
        // The range check relies on NotReachable being the lowest value of the enum and
        // ReachableViaWiFi the highest.
        QVERIFY(onMain >= Reachability::NotReachable && onMain <= Reachability::ReachableViaWiFi);
        // -1 lies outside the valid range, so a worker that never assigned a status is noticed. A
        // plain int is enough because it is read after wait() has joined the thread.
        int onWorker = -1;
        QThread *worker =
            QThread::create([&] { onWorker = Reachability::currentReachabilityStatus(); });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(onWorker >= Reachability::NotReachable &&
                onWorker <= Reachability::ReachableViaWiFi);
    }
};

QTEST_GUILESS_MAIN(TestReachability)
#include "tst_reachability.moc"
