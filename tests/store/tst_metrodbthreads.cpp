/*
 * Checks that one shared metro database helper can be used from several threads at once:
 * simultaneous first calls get the same object, overlapping reads come back whole, and
 * transactions show other threads all of their writes or none. Tests that need data build their
 * own fixture, and the shared helper is dropped after each test. Worker threads don't assert; they
 * count bad results in atomics, which the main thread compares after joining them.
 */
#include "Classes/DBHelper/MetroDBHelper.h"
#include "MetroFixture.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"

#include <QTest>
#include <atomic>
#include <latch>
#include <thread>

namespace {

constexpr int kLines = 6;
// Includes the shared station, so a line has seven stations of its own plus station 1000.
constexpr int kStationsPerLine = 8;

// A city whose lines share a transfer station, so every station query runs
// several statements.
bool buildCity(MetroFixture &f) {
    // "ok" is carried through each step, so the first failed insert skips the rest and the caller
    // gets false.
    bool ok = f.city(1, QStringLiteral("北京"));
    ok = ok && f.station(1000, QStringLiteral("西单"), 39.907, 116.374);
    for (int l = 1; l <= kLines && ok; ++l) {
        ok = f.line(l, 1, QStringLiteral("%1号线").arg(l), QStringLiteral("10,20,30"), l);
        // The shared station takes position 0 on each line, and the line's own stations follow
        // from 1.
        ok = ok && f.stop(l, 1000, 0);
        for (int s = 1; s < kStationsPerLine && ok; ++s) {
            const int sid = l * 100 + s;
            ok = f.station(sid, QStringLiteral("站%1").arg(sid), 39.9 + s * 0.001, 116.3) &&
                 f.stop(l, sid, s);
        }
    }
    return ok;
}

// Null, a wrong count and a half-filled line all count as broken, so a result mixed up by another
// thread is caught whichever way it shows.
bool completeLines(const std::optional<QList<MetroLine>> &lines, int expected) {
    if (!lines || lines->size() != expected)
        return false;
    for (const MetroLine &line : *lines)
        if (line.lineName().isEmpty() || !line.lineColor().isValid() || line.cityId() != 1)
            return false;
    return true;
}

bool completeStations(const std::optional<QList<MetroStation>> &stations) {
    if (!stations || stations->size() != kStationsPerLine)
        return false;
    for (const MetroStation &s : *stations) {
        const auto transfers = s.transferLineArray();
        // Station 1000 must list all six lines, any other station just its own. A missing or extra
        // entry points to a statement disturbed between the two reads.
        if (!transfers || transfers->size() != (s.sid() == 1000 ? kLines : 1))
            return false;
        if (s.stationName().isEmpty() || s.firstTime().isEmpty())
            return false;
    }
    return true;
}

} // namespace

class TestMetroDBThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.info=false"));
    }
    // Runs after each test function, so the next call of instance() makes a helper for that test's
    // own store.
    void cleanup() { MetroDBHelper::resetInstance(); }

    // Without a store file there is no shared helper, and none is created
    // that the first-run copy would take for the shipped database.
    void noStoreFileNoInstance() {
        AppState state;
        QVERIFY(!MetroDBHelper::instance());
        // Asked after instance(), so a file created by that call would be found here.
        QVERIFY(!BSFileManager::fileExistsAtPath(BSFileManager::pathForStore("metro_db")));
    }

    void firstCallsFromTwoThreadsShareOneObject() {
        MetroFixture fixture;
        QVERIFY(fixture.isValid() && buildCity(fixture));
        // Whether two first calls collide depends on timing, so it is tried 20 times, each time
        // from a state without an instance.
        for (int round = 0; round < 20; ++round) {
            MetroDBHelper::resetInstance();
            MetroDBHelper *seen[2] = {nullptr, nullptr};
            // Holds both threads until the second has arrived, so the two calls start as close
            // together as possible.
            std::latch start(2);
            std::thread a([&] {
                start.arrive_and_wait();
                seen[0] = MetroDBHelper::instance();
            });
            std::thread b([&] {
                start.arrive_and_wait();
                seen[1] = MetroDBHelper::instance();
            });
            a.join();
            b.join();
            // Safe to read without a lock: each thread wrote its own element, and both have been
            // joined.
            QVERIFY(seen[0]);
            QCOMPARE(seen[0], seen[1]);
            QCOMPARE(MetroDBHelper::instance(), seen[0]);
        }
    }

    // The line list's worker reads lines while the main thread reads
    // stations: every result is whole.
    void overlappingCallersGetWholeResults() {
        MetroFixture fixture;
        QVERIFY(fixture.isValid() && buildCity(fixture));
        MetroDBHelper *db = MetroDBHelper::instance();
        QVERIFY(db);
        constexpr int kRounds = 600;
        std::atomic<int> broken{0};
        std::thread worker([&] {
            // The worker asks for the instance in each round, so the lookup is exercised along
            // with the query.
            for (int i = 0; i < kRounds; ++i)
                if (!completeLines(MetroDBHelper::instance()->queryLineWithCity(1), kLines))
                    ++broken;
        });
        // Touched by the main thread only, so a plain int will do, unlike the worker's counter.
        int brokenMain = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (!completeStations(db->queryStationWithLine(1 + i % kLines)))
                ++brokenMain;
            const auto found = db->queryStationWithLikeName(QStringLiteral("西单"), 1);
            if (!found || found->size() != 1 ||
                found->first().transferLineArray()->size() != kLines)
                ++brokenMain;
        }
        worker.join();
        QCOMPARE(broken.load(), 0);
        QCOMPARE(brokenMain, 0);
    }

    // The station queries' read transactions begin and end under the
    // helper's lock: a write transaction on another thread never finds one
    // still open, however the two interleave.
    void readTransactionsNeverHoldUpAWrite() {
        MetroFixture fixture;
        QVERIFY(fixture.isValid() && buildCity(fixture));
        MetroDBHelper *db = MetroDBHelper::instance();
        QVERIFY(db);
        std::atomic<bool> stop{false};
        std::atomic<int> broken{0};
        std::atomic<int> reads{0};
        std::thread worker([&] {
            while (!stop) {
                if (!completeStations(db->queryStationWithLine(1 + reads % kLines)))
                    ++broken;
                ++reads;
            }
        });
        // Waits until the worker is really reading; otherwise the writes could be over before the
        // first read.
        while (reads < 2)
            std::this_thread::yield();
        int failedWrites = 0;
        for (int i = 0; i < 300; ++i) {
            MetroCity city;
            // City 50 has no lines, so these writes don't alter the station results the worker
            // checks.
            city.setCityId(50);
            city.setCityName(QStringLiteral("写城"));
            city.setCityVersion(i);
            if (!db->beginTransaction()) {
                ++failedWrites;
                continue;
            }
            // The first round inserts the city and the later ones update it, so the stored version
            // ends at 299.
            const bool written = i == 0 ? db->addCityData(city) : db->updateCityData(city);
            // The commit stands first in the condition so that it runs even when the write failed.
            // Otherwise the transaction would stay open into the next round.
            if (!db->commitTransaction() || !written)
                ++failedWrites;
        }
        // Taken before the worker is stopped. A value above 2 shows that reads were finished after
        // the wait above, between the writes.
        const int readsDuringWrites = reads;
        stop = true;
        worker.join();
        QCOMPARE(failedWrites, 0);
        QCOMPARE(broken.load(), 0);
        QVERIFY(readsDuringWrites > 2);
        QCOMPARE(db->queryCityData(50)->cityVersion(), 299);
    }

    // A worker reading while the main thread writes a city inside a
    // transaction sees either no city or the whole of it, and never what a
    // rolled-back transaction wrote.
    void transactionIsSeenWholeOrNotAtAll() {
        MetroFixture fixture;
        QVERIFY(fixture.isValid() && buildCity(fixture));
        MetroDBHelper *db = MetroDBHelper::instance();
        QVERIFY(db);

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> partial{0};
        std::atomic<int> sawRolledBack{0};
        std::atomic<int> sawWhole{0};
        std::thread worker([&] {
            while (!stop) {
                // City 7 is committed with six lines at once, so the worker may see none or six.
                // One to five lines, or a null result, count as partial.
                const auto lines = db->queryLineWithCity(7);
                if (!lines)
                    ++partial;
                else if (lines->size() == kLines)
                    ++sawWhole;
                else if (!lines->isEmpty())
                    ++partial;
                // City 8 is only ever written inside the transaction that is rolled back, so
                // finding it once is an error.
                if (db->queryCityData(8))
                    ++sawRolledBack;
                ++reads;
            }
        });
        auto writeCity = [&](int cityId) {
            MetroCity city;
            city.setCityId(cityId);
            city.setCityName(QStringLiteral("新城"));
            city.setCityVersion(1);
            QVERIFY(db->addCityData(city));
            for (int l = 0; l < kLines; ++l) {
                MetroLine line;
                line.setLineId(cityId * 100 + l);
                line.setCityId(cityId);
                line.setLineName(QStringLiteral("新线"));
                line.setLineColorString(QStringLiteral("1,2,3"));
                QVERIFY(db->addLineData({line}));
                // Give the worker every chance to look in between.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QCOMPARE(db->queryLineWithCity(cityId)->size(), l + 1); // own writes visible
            }
        };
        while (reads < 5)
            std::this_thread::yield();

        QVERIFY(db->beginTransaction());
        // The refused second call must leave the first transaction open, which the next check
        // confirms.
        QVERIFY(!db->beginTransaction()); // no nesting
        QVERIFY(db->isInTransaction());
        writeCity(8);
        QVERIFY(db->rollbackTransaction());
        QVERIFY(!db->queryCityData(8));

        QVERIFY(db->beginTransaction());
        writeCity(7);
        // Starts as true, so the false expected below can only come from the call. The thread is
        // joined at once, so a plain bool is enough.
        bool otherThreadCommitted = true;
        std::thread([&] { otherThreadCommitted = db->commitTransaction(); }).join();
        QVERIFY(!otherThreadCommitted); // only the thread that began may end it
        QVERIFY(db->commitTransaction());
        // The transaction has already ended, so there is nothing left to commit.
        QVERIFY(!db->commitTransaction());
        QVERIFY(!db->isInTransaction());

        // One read may have been under way at the commit. Waiting for five more ensures that some
        // began after it and could see the whole city.
        const int readsAfterCommit = reads;
        while (reads < readsAfterCommit + 5)
            std::this_thread::yield();
        stop = true;
        worker.join();
        QCOMPARE(partial.load(), 0);
        QCOMPARE(sawRolledBack.load(), 0);
        QVERIFY(sawWhole > 0);
        QCOMPARE(db->queryLineWithCity(7)->size(), kLines);
    }
};

QTEST_GUILESS_MAIN(TestMetroDBThreads)
#include "tst_metrodbthreads.moc"
