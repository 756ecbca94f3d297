/*
 * Checks the platform helpers for the hardware name, logging and passing work between threads
 * against what the kernel and Qt report directly. Log output is observed through a replacement
 * message handler that appends to a shared list, so that test has to put the handler and the
 * filter rules back itself. The threading tests run on the thread that owns the event loop, and
 * the QTRY_ macros keep that loop turning so that queued work and deferred deletions can happen.
 */
#include "platform/core/DeviceModel.h"
#include "platform/core/Log.h"
#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <sys/utsname.h>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(dbCategory, "quorvane.db")

QStringList captured;
QtMessageHandler previousHandler = nullptr;

// Flattens a message to type, category and text. QtInfoMsg has the value 4, so an info line of
// dbCategory reads "4|quorvane.db|open ok".
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    captured.append(QStringLiteral("%1|%2|%3")
                        .arg(int(type))
                        .arg(QString::fromLatin1(context.category))
                        .arg(message));
}

} // namespace

class TestPlatformBasics : public QObject {
    Q_OBJECT
private slots:
    void machineIsTheKernelsUnlessOverridden() {
        struct utsname names {};
        QCOMPARE(uname(&names), 0);
        QCOMPARE(platform::hardwareMachine(), QString::fromUtf8(names.machine));
        platform::setHardwareMachineOverride(QStringLiteral("iPhone2,1"));
        QCOMPARE(platform::hardwareMachine(), QStringLiteral("iPhone2,1"));
        platform::setHardwareMachineOverride(QString());
        QCOMPARE(platform::hardwareMachine(), QString::fromUtf8(names.machine));
    }

    void logLinesAreInfoAndCanBeSilenced() {
        captured.clear();
        previousHandler = qInstallMessageHandler(capture);
        platform::log(QStringLiteral("store path /tmp/x"));
        platform::log(dbCategory(), QStringLiteral("open ok"));
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));
        platform::log(QStringLiteral("silenced"));
        platform::log(dbCategory(), QStringLiteral("silenced too"));
        QLoggingCategory::setFilterRules(QString());
        // Put back before the comparison: a failing QCOMPARE returns from the function, and the
        // capturing handler would then stay installed for later tests.
        qInstallMessageHandler(previousHandler);
        QCOMPARE(captured, (QStringList{QStringLiteral("4|quorvane.log|store path /tmp/x"),
                                        QStringLiteral("4|quorvane.db|open ok")}));
    }

    void workOnTheMainThread() {
        QThread *mainThread = QThread::currentThread();
        bool ranAtOnce = false;
        platform::performOnMainThread([&] { ranAtOnce = true; });
        QVERIFY(ranAtOnce); // on the main thread: run right away

        std::atomic<QThread *> waitedOn{nullptr};
        std::atomic<QThread *> queuedOn{nullptr};
        std::atomic<bool> sawWaitedResult{false};
        platform::detachNewThread([&] {
            // The second argument makes the worker wait for the closure, so waitedOn is already
            // set when the next line reads it.
            platform::performOnMainThread([&] { waitedOn = QThread::currentThread(); }, true);
            sawWaitedResult = waitedOn.load() == mainThread;
            platform::performOnMainThread([&] { queuedOn = QThread::currentThread(); });
        });
        // Waiting here turns the main loop, without which the worker would stay blocked in its
        // first hand-off. queuedOn is set last, so sawWaitedResult is final once this passes.
        QTRY_VERIFY(queuedOn.load() != nullptr);
        QVERIFY(sawWaitedResult);
        QCOMPARE(queuedOn.load(), mainThread);
    }

    void workerStartedByAWorkerIsCleanedUp() {
        std::atomic<bool> innerRan{false};
        std::atomic<bool> innerDeleted{false};
        QThread *outer = QThread::create([&] {
            // The inner closure refers to the test function's own locals, not to anything of the
            // outer thread, so it may go on running after outer has been joined and deleted.
            platform::detachNewThread([&] {
                QObject::connect(QThread::currentThread(), &QObject::destroyed,
                                 [&] { innerDeleted = true; });
                QThread::msleep(50); // outlives the thread that started it
                innerRan = true;
            });
        });
        outer->start();
        QVERIFY(outer->wait(10000));
        delete outer;
        QTRY_VERIFY(innerRan.load());
        QTRY_VERIFY(innerDeleted.load()); // by the main thread's loop
    }
};

QTEST_GUILESS_MAIN(TestPlatformBasics)
#include "tst_platformbasics.moc"
