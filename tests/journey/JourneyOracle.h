#pragma once

#include "Classes/Journey/Journey.h"
#include "Classes/Journey/JourneyNetwork.h"
#include "Classes/Model/Metro/MetroLine.h"

#include <QHash>
#include <QList>
#include <vector>

// A second, deliberately plain answer to "how early can I be there with k
// rides", for checking the planner: a time-dependent Dijkstra over
// (station or train position, rides so far), built straight from the line
// records. It shares with the planner only the costs: the ride time of each
// segment, the walks between stations of one name and the first and last
// trains estimated where a station has none (taken from the built network),
// and the constants of JourneyCosts. A journey may start or end with such a
// walk; "arriving" at a station includes walking there from one of its name.
class JourneyOracle {
public:
    static constexpr int kNever = -1;

    JourneyOracle(const QList<MetroLine> &lines, const JourneyNetwork &network);

    // Earliest arrival (seconds) at every station id with at most k rides,
    // k = 0 .. maxRides; kNever where it cannot be reached.
    struct Arrivals {
        std::vector<QHash<int, int>> byRides;
        int earliest(int sid) const;
        // Fewest rides that reach the station, -1 when none do.
        int fewestRides(int sid) const;
    };
    Arrivals fromStation(int sid, int departure, int maxRides) const;

    // Follows a journey's rides from the origin at `departure` under the
    // same rules; its arrival, or kNever when a train has gone or stopped
    // short. Also checks the rides against the line records: `problem` says
    // what is wrong with them, if anything.
    int follow(const Journey &journey, int departure, QString *problem) const;

    static int parseTime(const QString &text);

private:
    struct Stop {
        int sid;
        QString name;
        int first[2];
        int last[2];
    };
    struct Line {
        int lineId;
        bool ring;
        int node = 0; // first train node: + direction * stops + position
        QList<Stop> stops;
        // Ride seconds from stored position i to its neighbour: [0] towards
        // the end of the stored order, [1] back.
        std::vector<int> ride[2];
    };
    int next(const Line &line, int index, int direction) const;
    int boardAt(int platform, const Stop &stop, int direction) const;

    QList<Line> m_lines;
    QHash<int, QList<QPair<int, int>>> m_walks; // sid -> (sid, walk seconds)
    QList<int> m_stationIds;
    QHash<int, int> m_stationAt;                   // sid -> index in m_stationIds
    std::vector<QList<QPair<int, int>>> m_stopsAt; // (line, position) per station index
    int m_trainNodes = 0;
};
