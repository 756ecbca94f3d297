// Timings of the metro screens on the shipped Beijing data:
//  - cold start: process start to the first painted frame of the home screen,
//    on an empty documents folder (installing the database file, opening it,
//    reading the city), each run in a new process;
//  - one keystroke in the station search: the name query and the table
//    reload with its repaint;
//  - the maps' layer of the city's lines: built for Beijing (after another
//    city was shown), and asked for again unchanged.
// Prints the median (and the spread) of several runs.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/AppState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

QElapsedTimer g_sinceStart;

// Stops the clock at the first paint of the watched widget.
class FirstPaint : public QObject {
public:
    qint64 nsecs = -1;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && nsecs < 0) {
            nsecs = g_sinceStart.nsecsElapsed();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

void quietDatabaseLog() {
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.info=false"));
}

// One cold start in this process; prints the milliseconds.
int coldStart(int argc, char **argv) {
    g_sinceStart.start();
    QApplication app(argc, argv);
    quietDatabaseLog();
    AppState state;
    // No server: the logo request fails quietly and is not waited for.
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    platform::Application::setUp();
    platform::setAnimationsEnabled(false);

    auto *home = new MetroViewController;
    auto *nav = new platform::NavigationController(home);
    FirstPaint watcher;
    home->view(); // loads the screen, as showing it would
    home->metroTableView()->viewport()->installEventFilter(&watcher);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    app.exec();
    std::printf("%.3f\n", double(watcher.nsecs) / 1e6);
    return 0;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char *what, const QList<double> &ms) {
    std::printf("%-52s %4lld runs  median %8.3f ms  (min %.3f, max %.3f)\n", what,
                static_cast<long long>(ms.size()), median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
}

void benchColdStart(const QString &self) {
    QList<double> ms;
    for (int i = 0; i < 9; ++i) {
        QProcess child;
        child.start(self, {QStringLiteral("--cold-start")});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::printf("cold start run failed: %s\n", child.readAllStandardError().constData());
            return;
        }
        ms << child.readAllStandardOutput().trimmed().toDouble();
    }
    report("cold start to the home screen's first frame", ms);
}

void benchKeystroke() {
    AppState state;
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    platform::Application::setUp();
    platform::setAnimationsEnabled(false);
    quietDatabaseLog();

    auto *home = new MetroViewController;
    auto *nav = new platform::NavigationController(home);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();

    auto *search = new MetroStationSearchViewController;
    search->setMetroCity(home->metroCity().value_or(MetroCity()));
    nav->pushViewController(search, false);
    QCoreApplication::processEvents();

    // Alternating texts so every keystroke changes the list: a busy prefix
    // and a single station.
    const QStringList texts{QStringLiteral("西"), QStringLiteral("西单"), QStringLiteral("门"),
                            QStringLiteral("北京")};
    QList<double> ms;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer timer;
        timer.start();
        search->stationSearchBar()->setText(texts.at(i % texts.size()));
        search->stationTableView()->viewport()->repaint();
        ms << double(timer.nsecsElapsed()) / 1e6;
    }
    report("one keystroke in search (query, reload, repaint)", ms);
    const QList<double> prefix = [&] {
        QList<double> out;
        for (int i = 0; i < ms.size(); i += texts.size())
            out << ms.at(i);
        return out;
    }();
    std::printf("  of which the text \"西\" (%lld rows): median %.3f ms\n",
                static_cast<long long>(
                    MetroDBHelper::instance()
                        ->queryStationWithLikeName(texts.first(), search->metroCity().cityId())
                        .value_or(QList<MetroStation>())
                        .size()),
                median(prefix));
}

void benchLinesLayer() {
    QList<double> built;
    QList<double> kept;
    for (int i = 0; i < 21; ++i) {
        CityLinesMapLayer::showCity(2);
        QElapsedTimer timer;
        timer.start();
        CityLinesMapLayer::showCity(1);
        built << double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        CityLinesMapLayer::showCity(1);
        kept << double(timer.nsecsElapsed()) / 1e6;
    }
    report("map layer of Beijing's lines, built", built);
    report("map layer of Beijing's lines, already shown", kept);
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--cold-start") == 0)
        return coldStart(argc, argv);
    QApplication app(argc, argv);
    benchColdStart(QCoreApplication::applicationFilePath());
    benchKeystroke();
    benchLinesLayer();
    return 0;
}
