#pragma once

#include "Classes/Model/Metro/MetroLine.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>
#include <vector>

// One city's metro as the journey planner sees it, built from the records of
// its lines (each with its stations in order in stationDataArray and its ring
// flag), so that it never touches the database itself.
//
// Every line runs in two directions, each a route: "down" follows the stored
// station order and uses the first/last times, "up" runs back and uses the
// turn times. A ring's route is unrolled to 2n - 1 positions so that a ride
// may cross the point where the stored order starts again.
//
// Ride times of each segment come from the first-train times where these are
// plausible, else from the opposite direction's times, else from the
// distance (across stations without a position, the distance between the
// nearest stations with one, shared out), else a default (see JourneyCosts). The network is
// immutable once built and may be shared between threads.
class JourneyNetwork {
public:
    struct Station {
        int sid = 0;
        QString name;
        float lat = 0;
        float lng = 0;
        bool hasPosition() const { return lat != 0 && lng != 0; }
    };
    struct Line {
        int lineId = 0;
        QString name;
        QString shortName;
        QColor color;
        bool loop = false;
        // Station indices in stored order.
        std::vector<int> stations;
        // The routes of the two directions (-1 when the line has fewer than
        // two stations).
        int route[2] = {-1, -1};
    };
    struct Route {
        int line = 0;
        int direction = 0; // 0 down (stored order), 1 up
        int first = 0;     // index of position 0 in the position arrays
        int positions = 0; // n, or 2n - 1 on a ring
        int stationCount = 0;
    };
    // Where the ride time of each directed segment came from.
    struct RideSources {
        int timetable = 0; // this direction's first trains
        int reverse = 0;   // the opposite direction's first trains
        int distance = 0;  // positions at the line's speed
        int fallback = 0;  // neither times nor positions
        int total() const { return timetable + reverse + distance + fallback; }
    };
    struct Footpath {
        int to = 0;
        int seconds = 0; // walking only, the change time comes on top
    };

    JourneyNetwork() = default;
    explicit JourneyNetwork(const QList<MetroLine> &lines);

    bool isEmpty() const { return m_routes.empty(); }
    // Whether any station of the city has a first or last train time.
    bool hasTimes() const { return m_hasTimes; }

    int stationCount() const { return int(m_stations.size()); }
    const Station &station(int index) const { return m_stations[size_t(index)]; }
    // The index of a station id, -1 when the city has no such station.
    int stationIndex(int sid) const { return m_stationIndex.value(sid, -1); }
    // Station indices with this exact name, in first-seen order.
    QList<int> stationsNamed(const QString &name) const { return m_byName.value(name); }

    int lineCount() const { return int(m_lines.size()); }
    const Line &line(int index) const { return m_lines[size_t(index)]; }
    int lineIndex(int lineId) const { return m_lineIndex.value(lineId, -1); }

    int routeCount() const { return int(m_routes.size()); }
    const Route &route(int index) const { return m_routes[size_t(index)]; }

    // Per position of a route (index = route.first + position).
    int stopStation(int at) const { return m_stopStation[size_t(at)]; }
    // First and last departures there in the route's direction, or -1. A
    // station of a timed line whose own times are missing has them estimated
    // from the nearest timed stations of the route (stopTimed is false).
    int stopFirst(int at) const { return m_stopFirst[size_t(at)]; }
    int stopLast(int at) const { return m_stopLast[size_t(at)]; }
    // Whether the data give both times of this station and direction.
    bool stopTimed(int at) const { return m_stopTimed[size_t(at)] != 0; }
    // Whether the ride from this position to the next comes from train
    // times (else it is estimated from the distance or a neighbour).
    bool segmentTimed(int at) const { return m_segmentTimed[size_t(at)] != 0; }
    // Seconds from the route's position 0 to this one.
    int stopOffset(int at) const { return m_stopOffset[size_t(at)]; }
    // Index of the station in the line's stored order.
    int stopOrder(int at) const { return m_stopOrder[size_t(at)]; }
    // How many positions of the route can be boarded (a terminus cannot; on a
    // ring only the first lap).
    int boardablePositions(int route) const;

    // (route, position) pairs where a train can be boarded at the station.
    struct Boarding {
        int route;
        int position;
    };
    const Boarding *boardingsBegin(int station) const {
        return m_boardings.data() + m_boardingStart[size_t(station)];
    }
    const Boarding *boardingsEnd(int station) const {
        return m_boardings.data() + m_boardingStart[size_t(station) + 1];
    }
    const Footpath *footpathsBegin(int station) const {
        return m_footpaths.data() + m_footpathStart[size_t(station)];
    }
    const Footpath *footpathsEnd(int station) const {
        return m_footpaths.data() + m_footpathStart[size_t(station) + 1];
    }

    const RideSources &rideSources() const { return m_rideSources; }
    // Bytes held by the network's containers (their capacities, names
    // included).
    size_t memoryBytes() const;

    // Straight-line distance in metres.
    static double distance(const Station &a, const Station &b);

private:
    void addRoutes(int lineIndex, const std::vector<int> seconds[2],
                   const std::vector<char> timed[2], const std::vector<int> first[2],
                   const std::vector<int> last[2]);
    void estimateMissingTimes(const Route &route);

    std::vector<Station> m_stations;
    QHash<int, int> m_stationIndex;
    QHash<QString, QList<int>> m_byName;
    std::vector<Line> m_lines;
    QHash<int, int> m_lineIndex;
    std::vector<Route> m_routes;
    std::vector<int> m_stopStation;
    std::vector<int> m_stopFirst;
    std::vector<int> m_stopLast;
    std::vector<char> m_stopTimed;
    std::vector<char> m_segmentTimed;
    std::vector<int> m_stopOffset;
    std::vector<int> m_stopOrder;
    std::vector<int> m_boardingStart;
    std::vector<Boarding> m_boardings;
    std::vector<int> m_footpathStart;
    std::vector<Footpath> m_footpaths;
    RideSources m_rideSources;
    bool m_hasTimes = false;
};
