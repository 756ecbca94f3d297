// Timings of the journey planner's screens on the shipped Beijing data:
//  - opening the planner (the city's network read and built, the table);
//  - one keystroke in its station picker (the search, reload, repaint), for
//    Chinese and Latin texts, with one keystroke in the station search screen
//    as the reference, in the same run, interleaved;
//  - showing the journeys when an end is picked (plan, table reload,
//    repaint).
// Prints the median (and the spread) of several runs.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationSearchIndex.h"
#include "Classes/UI/Metro/Journey/JourneyNetworkCache.h"
#include "Classes/UI/Metro/Journey/JourneyPlannerViewController.h"
#include "Classes/UI/Metro/Journey/JourneyStationPickerViewController.h"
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

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void report(const char *what, const QList<double> &ms) {
    std::printf("%-58s %4lld runs  median %8.3f ms  (min %.3f, max %.3f)\n", what,
                static_cast<long long>(ms.size()), median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
}

int sid(MetroDBHelper *db, const QString &name) {
    const QList<MetroStation> found =
        db->queryStationWithLikeName(name, 1).value_or(QList<MetroStation>());
    for (const MetroStation &s : found)
        if (s.stationName() == name)
            return s.sid();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    AppState state;
    QvSettings::setServerBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
    platform::Application::setUp();
    platform::setAnimationsEnabled(false);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.info=false"));

    auto *home = new MetroViewController;
    auto *nav = new platform::NavigationController(home);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();
    const MetroCity city = home->metroCity().value_or(MetroCity());
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db) {
        std::fprintf(stderr, "no metro database\n");
        return 1;
    }

    QList<double> open;
    for (int i = 0; i < 15; ++i) {
        JourneyNetworkCache::clear();
        QElapsedTimer timer;
        timer.start();
        auto *planner = new JourneyPlannerViewController;
        planner->setMetroCity(city);
        nav->pushViewController(planner, false);
        planner->plannerTableView()->viewport()->repaint();
        open << double(timer.nsecsElapsed()) / 1e6;
        nav->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }
    report("open the planner (network built, table shown)", open);

    auto *planner = new JourneyPlannerViewController;
    planner->setMetroCity(city);
    nav->pushViewController(planner, false);
    QCoreApplication::processEvents();

    // Keystrokes: the picker and the search screen, in turns of sixteen,
    // Chinese texts (the name query) and Latin texts (the search index)
    // alternating. Each turn opens a fresh screen, so the first Latin
    // keystroke of a turn may wait for the city's index.
    const QStringList texts{QStringLiteral("西"),   QStringLiteral("x"),
                            QStringLiteral("西单"), QStringLiteral("xd"),
                            QStringLiteral("门"),   QStringLiteral("xidan"),
                            QStringLiteral("北京"), QStringLiteral("airport")};
    QList<double> pickerMs[2], searchMs[2], firstLatin[2];
    for (int turn = 0; turn < 20; ++turn) {
        const bool inPicker = turn % 2 == 0;
        platform::SearchBar *bar = nullptr;
        platform::TableView *table = nullptr;
        if (inPicker) {
            auto *picker = new JourneyStationPickerViewController;
            picker->setMetroCity(city);
            nav->pushViewController(picker, false);
            bar = picker->stationSearchBar();
            table = picker->stationTableView();
        } else {
            auto *search = new MetroStationSearchViewController;
            search->setMetroCity(city);
            nav->pushViewController(search, false);
            bar = search->stationSearchBar();
            table = search->stationTableView();
        }
        QCoreApplication::processEvents();
        for (int i = 0; i < 16; ++i) {
            const QString &text = texts.at(i % texts.size());
            QElapsedTimer timer;
            timer.start();
            bar->setText(text);
            table->viewport()->repaint();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const bool latin = StationSearchIndex::isLatinText(text);
            if (i == 1)
                firstLatin[inPicker ? 0 : 1] << ms;
            else
                (inPicker ? pickerMs : searchMs)[latin ? 1 : 0] << ms;
        }
        nav->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }
    {
        // What the texts find, so that the timings can be read.
        auto *picker = new JourneyStationPickerViewController;
        picker->setMetroCity(city);
        nav->pushViewController(picker, false);
        QStringList rows;
        for (const QString &text : texts) {
            picker->stationSearchBar()->setText(text);
            rows << QStringLiteral("%1 %2").arg(text).arg(picker->stations().size());
        }
        std::printf("rows found: %s\n", qPrintable(rows.join(QStringLiteral(", "))));
        nav->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }
    report("one keystroke in the station picker, Chinese text", pickerMs[0]);
    report("one keystroke in the search screen, Chinese (reference)", searchMs[0]);
    report("one keystroke in the station picker, Latin text", pickerMs[1]);
    report("one keystroke in the search screen, Latin (reference)", searchMs[1]);
    report("first Latin keystroke of a fresh picker", firstLatin[0]);
    report("first Latin keystroke of a fresh search screen", firstLatin[1]);

    // Picking the destination: plan and show.
    planner->setFrom(sid(db, QStringLiteral("苹果园")));
    const int targets[] = {sid(db, QStringLiteral("国贸")), sid(db, QStringLiteral("天通苑北")),
                           sid(db, QStringLiteral("西直门")), sid(db, QStringLiteral("宋家庄"))};
    QList<double> show;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer timer;
        timer.start();
        planner->setTo(targets[i % 4]);
        planner->plannerTableView()->viewport()->repaint();
        show << double(timer.nsecsElapsed()) / 1e6;
    }
    report("pick the destination: plan, reload, repaint", show);
    return 0;
}
