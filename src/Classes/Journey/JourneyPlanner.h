#pragma once

#include "Classes/Journey/JourneyNetwork.h"
#include "Classes/Journey/JourneyPlan.h"

#include <cstdint>
#include <memory>
#include <vector>

// Plans journeys on one city's network, round by round: round k finds the
// earliest arrival at every station with at most k rides, riding each line
// direction that a station improved in round k - 1 touches. So the answer is
// the set of journeys that are best in arrival time for their number of
// changes (Pareto-optimal in both), with less walking breaking ties; of
// those, none is offered that another beats or equals on arrival (to the
// minute), changes and walking.
//
// The time model: a rider reaches a platform, waits JourneyCosts::kBoardingWait
// (or for the first train), and may board as long as the last train has not
// left; a train then runs on only while it is not later than each station's
// last departure (plus a slack), which is how a short working ends, and
// leaves no station before that station's first train. Changing costs
// JourneyCosts::kMinChange, plus the walk to a station of the same name; a
// journey may also start or end with such a walk (no change cost).
//
// A planner keeps its working memory between queries: use one per thread.
class JourneyPlanner {
public:
    explicit JourneyPlanner(std::shared_ptr<const JourneyNetwork> network);

    const JourneyNetwork &network() const { return *m_network; }
    std::shared_ptr<const JourneyNetwork> sharedNetwork() const { return m_network; }

    // Journeys from one station id to another, leaving at departure (seconds
    // of the service day, JourneyTime). At most three, each best in
    // something: earliest arrival first, then fewest changes, then least
    // walking; never the same route twice. When the last train has gone, the
    // next morning's journeys with status NextMorning, each boarding as late
    // as it can for its arrival, and the time the last train left.
    JourneyPlan plan(int fromId, int toId, int departure);

    // Journeys that arrive by `arrival`: for each number of changes the one
    // that leaves latest, of those none beaten on leaving time, changes and
    // walking; at most three (leaving latest, fewest changes, least walking).
    JourneyPlan planArriveBy(int fromId, int toId, int arrival);

private:
    struct Ride {
        int route;
        int boardPos;
        int alightPos;
        int tau; // departure from the route's position 0 of the train ridden
        int changeSeconds;
        bool walkedOutside;
    };
    // A way to the target: its rides and the walks at the ends (station
    // indices, -1 for none).
    struct Path {
        std::vector<Ride> rides;
        int startWalkTo = -1, startWalk = 0;
        int endWalkFrom = -1, endWalk = 0;
    };
    // The target reached in a round: directly (via -1) or on foot from
    // another station of its name.
    struct TargetHit {
        int round, time, walk, via;
    };
    struct ArrivalLabel {
        int time, walk;
        int route, boardPos, alightPos, tau, boardRound;
        std::uint32_t stamp;
    };
    struct BoardLabel {
        int time, walk;
        int from;   // station whose arrival this change starts from; -1 at the origin
        int change; // seconds of the change (of the walk from the origin in round 0)
        std::uint32_t stamp;
    };
    struct Best {
        int time, walk, round;
        std::uint32_t stamp;
    };
    enum class Timing { AsAsked, LateAsPossible };

    // Checks the ends and the time; Ok when a search may run.
    JourneyPlan::Status check(int fromId, int toId, int time, int *origin, int *target) const;
    // Runs the rounds; the rounds in which the target improved.
    std::vector<TargetHit> search(int origin, int target, int departure);
    Path pathTo(int origin, int target, const TargetHit &hit) const;
    Journey journeyOf(const Path &path, int origin, int target, int departure, Timing timing) const;
    void boardLatest(std::vector<Ride> &rides) const;
    void straighten(std::vector<Ride> &rides, int platform) const;
    int rideArrival(int route, int boardPos, int alightPos, int board, int *tau) const;
    int arrivalOf(const Ride &ride) const;
    int latestBoarding(const std::vector<Ride> &rides) const;
    QList<Journey> found(int origin, int target, int departure, Timing timing);
    QList<Journey> choose(const QList<Journey> &candidates, bool arriveBy) const;
    // The latest departure in [from, to] (minutes) at which the search still
    // reaches the target with at most maxRides rides by `deadline`; -1 if none.
    int latestStart(int origin, int target, int from, int to, int maxRides, int deadline);

    void nextStamp();
    int boardTime(int platform, int at) const;
    void relaxBoard(int round, int station, int time, int walk, int from, int change,
                    int targetTime);

    std::shared_ptr<const JourneyNetwork> m_network;
    int m_stations = 0;
    std::uint32_t m_stamp = 0;
    std::uint32_t m_tick = 0;
    std::vector<ArrivalLabel> m_arrival; // round * stations + station
    std::vector<BoardLabel> m_board;
    std::vector<Best> m_bestArrival;
    std::vector<Best> m_bestBoard;
    std::vector<std::uint32_t> m_arrivalMark;
    std::vector<std::uint32_t> m_boardMark;
    std::vector<int> m_markedArrival;
    std::vector<int> m_markedBoard;
    std::vector<int> m_queuePos;
    std::vector<std::uint32_t> m_queueStamp;
    std::vector<int> m_queued;
    // Per query: the walk from a station to the target (stamped).
    std::vector<int> m_endWalk;
    std::vector<std::uint32_t> m_endWalkStamp;
};
