// The journey planner on the generated database with every served city:
//
// - building a city's network from the database (query and build), median of
//   many runs, and the network's memory (its containers' capacities);
// - where the ride times came from, per city;
// - one query on every station pair of Shanghai (and Beijing) at 08:00,
//   interleaved per origin with a plain one-to-all Dijkstra on the same
//   station-line graph (static costs: board wait, ride, change), the
//   reference: medians, p99 and the ratio;
// - every pair of Beijing and Shanghai at 08:00 and 22:30 against the
//   independent search of the tests: differences in best arrival or fewest
//   changes are counted and the first few printed.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_journey [metro_db_all]

#include "../../tests/journey/JourneyOracle.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyPlanner.h"
#include "Classes/Journey/JourneyTime.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <queue>

namespace {

using namespace JourneyCosts;

// Takes a copy and sorts it. The index is q times the size, rounded down and limited to the last
// element: with 30 values, 0.5 gives index 15, 0.99 gives 29, and 1.0 would give 30 and is held at
// 29, the maximum. An empty list gives 0.
double percentile(std::vector<qint64> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]);
}

// The reference: one-to-all Dijkstra with a binary heap on stations and
// (route, position) platforms, every edge a constant: board (wait), ride,
// alight (change). What a plain shortest-path search on the same graph costs.
class PlainDijkstra {
public:
    // Nodes are numbered stations first, then platforms: with S stations, position p of a route is
    // node S + route.first + p. The arrays are sized once here and reused by each run.
    explicit PlainDijkstra(const JourneyNetwork &net) : m_net(net) {
        m_stations = net.stationCount();
        int positions = 0;
        // Each route occupies the range from `first` on, so the largest end is the number of
        // platforms. Routes starting at 0 with 5 positions and at 5 with 3 give 8.
        for (int r = 0; r < net.routeCount(); ++r)
            positions = std::max(positions, net.route(r).first + net.route(r).positions);
        m_dist.assign(size_t(m_stations + positions), INT_MAX);
        m_last.assign(size_t(positions), 0);
        // Marks where each route ends. Without the mark, a ride from the last position would run
        // on into the first position of the next route. Each route must have at least one
        // position.
        for (int r = 0; r < net.routeCount(); ++r)
            m_last[size_t(net.route(r).first + net.route(r).positions - 1)] = 1;
    }
    // Computes the cost from `origin`, a station index and not a sid, to every reachable node, and
    // returns how many nodes were settled. Distances from the previous run are cleared first.
    int run(int origin) {
        std::fill(m_dist.begin(), m_dist.end(), INT_MAX);
        using Item = std::pair<int, int>;
        // std::greater turns the queue into a min-heap, with the distance first in the pair so
        // that it decides the order.
        std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
        // A shorter way pushes a second entry instead of changing the one already queued, as the
        // standard heap can't lower a key.
        auto relax = [&](int node, int d) {
            if (d < m_dist[size_t(node)]) {
                m_dist[size_t(node)] = d;
                heap.push({d, node});
            }
        };
        relax(origin, 0);
        int settled = 0;
        while (!heap.empty()) {
            const auto [d, node] = heap.top();
            heap.pop();
            // Such outdated entries are dropped here: a node queued at 300 and then at 240 is
            // settled at 240, and the later 300 no longer equals its distance.
            if (d != m_dist[size_t(node)])
                continue;
            ++settled;
            // From a station one can board any route stopping there, for the fixed wait, or walk
            // to another station, for the change time plus the walk.
            if (node < m_stations) {
                for (auto b = m_net.boardingsBegin(node); b != m_net.boardingsEnd(node); ++b)
                    relax(m_stations + m_net.route(b->route).first + b->position,
                          d + kBoardingWait);
                for (auto f = m_net.footpathsBegin(node); f != m_net.footpathsEnd(node); ++f)
                    relax(f->to, d + kMinChange + f->seconds);
                continue;
            }
            const int at = node - m_stations;
            // Alighting costs the change time even at the destination, which keeps every edge
            // constant.
            relax(m_net.stopStation(at), d + kMinChange);
            // The next position of the same route, if any.
            if (!m_last[size_t(at)])
                relax(node + 1, d + m_net.stopOffset(at + 1) - m_net.stopOffset(at));
        }
        return settled;
    }

private:
    // Only a reference is kept, so the network must outlive this object.
    const JourneyNetwork &m_net;
    int m_stations = 0;
    std::vector<int> m_dist;
    std::vector<char> m_last; // the route's last position
};

// `lines` and `network` are empty until buildFigures fills them. The other two steps dereference
// the network, so they must come after it.
struct City {
    int id;
    const char *name;
    QList<MetroLine> lines;
    std::shared_ptr<const JourneyNetwork> network;
};

// Measures the query and the build, and leaves the last round's lines and a network made from them
// in `city`.
void buildFigures(MetroDBHelper &db, City &city) {
    std::vector<qint64> query, build, both;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        const QList<MetroLine> lines =
            db.queryLineDataWithCity(city.id).value_or(QList<MetroLine>());
        // The query time is read here and the sum of both steps after the build, so the build is
        // their difference. Copying the lines and destroying the network happen after the
        // readings.
        const qint64 q = t.nsecsElapsed();
        const JourneyNetwork net(lines);
        const qint64 all = t.nsecsElapsed();
        query.push_back(q);
        build.push_back(all - q);
        // The three medians are taken separately, so the query and build figures needn't add up
        // exactly to the total.
        both.push_back(all);
        city.lines = lines;
    }
    city.network = std::make_shared<JourneyNetwork>(city.lines);
    const JourneyNetwork &net = *city.network;
    const JourneyNetwork::RideSources &s = net.rideSources();
    // At least 1, so that a city without segments prints zero shares instead of dividing by zero.
    const double total = std::max(1, s.total());
    std::printf("%-4s %3d lines %4d stations: build from db median %6.2f ms (query %5.2f, "
                "network %5.2f); network memory %7.1f KB\n",
                city.name, net.lineCount(), net.stationCount(), percentile(both, 0.5) / 1e6,
                percentile(query, 0.5) / 1e6, percentile(build, 0.5) / 1e6,
                double(net.memoryBytes()) / 1024.0);
    std::printf("     ride times of %d directed segments: timetable %.1f%%, opposite direction's "
                "timetable %.1f%%, distance %.1f%%, default %.1f%%\n",
                s.total(), 100.0 * s.timetable / total, 100.0 * s.reverse / total,
                100.0 * s.distance / total, 100.0 * s.fallback / total);
    std::fflush(stdout);
}

// For n stations this makes n Dijkstra runs and n * (n - 1) queries: 400 stations give 400 and
// 159,600.
void speed(City &city, int departure) {
    const JourneyNetwork &net = *city.network;
    JourneyPlanner planner(city.network);
    PlainDijkstra dijkstra(net);
    std::vector<qint64> plans, plain;
    int journeys = 0;
    QElapsedTimer whole;
    whole.start();
    for (int o = 0; o < net.stationCount(); ++o) {
        QElapsedTimer t;
        t.start();
        // Run right before the queries of the same origin, so both are measured under much the
        // same load.
        dijkstra.run(o);
        plain.push_back(t.nsecsElapsed());
        // The planner takes station ids, while the network and Dijkstra count stations by index.
        const int from = net.station(o).sid;
        for (int d = 0; d < net.stationCount(); ++d) {
            if (d == o)
                continue;
            t.restart();
            const JourneyPlan p = planner.plan(from, net.station(d).sid, departure);
            plans.push_back(t.nsecsElapsed());
            journeys += int(p.journeys.size());
        }
    }
    // The ratio sets one query for a single pair against one Dijkstra run to all stations.
    // Dividing nanoseconds by 1e3 gives microseconds.
    const double median = percentile(plans, 0.5) / 1e3, base = percentile(plain, 0.5) / 1e3;
    std::printf("%-4s at %s: %zu pairs in %.2f s (%d journeys): query median %.1f us, p99 %.1f us, "
                "max %.1f us | plain one-to-all Dijkstra median %.1f us, p99 %.1f us | ratio "
                "%.2f\n",
                city.name, qPrintable(JourneyTime::format(departure)), plans.size(),
                double(whole.nsecsElapsed()) / 1e9, journeys, median, percentile(plans, 0.99) / 1e3,
                percentile(plans, 1.0) / 1e3, base, percentile(plain, 0.99) / 1e3, median / base);
    std::fflush(stdout);
}

// Uses the lines for the independent search and the network for the planner, so both must come
// from the same buildFigures call.
void oracle(City &city, int departure) {
    const JourneyNetwork &net = *city.network;
    JourneyPlanner planner(city.network);
    const JourneyOracle oracle(city.lines, net);
    int pairs = 0, differences = 0, nextMorning = 0;
    for (int o = 0; o < net.stationCount(); ++o) {
        const int from = net.station(o).sid;
        // One search gives the arrivals at every destination, so it is done once per origin and
        // not per pair.
        const JourneyOracle::Arrivals tonight = oracle.fromStation(from, departure, kMaxRides);
        // Searched only when the first destination of this origin needs it, then kept for the
        // rest.
        std::optional<JourneyOracle::Arrivals> morning;
        for (int d = 0; d < net.stationCount(); ++d) {
            if (d == o)
                continue;
            ++pairs;
            const int to = net.station(d).sid;
            const JourneyPlan p = planner.plan(from, to, departure);
            const JourneyOracle::Arrivals *expected = &tonight;
            // The planner answers with next morning's journeys here, so they are compared with a
            // search from the start of the service day and not from the asked departure.
            if (p.status == JourneyPlan::Status::NextMorning) {
                ++nextMorning;
                if (!morning)
                    morning = oracle.fromStation(from, kServiceDayStart, kMaxRides);
                expected = &*morning;
            }
            // The earliest arrival and the fewest rides may come from different journeys of the
            // plan. Without journeys they stay at kNever and -1, and these are what is compared.
            int best = JourneyOracle::kNever, fewest = -1;
            for (const Journey &j : p.journeys) {
                if (best == JourneyOracle::kNever || j.arrive < best)
                    best = j.arrive;
                if (fewest < 0 || int(j.legs.size()) < fewest)
                    fewest = int(j.legs.size());
            }
            // Arrivals to the minute, as a rider reads them: of journeys that
            // arrive the same minute the planner offers the one with fewer
            // changes.
            if (JourneyTime::minutes(best) != JourneyTime::minutes(expected->earliest(to)) ||
                fewest != expected->fewestRides(to)) {
                // Each call prints its first five differences but counts them all.
                if (++differences <= 5)
                    std::printf("  difference %s -> %s: arrival %d vs %d, rides %d vs %d\n",
                                qPrintable(net.station(o).name), qPrintable(net.station(d).name),
                                best, expected->earliest(to), fewest, expected->fewestRides(to));
            }
        }
    }
    std::printf("%-4s at %s: %d pairs against the oracle, %d after the last train, %d "
                "differences\n",
                city.name, qPrintable(JourneyTime::format(departure)), pairs, nextMorning,
                differences);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db=false"));
    QString source = argc > 1 ? QString::fromLocal8Bit(argv[1])
                              : QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../share/quorvane/metro_db_all"));
    if (!QFile::exists(source)) {
        std::fprintf(stderr, "no %s (build the data first)\n", qPrintable(source));
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("metro_db_all"));
    // Works on a copy, so the generated database isn't opened itself. The copy takes over the
    // source's permissions, which may be read-only, so write access is set explicitly.
    QFile::copy(source, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Declared after the temporary folder and so destroyed before the folder is deleted.
    MetroDBHelper db(path);
    if (!db.openConnection(QvSettings::applicationSecret()))
        return 1;

    City cities[] = {
        {1, "北京", {}, {}}, {3, "上海", {}, {}}, {2, "广州", {}, {}}, {4, "深圳", {}, {}}};
    // All four cities get their build figures, but only the first two are queried below.
    for (City &c : cities)
        buildFigures(db, c);
    for (City *c : {&cities[1], &cities[0]})
        speed(*c, JourneyTime::parse(QStringLiteral("08:00")));
    for (City *c : {&cities[0], &cities[1]})
        for (const char *at : {"08:00", "22:30"})
            oracle(*c, JourneyTime::parse(QString::fromLatin1(at)));
    // Differences are only printed. The exit code is 1 just when the database is missing or can't
    // be opened.
    return 0;
}
