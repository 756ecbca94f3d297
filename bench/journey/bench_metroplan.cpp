// quorvane-metro as a whole process, as a rider's script runs it: a Shanghai
// trip planned by name, searches by Chinese text and by pinyin, each beside
// "quorvane-metro --help" (the cost of starting the program at all), started
// in turn 20 times each. Prints the median and p90 of the wall time.
//
//   QV_BUILD_DIR=build build/bin/bench_metroplan [runs]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Command {
    const char *name;
    QStringList arguments;
    std::vector<double> ms;
};

double percentile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const QString tool = QDir(QCoreApplication::applicationDirPath()).filePath("quorvane-metro");
    const QString db =
        QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane/metro_db_all");
    std::vector<Command> commands = {
        {"--help", {"--help"}, {}},
        {"plan (Shanghai, by name)",
         {"plan", "--city", "上海", "--from", "人民广场", "--to", "虹桥火车站", "--at", "08:00",
          "--db", db},
         {}},
        {"search (Chinese)", {"search", "--city", "3", "--db", db, "人民"}, {}},
        {"search (pinyin)", {"search", "--city", "3", "--db", db, "renmin"}, {}},
    };
    for (int run = 0; run <= runs; ++run)
        for (Command &c : commands) {
            QProcess p;
            QElapsedTimer timer;
            timer.start();
            p.start(tool, c.arguments);
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::fprintf(stderr, "%s failed: %s\n", c.name, p.readAllStandardError().data());
                return 1;
            }
            if (run > 0) // the first round warms the disk cache
                c.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    std::printf("%-26s %10s %10s\n", "quorvane-metro", "median ms", "p90 ms");
    for (const Command &c : commands)
        std::printf("%-26s %10.1f %10.1f\n", c.name, percentile(c.ms, 0.5), percentile(c.ms, 0.9));
    return 0;
}
