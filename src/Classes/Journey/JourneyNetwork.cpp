/*
 * Builds from a city's lines the index-based network that journeys are searched in. The
 * constructor first collects stations and lines with their parsed times, then gives every segment
 * a ride time in both directions, and then has addRoutes lay each line out as two routes in
 * parallel stop arrays. The lists of boardings and footpaths by station come last, since the
 * boardings are read off the finished routes. Stations, lines and routes refer to each other by
 * vector index, not by sid or lineId.
 */
#include "Classes/Journey/JourneyNetwork.h"

#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyTime.h"

#include <algorithm>
#include <cmath>

using namespace JourneyCosts;

namespace {

// Where a segment's ride time comes from. Only Timetable and Reverse count as timed when the
// routes are built; the rest are estimates.
enum Source { Timetable, Reverse, Distance, Interpolated, Fallback };

struct Segment {
    int seconds = 0;
    Source source = Fallback;
};

// Consecutive first-train times as a ride time, or -1 when they are not a
// plausible ride (a missing time, a train starting midway, a later train).
int timedRide(int fromFirst, int toFirst, double metres) {
    if (fromFirst < 0 || toFirst < 0)
        return -1;
    const int seconds = toFirst - fromFirst;
    if (seconds < kMinTimedSegment || seconds > kMaxTimedSegment)
        return -1;
    // metres is 0 when an end has no position, and then the range of seconds alone decides. 1500 m
    // in 120 s is 12.5 m/s and passes; 200 m in 120 s is 1.7 m/s, below the minimum of 2.2, and
    // gives -1.
    if (metres > 0) {
        const double speed = metres / seconds;
        if (speed < kMinTimedSpeed || speed > kMaxTimedSpeed)
            return -1;
    }
    return seconds;
}

} // namespace

// Great-circle distance in metres by the haversine formula. 0 also stands for a missing position,
// so callers test for metres > 0 before they use it.
double JourneyNetwork::distance(const Station &a, const Station &b) {
    if (!a.hasPosition() || !b.hasPosition())
        return 0;
    constexpr double kEarthRadius = 6371000.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double p1 = a.lat * kRad, p2 = b.lat * kRad;
    const double dp = p2 - p1, dl = (b.lng - a.lng) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can push the root just above 1, where asin would give NaN.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

JourneyNetwork::JourneyNetwork(const QList<MetroLine> &lines) {
    // Working data of one line, needed only while the network is built. Index 0 is the stored
    // direction and 1 the opposite one. first and last go by stored station position in both
    // directions, whereas segments go by order of travel.
    struct Pending {
        int line;
        std::vector<int> first[2];
        std::vector<int> last[2];
        std::vector<Segment> segments[2];
    };
    std::vector<Pending> pending;
    pending.reserve(size_t(lines.size()));
    m_lines.reserve(size_t(lines.size()));

    // Stations and lines; times parsed per stored position.
    for (const MetroLine &record : lines) {
        // The first record of a line id wins; later ones are dropped whole.
        if (m_lineIndex.contains(record.lineId()))
            continue;
        Line line;
        line.lineId = record.lineId();
        line.name = record.lineName();
        line.shortName = record.shortLineName();
        line.color = record.lineColor();
        Pending p;
        // The index the line will have once it is pushed at the end of this pass. It can differ
        // from the record's place in the input, because repeated lines are skipped.
        p.line = int(m_lines.size());
        const QList<MetroStation> stops = record.stationDataArray().value_or(QList<MetroStation>());
        for (const MetroStation &s : stops) {
            // A station shared by several lines is stored once, with the name and position given
            // by the first line that lists it.
            int index = m_stationIndex.value(s.sid(), -1);
            if (index < 0) {
                index = int(m_stations.size());
                Station station;
                station.sid = s.sid();
                station.name = s.stationName();
                // A station with only one coordinate has no usable position.
                const bool positioned = s.lat() != 0 && s.lng() != 0 && std::isfinite(s.lat()) &&
                                        std::isfinite(s.lng());
                station.lat = positioned ? s.lat() : 0;
                station.lng = positioned ? s.lng() : 0;
                m_stations.push_back(station);
                m_stationIndex.insert(s.sid(), index);
                m_byName[station.name].append(index);
            }
            // A line stops at a station once; a repeated row is ignored.
            if (std::find(line.stations.begin(), line.stations.end(), index) != line.stations.end())
                continue;
            // The station and its four times are pushed together, so one stored position indexes
            // them all. The check for repeated rows has to come before both.
            line.stations.push_back(index);
            const int times[4] = {
                JourneyTime::parse(s.firstTime()), JourneyTime::parse(s.lastTime()),
                JourneyTime::parse(s.turnFirstTime()), JourneyTime::parse(s.turnLastTime())};
            p.first[0].push_back(times[0]);
            p.last[0].push_back(times[1]);
            p.first[1].push_back(times[2]);
            p.last[1].push_back(times[3]);
            // One usable time at any station is enough to mark the whole network as having times.
            for (int t : times)
                m_hasTimes = m_hasTimes || t >= 0;
        }
        // With two stations the closing segment would only repeat the first one backwards, so a
        // ring needs three.
        line.loop = record.iscircular() && line.stations.size() >= 3;
        m_lineIndex.insert(line.lineId, int(m_lines.size()));
        m_lines.push_back(std::move(line));
        pending.push_back(std::move(p));
    }

    // Ride times: the timetables first, then the line's (or the city's)
    // running speed over the distance.
    struct Speed {
        // Sums up timed segments to get a running speed. The dwell is taken off each ride first,
        // because ride() adds it again: two segments of 1500 m in 150 s give 3000 m in 240 s, or
        // 12.5 m/s. Fewer than two segments are too few to go by and give the fallback.
        double metres = 0, seconds = 0;
        int segments = 0;
        void add(double m, int s) {
            metres += m;
            seconds += std::max(1, s - kDwell);
            ++segments;
        }
        double value(double fallback) const {
            if (segments < 2 || seconds <= 0)
                return fallback;
            return std::clamp(metres / seconds, kMinRunSpeed, kMaxRunSpeed);
        }
    };
    Speed city;
    std::vector<Speed> lineSpeed(m_lines.size());
    for (Pending &p : pending) {
        const Line &line = m_lines[size_t(p.line)];
        const int n = int(line.stations.size());
        if (n < 2)
            continue;
        // A ring has one more segment, from the last station back to the first.
        const int count = line.loop ? n : n - 1;
        for (int d = 0; d < 2; ++d) {
            p.segments[d].resize(size_t(count));
            for (int j = 0; j < count; ++j) {
                // Stored positions of the segment's ends in this direction.
                const int a = d == 0 ? j : n - 1 - j;
                // With five stations in direction 1, segment 0 runs from position 4 to 3 and
                // segment 3 from 1 to 0. On a ring segment 4 closes the circle from 0 to 4, which
                // is what the added n and the remainder are for.
                const int b = d == 0 ? (j + 1) % n : (n - 2 - j + n) % n;
                const double metres = distance(m_stations[size_t(line.stations[size_t(a)])],
                                               m_stations[size_t(line.stations[size_t(b)])]);
                Segment &seg = p.segments[d][size_t(j)];
                int t = timedRide(p.first[d][size_t(a)], p.first[d][size_t(b)], metres);
                seg.source = Timetable;
                if (t < 0) {
                    // Trains of the other direction run from b to a, so the ends are swapped to
                    // get a positive ride time.
                    t = timedRide(p.first[1 - d][size_t(b)], p.first[1 - d][size_t(a)], metres);
                    seg.source = Reverse;
                }
                if (t < 0) {
                    // The seconds stay 0 for now: an estimate needs the speeds, which are complete
                    // only after every line has been through this pass.
                    seg.source = metres > 0 ? Distance : Fallback;
                    continue;
                }
                seg.seconds = t;
                if (metres > 0) {
                    lineSpeed[size_t(p.line)].add(metres, t);
                    city.add(metres, t);
                }
            }
        }
    }
    const double citySpeed = city.value(kDefaultRunSpeed);
    for (Pending &p : pending) {
        const Line &line = m_lines[size_t(p.line)];
        const int n = int(line.stations.size());
        if (n < 2)
            continue;
        // The line's own speed comes first, then the city's, then the default.
        const double speed = lineSpeed[size_t(p.line)].value(citySpeed);
        auto ride = [&](double metres) {
            // At 10 m/s a segment of 1200 m takes 30 + 120 = 150 s. Very short ones are held at 30
            // s.
            return std::max(kMinTimedSegment / 2, int(std::lround(kDwell + metres / speed)));
        };
        // Ride times of both directions that rest on times or distances, from which the line's
        // typical one is taken.
        std::vector<int> known;
        for (int d = 0; d < 2; ++d) {
            // Stored positions of segment j's ends in this direction.
            auto from = [&](int j) { return d == 0 ? j : n - 1 - j; };
            auto to = [&](int j) { return d == 0 ? (j + 1) % n : (n - 2 - j + n) % n; };
            auto at = [&](int stored) { return m_stations[size_t(line.stations[size_t(stored)])]; };
            const int count = int(p.segments[d].size());
            for (int j = 0; j < count; ++j) {
                Segment &seg = p.segments[d][size_t(j)];
                if (seg.source == Distance)
                    seg.seconds = ride(distance(at(from(j)), at(to(j))));
                if (seg.source != Fallback)
                    continue;
                // Stations without a position between two with one: the
                // distance between those, shared out over the segments.
                int end = j;
                // Segments j to end form one unbroken run without times or distances; it touches
                // the stations from the start of j to the end of end.
                while (end + 1 < count && p.segments[d][size_t(end + 1)].source == Fallback)
                    ++end;
                int positioned = -1; // last station of the run with a position
                for (int k = j; k <= end + 1; ++k) {
                    // The station after the last segment is reached through to(), because on a
                    // ring from(end + 1) can fall outside the line.
                    const int stored = k <= end ? from(k) : to(end);
                    if (!at(stored).hasPosition())
                        continue;
                    if (positioned >= 0 && k - positioned > 0) {
                        // If the run's stations 2 and 5 have positions 3000 m apart, segments 2, 3
                        // and 4 get 1000 m each, which is 130 s at 10 m/s. Two positions at the
                        // same spot give 0 m and leave the segments as they were.
                        const double metres = distance(at(from(positioned)), at(stored));
                        for (int m = positioned; m < k && metres > 0; ++m) {
                            p.segments[d][size_t(m)].seconds = ride(metres / (k - positioned));
                            p.segments[d][size_t(m)].source = Interpolated;
                        }
                    }
                    positioned = k;
                }
                // The whole run has been dealt with; the loop goes on with the segment after it.
                j = end;
            }
            // Left without: as the nearest segment of the line that has a
            // time (a line's typical segment may be far longer or shorter).
            for (int j = 0; j < count; ++j) {
                if (p.segments[d][size_t(j)].source != Fallback)
                    continue;
                // Looks outwards one step at a time, the earlier segment before the later at equal
                // distance, and does not wrap round on a ring. The source stays Fallback, so a
                // copied time is never copied on and is still counted as a guess.
                for (int off = 1; off < count; ++off) {
                    for (int k : {j - off, j + off})
                        if (k >= 0 && k < count && p.segments[d][size_t(k)].source != Fallback &&
                            p.segments[d][size_t(k)].seconds > 0) {
                            p.segments[d][size_t(j)].seconds = p.segments[d][size_t(k)].seconds;
                            break;
                        }
                    if (p.segments[d][size_t(j)].seconds > 0)
                        break;
                }
            }
            for (const Segment &seg : p.segments[d])
                if (seg.source != Fallback)
                    known.push_back(seg.seconds);
        }
        // A segment without times or positions near any that has: the line's
        // typical one.
        int typical = kDefaultSegment;
        if (!known.empty()) {
            // The median, or the upper of the two middle values: 90, 120, 150 and 180 give 150.
            // Only this one element needs to be in its sorted place.
            std::nth_element(known.begin(), known.begin() + long(known.size() / 2), known.end());
            typical = known[known.size() / 2];
        }
        for (int d = 0; d < 2; ++d)
            for (Segment &seg : p.segments[d]) {
                // Reached only when no segment of the direction had times or a distance, since the
                // search above would have found one otherwise.
                if (seg.source == Fallback && seg.seconds <= 0)
                    seg.seconds = typical;
                // Each direction's segment is counted separately, so a stretch of track counts
                // twice.
                switch (seg.source) {
                case Timetable:
                    ++m_rideSources.timetable;
                    break;
                case Reverse:
                    ++m_rideSources.reverse;
                    break;
                case Distance:
                case Interpolated:
                    ++m_rideSources.distance;
                    break;
                case Fallback:
                    ++m_rideSources.fallback;
                    break;
                }
            }
    }

    for (Pending &p : pending) {
        std::vector<int> seconds[2];
        std::vector<char> timed[2];
        for (int d = 0; d < 2; ++d)
            for (const Segment &seg : p.segments[d]) {
                seconds[d].push_back(seg.seconds);
                timed[d].push_back(seg.source == Timetable || seg.source == Reverse);
            }
        addRoutes(p.line, seconds, timed, p.first, p.last);
    }

    // Where each station can be boarded, grouped by station.
    const size_t stations = m_stations.size();
    // Counts go one place to the right, so that the running sum turns them into start offsets:
    // counts of 2, 0 and 1 become 0, 2, 2, 3. The boardings of station s then lie from
    // m_boardingStart[s] up to, but not including, m_boardingStart[s + 1].
    m_boardingStart.assign(stations + 1, 0);
    for (int r = 0; r < int(m_routes.size()); ++r)
        for (int pos = 0; pos < boardablePositions(r); ++pos)
            ++m_boardingStart[size_t(m_stopStation[size_t(m_routes[size_t(r)].first + pos)]) + 1];
    for (size_t i = 0; i < stations; ++i)
        m_boardingStart[i + 1] += m_boardingStart[i];
    m_boardings.resize(size_t(m_boardingStart[stations]));
    {
        // A copy that moves on as entries are placed, so the start offsets themselves stay intact.
        // Both passes must visit the same positions, or entries would land in another station's
        // range.
        std::vector<int> fill(m_boardingStart.begin(), m_boardingStart.end() - 1);
        for (int r = 0; r < int(m_routes.size()); ++r)
            for (int pos = 0; pos < boardablePositions(r); ++pos) {
                const int s = m_stopStation[size_t(m_routes[size_t(r)].first + pos)];
                m_boardings[size_t(fill[size_t(s)]++)] = {r, pos};
            }
    }

    // Stations of the same name within a short walk.
    std::vector<std::vector<Footpath>> paths(stations);
    for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it) {
        const QList<int> &same = it.value();
        for (int i = 0; i < same.size(); ++i)
            for (int j = i + 1; j < same.size(); ++j) {
                const double metres =
                    distance(m_stations[size_t(same[i])], m_stations[size_t(same[j])]);
                // 0 means that a position is missing or that both are the same; neither gives a
                // footpath.
                if (metres <= 0 || metres > kPairMaxDistance)
                    continue;
                // Rounded up to whole seconds: 100 m becomes 130 m on foot, and at 1.2 m/s that is
                // 109 s.
                const int walk = int(std::ceil(metres * kWalkDetour / kWalkSpeed));
                paths[size_t(same[i])].push_back({same[j], walk});
                paths[size_t(same[j])].push_back({same[i], walk});
            }
    }
    m_footpathStart.assign(stations + 1, 0);
    // The same layout by start offsets as the boardings, with the lists joined in station order.
    for (size_t i = 0; i < stations; ++i)
        m_footpathStart[i + 1] = m_footpathStart[i] + int(paths[i].size());
    m_footpaths.reserve(size_t(m_footpathStart[stations]));
    for (const auto &list : paths)
        m_footpaths.insert(m_footpaths.end(), list.begin(), list.end());

    // Nothing is added from here on, and memoryBytes counts capacity, so unused reserve would show
    // up there.
    m_stations.shrink_to_fit();
    m_lines.shrink_to_fit();
    m_routes.shrink_to_fit();
    for (std::vector<int> *v :
         {&m_stopStation, &m_stopFirst, &m_stopLast, &m_stopOffset, &m_stopOrder})
        v->shrink_to_fit();
    m_stopTimed.shrink_to_fit();
    m_segmentTimed.shrink_to_fit();
}

// Appends one route per direction to the stop arrays, which all grow by one entry per position and
// so share one index. A line of fewer than two stations gets no route.
void JourneyNetwork::addRoutes(int lineIndex, const std::vector<int> seconds[2],
                               const std::vector<char> timed[2], const std::vector<int> first[2],
                               const std::vector<int> last[2]) {
    Line &line = m_lines[size_t(lineIndex)];
    const int n = int(line.stations.size());
    if (n < 2)
        return;
    for (int d = 0; d < 2; ++d) {
        Route route;
        route.line = lineIndex;
        route.direction = d;
        route.first = int(m_stopStation.size());
        // A ring is laid out almost twice, so that a ride from any station can go on past the
        // closing point. Four stations give A B C D A B C: boarding at D, position 3, still
        // reaches C at position 6.
        route.positions = line.loop ? 2 * n - 1 : n;
        route.stationCount = n;
        int offset = 0;
        for (int pos = 0; pos < route.positions; ++pos) {
            const int j = pos % n;
            const int order = d == 0 ? j : n - 1 - j;
            m_stopStation.push_back(line.stations[size_t(order)]);
            m_stopFirst.push_back(first[d][size_t(order)]);
            m_stopLast.push_back(last[d][size_t(order)]);
            // Taken from the stored times before the missing ones are estimated, so a station with
            // estimated times remains untimed.
            m_stopTimed.push_back(first[d][size_t(order)] >= 0 && last[d][size_t(order)] >= 0);
            m_stopOffset.push_back(offset);
            m_stopOrder.push_back(order);
            // The last position has no segment after it. Testing that first also keeps an open
            // line from reading past its n - 1 segments.
            m_segmentTimed.push_back(pos + 1 < route.positions && timed[d][size_t(j)]);
            // The offset is the ride time from the route's start; the difference between two
            // positions is the ride between them.
            if (pos + 1 < route.positions)
                offset += seconds[d][size_t(j)];
        }
        // Needs the offsets and times of the whole route in place, since it looks both ways along
        // it.
        estimateMissingTimes(route);
        line.route[d] = int(m_routes.size());
        m_routes.push_back(route);
    }
}

// A station of a timed line without its own first or last train: the trains
// that pass the nearest timed stations before and after it pass it too, at the
// ride time between. Of the two estimates the earlier first and the later last
// train are kept, so no train the data know of is lost.
void JourneyNetwork::estimateMissingTimes(const Route &route) {
    const size_t begin = size_t(route.first), end = begin + size_t(route.positions);
    for (std::vector<int> *times : {&m_stopFirst, &m_stopLast}) {
        const bool isFirst = times == &m_stopFirst;
        // Estimates are kept apart until both passes are done, so that one estimate never becomes
        // the basis of another.
        std::vector<int> estimate(end - begin, -1);
        auto keep = [&](size_t at, int t) {
            int &e = estimate[at - begin];
            // With last trains at 23:00 five minutes before and at 23:20 five minutes after, the
            // estimates are 23:05 and 23:15, and 23:15 is kept. For first trains the earlier one
            // would be.
            e = e < 0 ? t : isFirst ? std::min(e, t) : std::max(e, t);
        };
        // Forwards from the nearest timed station before, then backwards
        // from the nearest after.
        int known = -1;
        for (size_t at = begin; at < end; ++at) {
            if ((*times)[at] >= 0)
                known = int(at);
            else if (known >= 0)
                keep(at, (*times)[size_t(known)] + m_stopOffset[at] - m_stopOffset[size_t(known)]);
        }
        known = -1;
        // Comparing before the decrement visits begin as well and stops there, without the
        // unsigned index wrapping inside the loop.
        for (size_t at = end; at-- > begin;) {
            if ((*times)[at] >= 0)
                known = int(at);
            else if (known >= 0)
                keep(at,
                     (*times)[size_t(known)] - (m_stopOffset[size_t(known)] - m_stopOffset[at]));
        }
        for (size_t at = begin; at < end; ++at)
            if ((*times)[at] < 0 && estimate[at - begin] >= 0)
                (*times)[at] = std::max(0, estimate[at - begin]);
    }
}

// Nobody can board at the terminus of an open line, so five stations give four positions. A ring
// gives all five; its second round serves only for alighting, and boarding there would repeat the
// first.
int JourneyNetwork::boardablePositions(int route) const {
    const Route &r = m_routes[size_t(route)];
    return m_lines[size_t(r.line)].loop ? r.stationCount : r.stationCount - 1;
}

// An estimate from container capacities; what the allocator adds for itself is not included.
size_t JourneyNetwork::memoryBytes() const {
    auto text = [](const QString &s) { return size_t(s.capacity()) * sizeof(QChar); };
    size_t bytes = sizeof(*this);
    bytes += m_stations.capacity() * sizeof(Station);
    for (const Station &s : m_stations)
        bytes += text(s.name);
    // A hash node holds its key and value plus a span slot.
    bytes += size_t(m_stationIndex.capacity()) * (sizeof(int) * 2 + 1);
    // The text of the keys is left out because they share it with the station names already
    // counted.
    bytes += size_t(m_byName.capacity()) * (sizeof(QString) + sizeof(QList<int>) + 1);
    for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it)
        bytes += size_t(it.value().capacity()) * sizeof(int);
    bytes += m_lines.capacity() * sizeof(Line);
    for (const Line &l : m_lines)
        bytes += text(l.name) + text(l.shortName) + l.stations.capacity() * sizeof(int);
    bytes += size_t(m_lineIndex.capacity()) * (sizeof(int) * 2 + 1);
    bytes += m_routes.capacity() * sizeof(Route);
    for (const std::vector<int> *v : {&m_stopStation, &m_stopFirst, &m_stopLast, &m_stopOffset,
                                      &m_stopOrder, &m_boardingStart, &m_footpathStart})
        bytes += v->capacity() * sizeof(int);
    bytes += m_stopTimed.capacity() + m_segmentTimed.capacity();
    bytes += m_boardings.capacity() * sizeof(Boarding);
    bytes += m_footpaths.capacity() * sizeof(Footpath);
    return bytes;
}
