// Timings of the metro screens on the shipped data:
//  - cold start: process start to the first painted frame of the home screen,
//    each run a new process, taking turns with a minimal Qt Widgets program
//    built the same way (bench_hello_widgets): the first start (an empty
//    documents folder: installing the database file, opening it, reading the
//    city) and a later start (the installed file and the preferences of an
//    earlier run already there, as on every start after the first), and a
//    later start the way the app itself starts a signed-in rider (main's
//    screens, the app delegate, the tab bar around the home screen); also the
//    memory at that frame and the database operations before it;
//  - one keystroke in the station search: the name query, the table reload
//    and its repaint, on Beijing and on a city ten times its size (texts
//    typed again and texts typed for the first time; the query alone);
//  - the maps' layer of the city's lines: built for Beijing (after another
//    city was shown), and asked for again unchanged.
// Prints medians with their spread; the cold start as a ratio to the
// hello-world program measured in the same run. --no-cold-start leaves the
// cold start out (for profiling the rest).

#include "Classes/Common/LaunchDecision.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "Classes/UI/Setting/Login/LoginViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "ZuviZerurar/Base/BaseUI/BSPlatformSettings.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/SyntheticCity.h"
#include "support/AppState.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

long long clockNs(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long monotonicNs() {
    return clockNs(CLOCK_MONOTONIC);
}

// The resident memory of this process in KiB.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int g_operations = 0; // database operations so far (each logs its open)

void countOperations(QtMsgType, const QMessageLogContext &context, const QString &) {
    if (qstrcmp(context.category, "quorvane.db") == 0)
        ++g_operations;
}

// At the first paint of the watched widget: prints the monotonic clock, the
// resident memory, the database operations so far and the CPU time of the
// main thread and of the whole process, and quits.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::printf("%lld %ld %d %lld %lld\n", monotonicNs(), residentKiB(), g_operations / 2,
                        clockNs(CLOCK_THREAD_CPUTIME_ID), clockNs(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

// The documents folder and preferences of stateDir, kept from start to start.
void useKeptState(const QString &stateDir) {
    BSPlatformSettings::install();
    QDir(stateDir).mkpath(QStringLiteral("documents"));
    platform::setDocumentsDirectory(QDir(stateDir).filePath(QStringLiteral("documents")));
    platform::UserDefaults::setFilePath(QDir(stateDir).filePath(QStringLiteral("preferences.ini")));
}

// After the measured frame: what started after it (the version check's
// worker) ends before the process does.
int endWhenWorkersHaveEnded(int result) {
    platform::waitForWorkers(10000);
    return result;
}

// One cold start in this process: on a fresh app state, or with the
// documents folder and preferences kept in stateDir (a later start).
int coldStart(int argc, char **argv, const QString &stateDir) {
    QApplication app(argc, argv);
    // Counting needs the operations' debug lines, which cost next to nothing
    // beside a cold start.
    qInstallMessageHandler(countOperations);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.debug=true"));
    std::optional<AppState> fresh;
    if (stateDir.isEmpty())
        fresh.emplace();
    else
        useKeptState(stateDir);
    // No server: the logo request fails quietly and is not waited for.
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    // As main() does: the home screen's database work starts before the
    // screens are made.
    MetroViewController::startFirstReadAhead();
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
    return endWhenWorkersHaveEnded(app.exec());
}

// One cold start as the app's main() makes it, for a rider who signed in
// before, with the documents folder and preferences kept in stateDir.
int appStart(int argc, char **argv, const QString &stateDir) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    qInstallMessageHandler(countOperations);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.debug=true"));
    useKeptState(stateDir);
    if (storedLaunchUserId() == 0)
        platform::UserDefaults::standardUserDefaults().setObject(
            42, QStringLiteral("CACHE_PELQIN_USER_ID"));
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    // Then main()'s order: the signed-in rider's home screen reads ahead.
    MetroViewController::startFirstReadAhead();
    platform::Application::setUp();
    BSPlatformSettings::install();
    platform::setAnimationsEnabled(false);

    QuorvaneAppDelegate::RootScreens screens;
    auto *home = new MetroViewController;
    screens.metroHome = home;
    screens.settings = new SettingViewController;
    screens.login = new LoginViewController;
    QuorvaneAppDelegate delegate(screens);
    FirstPaint watcher;
    delegate.applicationDidFinishLaunching();
    if (!home->metroTableView()) {
        std::fprintf(stderr, "the home screen was not shown\n");
        return 1;
    }
    home->metroTableView()->viewport()->installEventFilter(&watcher);
    return endWhenWorkersHaveEnded(app.exec());
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

void report(const char *what, const QList<double> &v, const char *unit = "ms") {
    std::printf("%-52s %4lld runs  median %8.3f %s  (min %.3f, p99 %.3f, max %.3f)\n", what,
                static_cast<long long>(v.size()), median(v), unit,
                *std::min_element(v.begin(), v.end()), percentile(v, 0.99),
                *std::max_element(v.begin(), v.end()));
    std::fflush(stdout);
}

struct Start {
    double ms = -1;
    double mib = 0;
    int operations = 0;
    double mainCpuMs = 0;    // the main thread's CPU time to the first frame
    double processCpuMs = 0; // all threads'
};

Start startOnce(const QString &program, const QStringList &args) {
    QProcess child;
    const long long before = monotonicNs();
    child.start(program, args);
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::printf("%s failed: %s\n", qPrintable(program),
                    child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() < 5)
        return {};
    return {double(words.at(0).toLongLong() - before) / 1e6, words.at(1).toDouble() / 1024.0,
            words.at(2).toInt(), words.at(3).toDouble() / 1e6, words.at(4).toDouble() / 1e6};
}

struct Starts {
    QList<double> ms, mib, mainCpu, cpu;
    int operations = -1;

    void add(const Start &s) {
        ms << s.ms;
        mib << s.mib;
        mainCpu << s.mainCpuMs;
        cpu << s.processCpuMs;
        operations = s.operations;
    }
};

void reportStart(const char *what, const Starts &ours, const Starts &plain) {
    report(what, ours.ms);
    std::printf("  ratio of the medians %.2f; database operations before the first frame: %d\n",
                median(ours.ms) / median(plain.ms), ours.operations);
    // CPU time is what the load of other processes changes least.
    std::printf("  CPU time to the first frame: main thread %.1f ms, hello-world %.1f ms (%.2fx); "
                "all threads %.1f ms, hello-world %.1f ms\n",
                median(ours.mainCpu), median(plain.mainCpu),
                median(ours.mainCpu) / median(plain.mainCpu), median(ours.cpu), median(plain.cpu));
    std::printf("  resident memory at the first frame: %.1f MiB, hello-world %.1f MiB (%.2fx)\n",
                median(ours.mib), median(plain.mib), median(ours.mib) / median(plain.mib));
    std::fflush(stdout);
}

void benchColdStart(const QString &self) {
    const QString hello = QCoreApplication::applicationDirPath() + "/bench_hello_widgets";
    // The later starts share one app state, installed by a start of their own
    // before the turns begin.
    QTemporaryDir kept;
    const QStringList later{QStringLiteral("--cold-start"), kept.path()};
    QTemporaryDir keptByApp;
    const QStringList byApp{QStringLiteral("--app-start"), keptByApp.path()};
    if (!kept.isValid() || !keptByApp.isValid() || startOnce(self, later).ms < 0 ||
        startOnce(self, byApp).ms < 0)
        return;
    Starts first, again, app, plain;
    // Enough turns for a median that holds on a busy machine.
    for (int i = 0; i < 41; ++i) {
        // Taking turns, who goes first rotating.
        for (int k = 0; k < 4; ++k) {
            Start s;
            switch ((i + k) % 4) {
            case 0:
                s = startOnce(self, {QStringLiteral("--cold-start")});
                first.add(s);
                break;
            case 1:
                s = startOnce(self, later);
                again.add(s);
                break;
            case 2:
                s = startOnce(self, byApp);
                app.add(s);
                break;
            default:
                s = startOnce(hello, {});
                plain.add(s);
            }
            if (s.ms < 0)
                return;
        }
    }
    report("cold start of the Qt Widgets hello-world", plain.ms);
    reportStart("cold start, first (the database file installed)", first, plain);
    reportStart("cold start, later (the database file already there)", again, plain);
    reportStart("cold start, later, as the app starts (tab bar)", app, plain);
}

void benchKeystroke(platform::NavigationController *nav, const MetroCity &city, const char *label) {
    auto *search = new MetroStationSearchViewController;
    search->setMetroCity(city);
    nav->pushViewController(search, false);
    QCoreApplication::processEvents();

    // Alternating texts so every keystroke changes the list: a busy prefix
    // and a single station.
    const QStringList texts{QStringLiteral("西"), QStringLiteral("西单"), QStringLiteral("门"),
                            QStringLiteral("北京")};
    QList<double> ms;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        search->stationSearchBar()->setText(texts.at(i % texts.size()));
        search->stationTableView()->viewport()->repaint();
        ms << double(timer.nsecsElapsed()) / 1e6;
    }
    QList<double> prefix;
    for (int i = 0; i < ms.size(); i += texts.size())
        prefix << ms.at(i);
    std::printf("%s\n", label);
    report("  one keystroke in search (query, reload, repaint)", ms);
    std::printf("  the text \"西\": %lld rows\n",
                static_cast<long long>(MetroDBHelper::instance()
                                           ->queryStationWithLikeName(texts.first(), city.cityId())
                                           .value_or(QList<MetroStation>())
                                           .size()));
    report("  of which the text \"西\"", prefix);
    // Texts typed for the first time: none of their rows has been laid out
    // before (a kept fitting of a row's text no longer helps).
    const QString fresh = QStringLiteral("东南北路桥大新口山园庄河门里街村");
    QList<double> first;
    for (const QChar c : fresh) {
        QElapsedTimer timer;
        timer.start();
        search->stationSearchBar()->setText(QString(c));
        search->stationTableView()->viewport()->repaint();
        first << double(timer.nsecsElapsed()) / 1e6;
    }
    report("  a text typed for the first time", first);
    // The same text's query alone, to tell the query from the rows.
    QList<double> query;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        MetroDBHelper::instance()->queryStationWithLikeName(texts.first(), city.cityId());
        query << double(timer.nsecsElapsed()) / 1e6;
    }
    report("  the name query of \"西\" alone", query);
    nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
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
        return coldStart(argc, argv, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (argc > 2 && qstrcmp(argv[1], "--app-start") == 0)
        return appStart(argc, argv, QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    if (!(argc > 1 && qstrcmp(argv[1], "--no-cold-start") == 0))
        benchColdStart(QCoreApplication::applicationFilePath());

    AppState state;
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    platform::Application::setUp();
    platform::setAnimationsEnabled(false);
    // The shipped file with a city ten times Beijing's size beside it.
    if (!BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false)) {
        std::printf("no shipped metro_db (build the data first)\n");
        return 1;
    }
    {
        MetroDBHelper db(BSFileManager::pathForStore(QStringLiteral("metro_db")));
        if (!db.openConnection(QvSettings::applicationSecret()) ||
            !bench::addSyntheticCity(db, 1, 10)) {
            std::printf("cannot write the synthetic city\n");
            return 1;
        }
    }

    auto *home = new MetroViewController;
    auto *nav = new platform::NavigationController(home);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();

    benchKeystroke(nav, home->metroCity().value_or(MetroCity()), "Beijing");
    benchKeystroke(
        nav,
        MetroDBHelper::instance()->queryCityData(bench::kSyntheticCityId).value_or(MetroCity()),
        "a city ten times Beijing's size");
    benchLinesLayer();
    return 0;
}
