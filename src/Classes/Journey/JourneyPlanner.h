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
// changes (Pareto-optimal in both), with less walking breaking ties.
//
// The time model: a rider reaches a platform, waits JourneyCosts::kBoardingWait
// (or for the first train), and may board as long as the last train has not
// left; a train then runs on only while it is not later than each station's
// last departure (plus a slack), which is how a short working ends. Changing
// costs JourneyCosts::kMinChange, plus the walk to a station of the same name.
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
    // next morning's first journeys with status NextMorning.
    JourneyPlan plan(int fromId, int toId, int departure);

private:
    struct Ride {
        int route;
        int boardPos;
        int alightPos;
        int tau; // departure from the route's position 0 of the train ridden
        int changeSeconds;
        bool walkedOutside;
    };
    struct ArrivalLabel {
        int time, walk;
        int route, boardPos, alightPos, tau, boardRound;
        std::uint32_t stamp;
    };
    struct BoardLabel {
        int time, walk;
        int from;   // station whose arrival this change starts from; -1 at the origin
        int change; // seconds of the change
        std::uint32_t stamp;
    };
    struct Best {
        int time, walk, round;
        std::uint32_t stamp;
    };

    // Runs the rounds; the rounds in which the target improved.
    std::vector<int> search(int origin, int target, int departure);
    std::vector<Ride> ridesTo(int target, int round) const;
    Journey journeyOf(const std::vector<Ride> &rides) const;
    int latestDeparture(const std::vector<Ride> &rides) const;
    QList<Journey> choose(int origin, int target, int departure);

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
};
