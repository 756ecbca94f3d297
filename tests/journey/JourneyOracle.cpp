/*
 * Works out earliest arrivals with a plain shortest-path search and replays a given journey leg by
 * leg, so that journeys can be checked against a simple model. The constructor takes stops and
 * their first and last times from the line records, and ride times, missing first and last times
 * and walks from the network. After that the tables are only read. The search and the replay share
 * the same helpers for the next stop and for boarding, so a change to either helper moves both
 * results together. Times are seconds on the service day, and kNever stands for no time.
 */
#include "JourneyOracle.h"

#include "Classes/Journey/JourneyCosts.h"

#include <QSet>
#include <algorithm>
#include <queue>

using namespace JourneyCosts;

// Times before the start of the service day belong to the night after it and get a day added: if
// the day starts later than 00:30, that time becomes 1800 + 86400 = 88200 and sorts after the
// evening. Empty or malformed text gives kNever.
int JourneyOracle::parseTime(const QString &text) {
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return kNever;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM);
    if (!okH || !okM)
        return kNever;
    const int seconds = h * 3600 + m * 60;
    return seconds < kServiceDayStart ? seconds + 86400 : seconds;
}

// The network must be built from the same lines: rides and walks are matched by line and station
// id, and a walk to a station missing from the lines would later be looked up as station 0.
JourneyOracle::JourneyOracle(const QList<MetroLine> &lines, const JourneyNetwork &network) {
    QSet<int> seen;
    for (const MetroLine &record : lines) {
        Line line;
        line.lineId = record.lineId();
        for (const MetroStation &s : record.stationDataArray().value_or(QList<MetroStation>())) {
            // Index 0 of each pair is the stored direction, index 1 the way back with the turn
            // times.
            line.stops.append(Stop{s.sid(),
                                   s.stationName(),
                                   {parseTime(s.firstTime()), parseTime(s.turnFirstTime())},
                                   {parseTime(s.lastTime()), parseTime(s.turnLastTime())}});
            // A station served by several lines gets one entry, which is what lets the search
            // change lines there.
            if (!seen.contains(s.sid())) {
                seen.insert(s.sid());
                m_stationIds.append(s.sid());
            }
        }
        // With two stops both directions of a ring would lead to the same neighbour, and follow()
        // could not tell them apart.
        line.ring = record.iscircular() && line.stops.size() >= 3;
        const int n = int(line.stops.size());
        // -1 stays wherever the network gives no ride onwards.
        for (int d = 0; d < 2; ++d)
            line.ride[d].assign(size_t(n), -1);
        // Ride seconds as the network has them: consecutive positions of
        // each of the line's routes.
        const int li = network.lineIndex(line.lineId);
        if (li >= 0 && n >= 2) {
            const JourneyNetwork::Line &nl = network.line(li);
            for (int d = 0; d < 2; ++d) {
                // A route lists stops in travel order, and stopOrder leads back to the stored
                // position. Offsets 0, 120, 270 give rides of 120 and 150 seconds. The bound p < n
                // keeps to one round if a route has more positions than the line has stops.
                const JourneyNetwork::Route &r = network.route(nl.route[d]);
                for (int p = 0; p + 1 < r.positions && p < n; ++p)
                    line.ride[d][size_t(network.stopOrder(r.first + p))] =
                        network.stopOffset(r.first + p + 1) - network.stopOffset(r.first + p);
                // A station without its own times: the network's estimate.
                for (int p = 0; p < r.positions && p < n; ++p) {
                    Stop &stop = line.stops[network.stopOrder(r.first + p)];
                    if (stop.first[d] == kNever && network.stopFirst(r.first + p) >= 0)
                        stop.first[d] = network.stopFirst(r.first + p);
                    if (stop.last[d] == kNever && network.stopLast(r.first + p) >= 0)
                        stop.last[d] = network.stopLast(r.first + p);
                }
            }
        }
        // Each line takes a block of 2 * n train nodes, direction 0 first. Lines of 3 and 4 stops
        // start at 0 and 6, with 14 nodes in total.
        line.node = m_trainNodes;
        m_trainNodes += 2 * n;
        m_lines.append(line);
    }
    for (int i = 0; i < m_stationIds.size(); ++i)
        m_stationAt.insert(m_stationIds[i], i);
    m_stopsAt.resize(size_t(m_stationIds.size()));
    for (int l = 0; l < m_lines.size(); ++l)
        for (int i = 0; i < m_lines[l].stops.size(); ++i)
            m_stopsAt[size_t(m_stationAt.value(m_lines[l].stops[i].sid))].append({l, i});
    for (int s = 0; s < network.stationCount(); ++s)
        for (auto f = network.footpathsBegin(s); f != network.footpathsEnd(s); ++f)
            m_walks[network.station(s).sid].append({network.station(f->to).sid, f->seconds});
}

// Returns -1 past the end of an open line; a ring wraps, so from index 0 backwards with 5 stops it
// gives (-1 + 5) % 5 = 4.
int JourneyOracle::next(const Line &line, int index, int direction) const {
    const int n = int(line.stops.size());
    const int to = direction == 0 ? index + 1 : index - 1;
    if (line.ring)
        return (to + n) % n;
    return to >= 0 && to < n ? to : -1;
}

// Whoever is on the platform by the last departure still catches it, so the usual wait is capped
// there. With a wait of 180, platform time 80000 and last departure 80100, boarding is at 80100,
// not 80180; from 80101 on it is kNever.
int JourneyOracle::boardAt(int platform, const Stop &stop, int direction) const {
    const int first = stop.first[direction], last = stop.last[direction];
    if (last != kNever && platform > last)
        return kNever;
    int t = platform + kBoardingWait;
    if (first != kNever)
        t = std::max(t, first);
    if (last != kNever)
        t = std::min(t, last);
    return t;
}

int JourneyOracle::Arrivals::earliest(int sid) const {
    int best = kNever;
    for (const QHash<int, int> &k : byRides) {
        const int t = k.value(sid, kNever);
        if (t != kNever && (best == kNever || t < best))
            best = t;
    }
    return best;
}

// 0 means reached on foot alone, -1 not reached at all.
int JourneyOracle::Arrivals::fewestRides(int sid) const {
    for (int k = 0; k < int(byRides.size()); ++k)
        if (byRides[size_t(k)].value(sid, kNever) != kNever)
            return k;
    return -1;
}

// Dijkstra's search with the number of rides as part of the state, so a later arrival with fewer
// rides is not lost to a faster one with more. An unknown station gives layers without arrivals.
JourneyOracle::Arrivals JourneyOracle::fromStation(int sid, int departure, int maxRides) const {
    // Nodes: "ready to board at station s" (0 .. stations - 1) and "on line
    // l, direction d, at stored position i" (after them); each with the
    // number of rides so far.
    const int stations = int(m_stationIds.size());
    const int nodes = stations + m_trainNodes;
    const int layers = maxRides + 1;
    std::vector<int> best(size_t(nodes) * size_t(layers), kNever);
    using Item = std::pair<int, int>; // time, node * layers + rides
    // std::greater puts the earliest time on top. State and rides share one number: with 4 layers,
    // node 5 after 2 rides is 22, and 22 / 4 and 22 % 4 give them back.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    auto push = [&](int time, int node, int rides) {
        int &b = best[size_t(node) * size_t(layers) + size_t(rides)];
        if (b == kNever || time < b) {
            b = time;
            queue.push({time, node * layers + rides});
        }
    };

    Arrivals result;
    result.byRides.resize(size_t(layers));
    // Arrivals are kept apart from the queue, because the queued times already include the change
    // time, which a journey's end does not need.
    auto reach = [&](int sid, int time, int rides) {
        auto it = result.byRides[size_t(rides)].find(sid);
        if (it == result.byRides[size_t(rides)].end())
            result.byRides[size_t(rides)].insert(sid, time);
        else if (time < *it)
            *it = time;
    };
    auto arrive = [&](int station, int time, int rides) {
        reach(m_stationIds[station], time, rides);
        // Change on the spot or walk to a station of the same name; or
        // leave and walk there, the journey's end.
        push(time + kMinChange, station, rides);
        for (const auto &[to, walk] : m_walks.value(m_stationIds[station])) {
            push(time + kMinChange + walk, m_stationAt.value(to), rides);
            reach(to, time + walk, rides);
        }
    };

    const int origin = m_stationAt.value(sid, -1);
    if (origin < 0)
        return result;
    // The origin is only queued, not recorded as reached, and the first boarding costs no change
    // time.
    push(departure, origin, 0);
    // Or walk first to a station of the same name (or only walk there).
    for (const auto &[to, walk] : m_walks.value(sid)) {
        push(departure + walk, m_stationAt.value(to), 0);
        reach(to, departure + walk, 0);
    }
    while (!queue.empty()) {
        const auto [time, id] = queue.top();
        queue.pop();
        const int node = id / layers, rides = id % layers;
        // An improved state is queued again while its old entry stays in the queue; that outdated
        // entry is dropped here.
        if (best[size_t(id)] != time)
            continue;
        if (node < stations) {
            if (rides == maxRides)
                continue;
            for (const auto &[l, i] : m_stopsAt[size_t(node)]) {
                const Line &line = m_lines[l];
                for (int d = 0; d < 2; ++d) {
                    if (next(line, i, d) < 0)
                        continue;
                    const int t = boardAt(time, line.stops[i], d);
                    // The ride is counted on boarding, so staying on the train through further
                    // stops adds none.
                    if (t != kNever)
                        push(t, stations + line.node + d * int(line.stops.size()) + i, rides + 1);
                }
            }
            continue;
        }
        // On a train: find which.
        const int train = node - stations;
        // Finds the last line whose block starts at or before this node. With starts 0 and 6, node
        // 7 is on the second line, at position 1 in direction 0.
        int l = 0;
        while (l + 1 < m_lines.size() && m_lines[l + 1].node <= train)
            ++l;
        const Line &line = m_lines[l];
        const int n = int(line.stops.size());
        const int d = (train - line.node) / n, i = (train - line.node) % n;
        const int to = next(line, i, d);
        const int last = line.stops[i].last[d];
        // The train runs on only while not later than the last departure,
        // and leaves no earlier than the first.
        const int first = line.stops[i].first[d];
        if (to >= 0 && (last == kNever || time <= last + kLastTrainSlack)) {
            // Where first is missing, this maximum relies on kNever being smaller than any time.
            const int t = std::max(time, first) + line.ride[d][size_t(i)];
            arrive(m_stationAt.value(line.stops[to].sid), t, rides);
            // Staying aboard goes on from the arrival itself, without the change time that
            // arrive() adds.
            push(t, stations + line.node + d * n + to, rides);
        }
    }
    // Up to k rides, not exactly k.
    for (size_t k = 1; k < result.byRides.size(); ++k)
        for (auto it = result.byRides[k - 1].cbegin(); it != result.byRides[k - 1].cend(); ++it) {
            // Layers are merged in rising order, so an arrival with 0 rides is carried through to
            // the last one.
            auto mine = result.byRides[k].find(it.key());
            if (mine == result.byRides[k].end())
                result.byRides[k].insert(it.key(), it.value());
            else if (it.value() < *mine)
                *mine = it.value();
        }
    return result;
}

// Returns the arrival, or kNever. A text in problem means the journey does not fit the lines or
// walks; kNever with problem empty means that a last train was missed.
int JourneyOracle::follow(const Journey &journey, int departure, QString *problem) const {
    problem->clear();
    auto walkSeconds = [&](int from, int to) {
        for (const auto &[sid, seconds] : m_walks.value(from))
            if (sid == to)
                return seconds;
        return -1;
    };
    // As in the search, a walk at the end adds only its own seconds, and it must start where the
    // last leg ended.
    auto endWalk = [&](int arrival) {
        if (journey.endWalk.isEmpty())
            return arrival;
        const JourneyLeg *last = journey.legs.isEmpty() ? nullptr : &journey.legs.last();
        if ((last && last->toId != journey.endWalk.fromId) ||
            walkSeconds(journey.endWalk.fromId, journey.endWalk.toId) != journey.endWalk.seconds) {
            *problem = QStringLiteral("no such walk at the end");
            return kNever;
        }
        return arrival + journey.endWalk.seconds;
    };
    if (journey.legs.isEmpty())
        return endWalk(departure);
    int platform = departure;
    if (!journey.startWalk.isEmpty()) {
        if (journey.startWalk.toId != journey.legs.first().fromId ||
            walkSeconds(journey.startWalk.fromId, journey.startWalk.toId) !=
                journey.startWalk.seconds) {
            *problem = QStringLiteral("no such walk at the start");
            return kNever;
        }
        platform += journey.startWalk.seconds;
    }
    int arrival = kNever;
    for (int li = 0; li < journey.legs.size(); ++li) {
        const JourneyLeg &leg = journey.legs[li];
        const Line *line = nullptr;
        for (const Line &l : m_lines)
            if (l.lineId == leg.lineId)
                line = &l;
        if (!line) {
            *problem = QStringLiteral("no line %1").arg(leg.lineId);
            return kNever;
        }
        auto indexOf = [&](int sid) {
            for (int i = 0; i < line->stops.size(); ++i)
                if (line->stops[i].sid == sid)
                    return i;
            return -1;
        };
        // The list holds both ends, so 3 stops mean 4 stations. Together with the check for at
        // least one stop, this makes reading the second station valid.
        if (leg.stationIds.size() != leg.stops + 1 || leg.stationIds.first() != leg.fromId ||
            leg.stationIds.last() != leg.toId) {
            *problem = QStringLiteral("leg %1: stations do not match its ends and stops").arg(li);
            return kNever;
        }
        int i = indexOf(leg.fromId);
        if (i < 0 || leg.stops < 1) {
            *problem = QStringLiteral("leg %1 does not board on its line").arg(li);
            return kNever;
        }
        const int second = indexOf(leg.stationIds[1]);
        // The second station decides the direction; if it is not the next stop forwards, it has to
        // be the next one backwards.
        const int d = next(*line, i, 0) == second ? 0 : 1;
        if (next(*line, i, d) != second) {
            *problem = QStringLiteral("leg %1 is not a stretch of its line").arg(li);
            return kNever;
        }
        // Changing: the same station, or a walk to one of the same name.
        if (li > 0) {
            const JourneyLeg &prev = journey.legs[li - 1];
            int walk = -1;
            if (prev.toId == leg.fromId)
                walk = 0;
            for (const auto &[to, seconds] : m_walks.value(prev.toId))
                if (to == leg.fromId)
                    walk = seconds;
            if (walk < 0) {
                *problem = QStringLiteral("leg %1 starts where the previous did not end").arg(li);
                return kNever;
            }
            // The same sum as the search uses for a change: arrival, change time, then the walk,
            // which is 0 at the same station.
            platform = arrival + kMinChange + walk;
        }
        int t = boardAt(platform, line->stops[i], d);
        if (t == kNever)
            return kNever;
        for (int k = 1; k <= leg.stops; ++k) {
            // boardAt has already applied the limit at the boarding stop, so the check with slack
            // starts from the second stop.
            const int last = line->stops[i].last[d];
            if (k > 1 && last != kNever && t > last + kLastTrainSlack)
                return kNever;
            t = std::max(t, line->stops[i].first[d]) + line->ride[d][size_t(i)];
            i = next(*line, i, d);
            if (i < 0 || line->stops[i].sid != leg.stationIds[k]) {
                *problem = QStringLiteral("leg %1 leaves its line's order").arg(li);
                return kNever;
            }
        }
        // The direction named as the terminus, or on a ring the next station.
        const int first = indexOf(leg.fromId);
        const int named =
            line->ring ? next(*line, first, d) : (d == 0 ? int(line->stops.size()) - 1 : 0);
        // On an open line the name must be that of the last stored stop for direction 0 and of the
        // first for direction 1.
        if (line->stops[named].name != leg.towards) {
            *problem = QStringLiteral("leg %1 heads towards %2, not %3")
                           .arg(li)
                           .arg(line->stops[named].name, leg.towards);
            return kNever;
        }
        arrival = t;
    }
    return endWalk(arrival);
}
