// Timings of the station search on the generated data of every served city
// (share/quorvane/metro_db_all):
//  - ICU: making the transliterator, and reading one character;
//  - Shanghai's index: reading its stations (the three-statement read the
//    index uses, against the name query's one statement per station), and
//    building the index from them (first build in the process, then again);
//  - one Latin query on the index, against the name query for a Chinese
//    text in the same run;
//  - one keystroke in the search screen with the table reload and repaint,
//    Chinese texts (the name query, as before) and Latin texts interleaved.
// Prints medians and spreads; nothing is asserted.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationPinyin.h"
#include "Classes/Search/StationSearch.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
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
#include <functional>

namespace {

// Both ids must exist in the all-cities database: the code below takes their query results with
// value(), which throws on an empty optional.
constexpr int kBeijing = 1;
constexpr int kShanghai = 3;

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 200 samples give index 100. The list must not be empty.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Needs at least one sample, since the minimum and maximum are dereferenced. A single sample
// prints the same figure three times.
void report(const QString &what, const QList<double> &ms) {
    std::printf("%-58s %4lld runs  median %8.3f ms  (min %.3f, max %.3f)\n", qPrintable(what),
                static_cast<long long>(ms.size()), median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
}

// The clock counts nanoseconds, so 1500000 ns comes back as 1.5. The call through std::function is
// part of the time.
double timeMs(const std::function<void()> &fn) {
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The order of the steps matters: the one-time costs come first, because each later step would
// otherwise already have paid them.
void benchPinyinAndIndex(MetroDBHelper *db) {
    std::printf("-- pinyin and Shanghai's index\n");
    // Has to be the first pinyin call of the process, so that the making of the transliterator
    // falls into this one sample.
    report("ICU transliterator made (once per process)",
           {timeMs([] { StationPinyin::pinyin(QStringLiteral("京")); })});
    QList<double> oneChar;
    // Takes 200 code points from U+4E00 upwards, one call each; a second pass over them would no
    // longer measure a first reading.
    for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c)
        oneChar << timeMs([c] { StationPinyin::pinyin(QString(QChar(c))); });
    report("ICU reading of a character not read before", oneChar);

    QList<MetroStation> stations;
    QList<double> readIndexWay, readNameQueryWay, build;
    // The stations are read inside the outer lambda but before the timer starts, so only the
    // building of the index counts. The list also gives the next report its station count.
    const double firstBuild = [&] {
        stations = db->queryStationWithCity(kShanghai).value();
        return timeMs([&] { StationSearchIndex index(stations); });
    }();
    report(QStringLiteral("index built, first time (%1 stations, characters new)")
               .arg(stations.size()),
           {firstBuild});
    // The three measurements take turns within each round, so a slow spell of the machine falls on
    // all of them. An odd 21 gives a true middle value.
    for (int i = 0; i < 21; ++i) {
        readNameQueryWay << timeMs([&] { db->queryStationWithLikeName(QString(), kShanghai); });
        // Refills the list that the next line builds from, so reading and building are timed
        // apart.
        readIndexWay << timeMs([&] { stations = db->queryStationWithCity(kShanghai).value(); });
        build << timeMs([&] { StationSearchIndex index(stations); });
    }
    report("stations read, 3 statements (queryStationWithCity)", readIndexWay);
    report("  reference: name query of \"\" (1 statement per station)", readNameQueryWay);
    report("index built from the stations (characters read before)", build);
    QList<double> whole;
    for (int i = 0; i < 21; ++i)
        whole << timeMs([&] {
            // A new object in each run, so none starts with what an earlier one held. Its
            // construction and destruction are timed as well.
            StationSearch search(db);
            search.openCity(kShanghai);
            search.index();
        });
    report("openCity + index (what a screen pays on opening)", whole);
}

void benchQuery(MetroDBHelper *db) {
    std::printf("-- one query on Shanghai's index\n");
    // Built once, outside the timing: the loops below measure searching alone.
    const StationSearchIndex index(db->queryStationWithCity(kShanghai).value());
    const QStringList texts{QStringLiteral("x"),        QStringLiteral("xd"),
                            QStringLiteral("xujiahui"), QStringLiteral("renmin guangchang"),
                            QStringLiteral("airport"),  QStringLiteral("People's Square"),
                            QStringLiteral("hq2"),      QStringLiteral("zzzz")};
    QList<double> all;
    for (const QString &t : texts) {
        QList<double> ms;
        qsizetype rows = 0;
        // The lambda stores the row count of every run in rows; the last one goes into the label.
        for (int i = 0; i < 101; ++i)
            ms << timeMs([&] { rows = index.search(t).size(); });
        // Appends the samples themselves, so the final line is a median over 8 × 101 = 808 single
        // queries, not a median of medians.
        all << ms;
        report(QStringLiteral("\"%1\" (%2 rows)").arg(t).arg(rows), ms);
    }
    report("every Latin text above", all);
    for (const QString &t : {QStringLiteral("西"), QStringLiteral("人民")}) {
        QList<double> ms;
        qsizetype rows = 0;
        for (int i = 0; i < 21; ++i)
            ms << timeMs([&] {
                // A failed query counts as an empty list and so shows as 0 rows.
                rows = db->queryStationWithLikeName(t, kShanghai)
                           .value_or(QList<MetroStation>())
                           .size();
            });
        report(QStringLiteral("  reference: name query \"%1\" (%2 rows)").arg(t).arg(rows), ms);
    }
}

// Measures through the real widgets: setting the search bar's text stands for typing, and
// repaint() paints at once where update() would only queue it, so the painting is inside the time.
void benchKeystroke(int cityId, const char *cityName) {
    std::printf("-- one keystroke in the search screen, %s (query, reload, repaint)\n", cityName);
    auto *search = new MetroStationSearchViewController;
    search->setMetroCity(MetroDBHelper::instance()->queryCityData(cityId).value());
    auto *nav = new platform::NavigationController(search);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    // Handles the events of the first showing now, so they do not end up in the first keystroke's
    // time.
    QCoreApplication::processEvents();
    // The first Latin keystroke builds the index.
    report("first Latin keystroke (builds the index)", {timeMs([&] {
               search->stationSearchBar()->setText(QStringLiteral("x"));
               search->stationTableView()->viewport()->repaint();
           })});

    // Chinese texts as the screens bench types them, Latin texts between.
    const QStringList texts{QStringLiteral("西"),   QStringLiteral("x"),
                            QStringLiteral("西单"), QStringLiteral("xd"),
                            QStringLiteral("门"),   QStringLiteral("xidan"),
                            QStringLiteral("北京"), QStringLiteral("airport")};
    QHash<QString, QList<double>> ms;
    // Goes through the eight texts in turn, 25 samples for each. Neighbouring texts differ, so
    // every setText really changes the text.
    for (int i = 0; i < 8 * 25; ++i) {
        const QString &t = texts.at(i % texts.size());
        ms[t] << timeMs([&] {
            search->stationSearchBar()->setText(t);
            search->stationTableView()->viewport()->repaint();
        });
    }
    QList<double> chinese, latin;
    // Sets each text once more, untimed, only to read how many rows it finds.
    for (const QString &t : texts) {
        search->stationSearchBar()->setText(t);
        report(QStringLiteral("\"%1\" (%2 rows)").arg(t).arg(search->stationArray()->size()),
               ms[t]);
        (StationSearchIndex::isLatinText(t) ? latin : chinese) << ms[t];
    }
    report("Chinese texts (the name query)", chinese);
    report("Latin texts (the index)", latin);
    // The window is a local and still exists here; it goes at the end of the scope, after the
    // controller whose view it shows.
    delete nav;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));
    // Lives until main returns, so the state it sets up lasts through all the benchmarks.
    AppState state(AppState::AllCitiesDatabase);
    if (!state.isValid()) {
        std::printf("no %s: build the qv_datagen target\n",
                    qPrintable(AppState::allCitiesDatabase()));
        return 1;
    }
    platform::Application::setUp();
    // Switched off before any view is made, so no transition runs during a timed keystroke.
    platform::setAnimationsEnabled(false);
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db)
        return 1;
    // Must stay first: the other two build indexes too, and would use up the first-time costs that
    // this one measures.
    benchPinyinAndIndex(db);
    benchQuery(db);
    benchKeystroke(kBeijing, "Beijing");
    benchKeystroke(kShanghai, "Shanghai");
    return 0;
}
