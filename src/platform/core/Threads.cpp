#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <atomic>

namespace platform {

QObject *mainThreadContext() {
    return QCoreApplication::instance();
}

void performOnMainThread(std::function<void()> fn, bool wait) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

namespace {
std::atomic<int> runningWorkers{0};
// The workers' threads until their objects are deleted (on the main thread).
QMutex threadsLock;
QList<QThread *> threads;
} // namespace

void detachNewThread(std::function<void()> fn) {
    ++runningWorkers;
    QThread *thread = QThread::create([fn = std::move(fn)] {
        struct Done {
            ~Done() { --runningWorkers; }
        } done;
        fn();
    });
    // Clean-up runs on the main thread, so a worker may start a worker and end
    // before it.
    if (QCoreApplication *app = QCoreApplication::instance())
        thread->moveToThread(app->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QObject::destroyed, [thread] {
        QMutexLocker lock(&threadsLock);
        threads.removeOne(thread);
    });
    {
        QMutexLocker lock(&threadsLock);
        threads.append(thread);
    }
    thread->start();
}

int runningWorkerCount() {
    return runningWorkers.load();
}

bool waitForWorkers(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // A worker may start another one while it is waited for: look again
    // until a look finds only ended threads.
    for (;;) {
        QList<QThread *> started;
        {
            QMutexLocker lock(&threadsLock);
            started = threads;
        }
        bool allEnded = true;
        for (QThread *thread : std::as_const(started)) {
            if (thread->isFinished())
                continue;
            allEnded = false;
            // Deleted only on this thread, so it lives while it is waited for.
            if (!thread->wait(deadline))
                return false;
        }
        if (allEnded)
            return true;
    }
}

} // namespace platform
