// The cold-start reference of bench_metroscreens: the smallest Qt Widgets
// program that shows a phone-sized window with a line of text, built with the
// project's compiler settings. At its first paint it prints the monotonic
// clock, its resident memory in KiB, 0 (no database) and the CPU time of its
// main thread and of the process, then quits.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            timespec t, thread, process;
            clock_gettime(CLOCK_MONOTONIC, &t);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
            long kib = -1;
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        kib = line.mid(6).trimmed().split(' ').first().toLong();
            std::printf("%lld %ld 0 %lld %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec,
                        kib, (long long)thread.tv_sec * 1000000000LL + thread.tv_nsec,
                        (long long)process.tv_sec * 1000000000LL + process.tv_nsec);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 480);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("你好，世界"));
    layout->addWidget(label);
    FirstPaint watcher;
    label->installEventFilter(&watcher);
    window.show();
    return app.exec();
}
