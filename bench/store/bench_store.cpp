// Timings of the metro database on the shipped Beijing data: the screens'
// queries, and writing a whole city with separate commits against one
// transaction. Prints the median of many runs of each.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "support/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(int runs, const std::function<void()> &body,
                const std::function<void()> &before = {}) {
    QList<qint64> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer timer;
        timer.start();
        body();
        times.append(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times.at(times.size() / 2)) / 1e6;
}

void report(const char *what, int runs, double ms) {
    std::printf("%-62s %5d runs  median %9.3f ms\n", what, runs, ms);
    std::fflush(stdout);
}

// A whole city as the data service hands it over.
struct CityData {
    MetroCity city;
    QList<MetroLine> lines;
    QList<MetroStation> stations;
    QList<MetroLineStationRelation> relations;
};

CityData readCity(MetroDBHelper &db, int cityId) {
    CityData data;
    data.city = db.queryCityData(cityId).value_or(MetroCity());
    QSet<int> seen;
    int seq = 0;
    for (const MetroLine &read : db.queryLineWithCity(cityId).value_or(QList<MetroLine>())) {
        MetroLine line = read;
        const QColor c = read.lineColor();
        line.setLineColorString(
            QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()));
        line.setSeq(++seq);
        line.setLineVersion(1);
        data.lines.append(line);
        int pos = 0;
        for (const MetroStation &s :
             db.queryStationWithLine(line.lineId()).value_or(QList<MetroStation>())) {
            MetroLineStationRelation r;
            r.setLineId(line.lineId());
            r.setStationId(s.sid());
            r.setSeq(++pos);
            r.setFirstTime(s.firstTime());
            r.setLastTime(s.lastTime());
            r.setTurnFirstTime(s.turnFirstTime());
            r.setTurnLastTime(s.turnLastTime());
            data.relations.append(r);
            if (!seen.contains(s.sid())) {
                seen.insert(s.sid());
                data.stations.append(s);
            }
        }
    }
    return data;
}

bool writeCity(MetroDBHelper &db, const CityData &data) {
    bool ok = db.addCityData(data.city);
    ok = db.addLineData(data.lines) && ok;
    ok = db.addStationData(data.stations) && ok;
    return db.addLineStationRelationData(data.relations) && ok;
}

void clearTables(MetroDBHelper &db) {
    db.beginTransaction();
    for (const char *table : {"metro_line_station", "metro_station", "metro_line", "metro_city"})
        db.execute(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    db.commitTransaction();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(
        QStringLiteral("quorvane.db.info=false\nquorvane.file.info=false"));

    AppState state;
    if (!BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false)) {
        std::fprintf(stderr, "no shipped metro_db beside %s (build the data first)\n",
                     qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db || !db->queryCityData(1)) {
        std::fprintf(stderr, "the shipped metro_db has no city 1\n");
        return 1;
    }

    const QList<MetroLine> lines = db->queryLineWithCity(1).value_or(QList<MetroLine>());
    int longest = 0;
    qsizetype longestCount = -1;
    for (const MetroLine &line : lines) {
        const qsizetype n = db->queryStationWithLine(line.lineId())->size();
        if (n > longestCount) {
            longestCount = n;
            longest = line.lineId();
        }
    }
    const auto xidan = db->queryStationWithLikeName(QStringLiteral("西单"), 1);
    if (!xidan || xidan->isEmpty()) {
        std::fprintf(stderr, "no 西单 in the shipped data\n");
        return 1;
    }
    const float lat = xidan->first().lat();
    const float lng = xidan->first().lng();
    std::printf("Beijing: %lld lines, longest line %d with %lld stations; 西 matches %lld, "
                "2500 m around 西单 %lld\n",
                (long long)lines.size(), longest, (long long)longestCount,
                (long long)db->queryStationWithLikeName(QStringLiteral("西"), 1)->size(),
                (long long)db->queryLocalStationWithLat(lat, lng, 2500.f, 1)->size());

    const int runs = 301;
    report("queryStationWithLine (longest line)", runs,
           medianMs(runs, [&] { db->queryStationWithLine(longest); }));
    report("queryStationWithLikeName (\"西\")", runs,
           medianMs(runs, [&] { db->queryStationWithLikeName(QStringLiteral("西"), 1); }));
    report("queryLocalStationWithLat (2500 m around 西单)", runs,
           medianMs(runs, [&] { db->queryLocalStationWithLat(lat, lng, 2500.f, 1); }));
    report("queryLineWithCity", runs, medianMs(runs, [&] { db->queryLineWithCity(1); }));

    // Writing the whole city into an emptied copy of the database.
    const CityData beijing = readCity(*db, 1);
    std::printf("writing Beijing: 1 city, %lld lines, %lld stations, %lld relations\n",
                (long long)beijing.lines.size(), (long long)beijing.stations.size(),
                (long long)beijing.relations.size());
    const QString scratchPath = state.filePath(QStringLiteral("scratch_db"));
    QFile::copy(BSFileManager::pathForStore(QStringLiteral("metro_db")), scratchPath);
    MetroDBHelper scratch(scratchPath);
    scratch.openConnection(QvSettings::applicationSecret());

    const int writeRuns = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    bool ok = true;
    const double separate = medianMs(
        writeRuns, [&] { ok = writeCity(scratch, beijing) && ok; }, [&] { clearTables(scratch); });
    report("whole city, separate commits", writeRuns, separate);
    const double together = medianMs(
        runs / 10,
        [&] {
            scratch.beginTransaction();
            ok = writeCity(scratch, beijing) && ok;
            ok = scratch.commitTransaction() && ok;
        },
        [&] { clearTables(scratch); });
    report("whole city, one transaction", runs / 10, together);
    std::printf("transaction speed-up: %.0fx%s\n", separate / together,
                ok ? "" : " (writes failed!)");
    return ok ? 0 : 1;
}
