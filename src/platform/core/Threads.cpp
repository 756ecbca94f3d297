#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QMetaObject>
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
}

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
    thread->start();
}

int runningWorkerCount() {
    return runningWorkers.load();
}

} // namespace platform
