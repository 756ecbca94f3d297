#include "Classes/Journey/JourneyNetwork.h"

#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyTime.h"

#include <algorithm>
#include <cmath>

using namespace JourneyCosts;

namespace {

enum Source { Timetable, Reverse, Distance, Fallback };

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
    if (metres > 0) {
        const double speed = metres / seconds;
        if (speed < kMinTimedSpeed || speed > kMaxTimedSpeed)
            return -1;
    }
    return seconds;
}

} // namespace

double JourneyNetwork::distance(const Station &a, const Station &b) {
    if (!a.hasPosition() || !b.hasPosition())
        return 0;
    constexpr double kEarthRadius = 6371000.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double p1 = a.lat * kRad, p2 = b.lat * kRad;
    const double dp = p2 - p1, dl = (b.lng - a.lng) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

JourneyNetwork::JourneyNetwork(const QList<MetroLine> &lines) {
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
        if (m_lineIndex.contains(record.lineId()))
            continue;
        Line line;
        line.lineId = record.lineId();
        line.name = record.lineName();
        line.shortName = record.shortLineName();
        line.color = record.lineColor();
        Pending p;
        p.line = int(m_lines.size());
        const QList<MetroStation> stops = record.stationDataArray().value_or(QList<MetroStation>());
        for (const MetroStation &s : stops) {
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
            line.stations.push_back(index);
            const int times[4] = {
                JourneyTime::parse(s.firstTime()), JourneyTime::parse(s.lastTime()),
                JourneyTime::parse(s.turnFirstTime()), JourneyTime::parse(s.turnLastTime())};
            p.first[0].push_back(times[0]);
            p.last[0].push_back(times[1]);
            p.first[1].push_back(times[2]);
            p.last[1].push_back(times[3]);
            for (int t : times)
                m_hasTimes = m_hasTimes || t >= 0;
        }
        line.loop = record.iscircular() && line.stations.size() >= 3;
        m_lineIndex.insert(line.lineId, int(m_lines.size()));
        m_lines.push_back(std::move(line));
        pending.push_back(std::move(p));
    }

    // Ride times: the timetables first, then the line's (or the city's)
    // running speed over the distance.
    struct Speed {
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
        const int count = line.loop ? n : n - 1;
        for (int d = 0; d < 2; ++d) {
            p.segments[d].resize(size_t(count));
            for (int j = 0; j < count; ++j) {
                // Stored positions of the segment's ends in this direction.
                const int a = d == 0 ? j : n - 1 - j;
                const int b = d == 0 ? (j + 1) % n : (n - 2 - j + n) % n;
                const double metres = distance(m_stations[size_t(line.stations[size_t(a)])],
                                               m_stations[size_t(line.stations[size_t(b)])]);
                Segment &seg = p.segments[d][size_t(j)];
                int t = timedRide(p.first[d][size_t(a)], p.first[d][size_t(b)], metres);
                seg.source = Timetable;
                if (t < 0) {
                    t = timedRide(p.first[1 - d][size_t(b)], p.first[1 - d][size_t(a)], metres);
                    seg.source = Reverse;
                }
                if (t < 0) {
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
        const double speed = lineSpeed[size_t(p.line)].value(citySpeed);
        std::vector<int> known;
        for (int d = 0; d < 2; ++d) {
            for (size_t j = 0; j < p.segments[d].size(); ++j) {
                Segment &seg = p.segments[d][j];
                if (seg.source == Distance) {
                    const int a = d == 0 ? int(j) : n - 1 - int(j);
                    const int b = d == 0 ? (int(j) + 1) % n : (n - 2 - int(j) + n) % n;
                    const double metres = distance(m_stations[size_t(line.stations[size_t(a)])],
                                                   m_stations[size_t(line.stations[size_t(b)])]);
                    seg.seconds =
                        std::max(kMinTimedSegment / 2, int(std::lround(kDwell + metres / speed)));
                }
                if (seg.source != Fallback)
                    known.push_back(seg.seconds);
            }
        }
        // A segment without times or positions takes the line's typical one.
        int typical = kDefaultSegment;
        if (!known.empty()) {
            std::nth_element(known.begin(), known.begin() + long(known.size() / 2), known.end());
            typical = known[known.size() / 2];
        }
        for (int d = 0; d < 2; ++d)
            for (Segment &seg : p.segments[d]) {
                if (seg.source == Fallback)
                    seg.seconds = typical;
                switch (seg.source) {
                case Timetable:
                    ++m_rideSources.timetable;
                    break;
                case Reverse:
                    ++m_rideSources.reverse;
                    break;
                case Distance:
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
        for (int d = 0; d < 2; ++d)
            for (const Segment &seg : p.segments[d])
                seconds[d].push_back(seg.seconds);
        addRoutes(p.line, seconds, p.first, p.last);
    }

    // Where each station can be boarded, grouped by station.
    const size_t stations = m_stations.size();
    m_boardingStart.assign(stations + 1, 0);
    for (int r = 0; r < int(m_routes.size()); ++r)
        for (int pos = 0; pos < boardablePositions(r); ++pos)
            ++m_boardingStart[size_t(m_stopStation[size_t(m_routes[size_t(r)].first + pos)]) + 1];
    for (size_t i = 0; i < stations; ++i)
        m_boardingStart[i + 1] += m_boardingStart[i];
    m_boardings.resize(size_t(m_boardingStart[stations]));
    {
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
                if (metres <= 0 || metres > kPairMaxDistance)
                    continue;
                const int walk = int(std::ceil(metres * kWalkDetour / kWalkSpeed));
                paths[size_t(same[i])].push_back({same[j], walk});
                paths[size_t(same[j])].push_back({same[i], walk});
            }
    }
    m_footpathStart.assign(stations + 1, 0);
    for (size_t i = 0; i < stations; ++i)
        m_footpathStart[i + 1] = m_footpathStart[i] + int(paths[i].size());
    m_footpaths.reserve(size_t(m_footpathStart[stations]));
    for (const auto &list : paths)
        m_footpaths.insert(m_footpaths.end(), list.begin(), list.end());

    m_stations.shrink_to_fit();
    m_lines.shrink_to_fit();
    m_routes.shrink_to_fit();
    for (std::vector<int> *v :
         {&m_stopStation, &m_stopFirst, &m_stopLast, &m_stopOffset, &m_stopOrder})
        v->shrink_to_fit();
}

void JourneyNetwork::addRoutes(int lineIndex, const std::vector<int> seconds[2],
                               const std::vector<int> first[2], const std::vector<int> last[2]) {
    Line &line = m_lines[size_t(lineIndex)];
    const int n = int(line.stations.size());
    if (n < 2)
        return;
    for (int d = 0; d < 2; ++d) {
        Route route;
        route.line = lineIndex;
        route.direction = d;
        route.first = int(m_stopStation.size());
        route.positions = line.loop ? 2 * n - 1 : n;
        route.stationCount = n;
        int offset = 0;
        for (int pos = 0; pos < route.positions; ++pos) {
            const int j = pos % n;
            const int order = d == 0 ? j : n - 1 - j;
            m_stopStation.push_back(line.stations[size_t(order)]);
            m_stopFirst.push_back(first[d][size_t(order)]);
            m_stopLast.push_back(last[d][size_t(order)]);
            m_stopOffset.push_back(offset);
            m_stopOrder.push_back(order);
            if (pos + 1 < route.positions)
                offset += seconds[d][size_t(j)];
        }
        line.route[d] = int(m_routes.size());
        m_routes.push_back(route);
    }
}

int JourneyNetwork::boardablePositions(int route) const {
    const Route &r = m_routes[size_t(route)];
    return m_lines[size_t(r.line)].loop ? r.stationCount : r.stationCount - 1;
}

size_t JourneyNetwork::memoryBytes() const {
    auto text = [](const QString &s) { return size_t(s.capacity()) * sizeof(QChar); };
    size_t bytes = sizeof(*this);
    bytes += m_stations.capacity() * sizeof(Station);
    for (const Station &s : m_stations)
        bytes += text(s.name);
    // A hash node holds its key and value plus a span slot.
    bytes += size_t(m_stationIndex.capacity()) * (sizeof(int) * 2 + 1);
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
    bytes += m_boardings.capacity() * sizeof(Boarding);
    bytes += m_footpaths.capacity() * sizeof(Footpath);
    return bytes;
}
