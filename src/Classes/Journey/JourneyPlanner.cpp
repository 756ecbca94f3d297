/*
 * Finds metro journeys between two stations in rounds: round k boards at stations made ready by
 * earlier rounds, follows each touched route once and records the arrivals, so that its hits trade
 * more rides for less time. plan and planArriveBy check the question, run search (many times when
 * looking for a latest departure), rebuild hits with pathTo, tidy and describe them in journeyOf
 * and let choose keep a few. The labels live in member arrays that every search reuses, so paths
 * must be read out before the next search, and one planner cannot serve two threads at once.
 */
#include "Classes/Journey/JourneyPlanner.h"

#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyTime.h"

#include <algorithm>
#include <climits>
#include <tuple>

using namespace JourneyCosts;

namespace {

// Means no limit. Half of INT_MAX leaves room to add or subtract seconds without overflow.
constexpr int kInf = INT_MAX / 2;
constexpr int kRounds = kMaxRides + 1; // round 0 holds the origin

// Lexicographic (time, walk).
bool before(int time, int walk, int otherTime, int otherWalk) {
    // (600, 120) comes before (600, 180), and (590, 900) before both. Equal pairs are not before
    // each other, so the label found first stays.
    return time < otherTime || (time == otherTime && walk < otherWalk);
}

} // namespace

JourneyPlanner::JourneyPlanner(std::shared_ptr<const JourneyNetwork> network)
    : m_network(std::move(network)) {
    // A null network becomes an empty one, so the methods need no null checks and check() answers
    // NoLines.
    if (!m_network)
        m_network = std::make_shared<JourneyNetwork>();
    m_stations = m_network->stationCount();
    const size_t s = size_t(m_stations);
    // One row per round: the label of a station in round k is at k * m_stations + station. The
    // network does not change, so the arrays are sized once here and reused by each search.
    m_arrival.assign(s * kRounds, ArrivalLabel{});
    m_board.assign(s * kRounds, BoardLabel{});
    m_bestArrival.assign(s, Best{});
    m_bestBoard.assign(s, Best{});
    m_arrivalMark.assign(s, 0);
    m_boardMark.assign(s, 0);
    m_markedArrival.reserve(s);
    m_markedBoard.reserve(s);
    m_queuePos.assign(size_t(m_network->routeCount()), 0);
    m_queueStamp.assign(size_t(m_network->routeCount()), 0);
    m_queued.reserve(size_t(m_network->routeCount()));
    m_endWalk.assign(s, 0);
    m_endWalkStamp.assign(s, 0);
}

void JourneyPlanner::nextStamp() {
    // A label counts only while its stamp equals m_stamp, so raising the number empties the arrays
    // without touching them. When it wraps to 0, old stamps could match again, so they are all
    // zeroed and counting restarts at 1.
    if (++m_stamp == 0) {
        // After four billion queries: forget every label for good.
        for (ArrivalLabel &l : m_arrival)
            l.stamp = 0;
        for (BoardLabel &l : m_board)
            l.stamp = 0;
        for (Best &b : m_bestArrival)
            b.stamp = 0;
        for (Best &b : m_bestBoard)
            b.stamp = 0;
        std::fill(m_endWalkStamp.begin(), m_endWalkStamp.end(), 0);
        m_stamp = 1;
    }
}

// When a rider on the platform at `platform` leaves on a train at position
// `at`, or -1 when the last train has gone.
int JourneyPlanner::boardTime(int platform, int at) const {
    const JourneyNetwork &net = *m_network;
    const int last = net.stopLast(at);
    // A rider who is there exactly at the last departure still catches it. A station without a
    // last time (-1) never refuses anybody.
    if (last >= 0 && platform > last)
        return -1;
    // The usual wait applies unless the first train is later or the last one sooner. With a wait
    // of, say, 120 s, a platform time of 1000 and a last train at 1050, the result is 1050 and not
    // 1120.
    int board = std::max(platform + kBoardingWait, net.stopFirst(at));
    if (last >= 0)
        board = std::min(board, last);
    return board;
}

void JourneyPlanner::relaxBoard(int round, int station, int time, int walk, int from, int change,
                                int targetTime) {
    // Any ride from here arrives after the best arrival found.
    if (time >= targetTime)
        return;
    // The best label is kept across rounds, so a later round replaces it only by being strictly
    // better. Reaching a station with more rides at the same time and walk is not worth following.
    Best &best = m_bestBoard[size_t(station)];
    if (best.stamp == m_stamp && !before(time, walk, best.time, best.walk))
        return;
    best = Best{time, walk, round, m_stamp};
    // The label goes into its own round's row, leaving those of earlier rounds intact. Arrival
    // labels point back at them through boardRound, and pathTo depends on that.
    m_board[size_t(round * m_stations + station)] = BoardLabel{time, walk, from, change, m_stamp};
    // The mark keeps a station improved several times within one round from entering the list
    // twice.
    if (m_boardMark[size_t(station)] != m_tick) {
        m_boardMark[size_t(station)] = m_tick;
        m_markedBoard.push_back(station);
    }
}

std::vector<JourneyPlanner::TargetHit> JourneyPlanner::search(int origin, int target,
                                                              int departure) {
    const JourneyNetwork &net = *m_network;
    nextStamp();
    // Ticks mark membership of the lists within one round, while the stamp marks labels of one
    // search. A fresh tick here keeps marks of the previous search from hiding the stations added
    // in round 0.
    ++m_tick;
    m_markedBoard.clear();
    // Stations a short walk from the target end a journey too.
    for (auto f = net.footpathsBegin(target), e = net.footpathsEnd(target); f != e; ++f) {
        // The target's own footpaths are read backwards: the walk to the target is taken to last
        // as long as the walk from it.
        m_endWalk[size_t(f->to)] = f->seconds;
        m_endWalkStamp[size_t(f->to)] = m_stamp;
    }
    std::vector<TargetHit> hits;
    int targetTime = kInf, targetWalk = kInf;
    // Two stations of one name: the walk alone.
    if (m_endWalkStamp[size_t(origin)] == m_stamp) {
        const int walk = m_endWalk[size_t(origin)];
        targetTime = departure + walk;
        targetWalk = walk;
        hits.push_back(TargetHit{0, targetTime, targetWalk, origin});
    }
    // from = -1 says the rider starts here without walking. In round 0 any other value is the
    // origin, and change then holds the seconds of the first walk, with no change time added.
    // pathTo tells the two cases apart by this.
    relaxBoard(0, origin, departure, 0, -1, 0, targetTime);
    // Or first a walk to a station of the origin's name.
    for (auto f = net.footpathsBegin(origin), e = net.footpathsEnd(origin); f != e; ++f)
        if (f->to != target)
            relaxBoard(0, f->to, departure + f->seconds, f->seconds, origin, f->seconds,
                       targetTime);

    // Stops early once a round has made no station ready at a better time, since another ride
    // could then improve nothing.
    for (int k = 1; k < kRounds && !m_markedBoard.empty(); ++k) {
        ++m_tick;
        const std::uint32_t tick = m_tick;
        m_queued.clear();
        for (int s : m_markedBoard)
            for (auto b = net.boardingsBegin(s), e = net.boardingsEnd(s); b != e; ++b) {
                // Each route is queued once, at the earliest position where a station became
                // ready. If the stations at positions 7 and 3 were both marked, a single scan from
                // 3 covers both boardings.
                if (m_queueStamp[size_t(b->route)] != tick) {
                    m_queueStamp[size_t(b->route)] = tick;
                    m_queuePos[size_t(b->route)] = b->position;
                    m_queued.push_back(b->route);
                } else if (b->position < m_queuePos[size_t(b->route)]) {
                    m_queuePos[size_t(b->route)] = b->position;
                }
            }
        m_markedBoard.clear();
        m_markedArrival.clear();

        // Round -1 means no hit yet. Improvements within a round overwrite each other, so a round
        // adds at most one hit, and each hit is strictly better in time, then walk, than the one
        // before it.
        TargetHit hit{-1, 0, 0, -1};
        ArrivalLabel *arrivals = m_arrival.data() + size_t(k * m_stations);
        for (int r : m_queued) {
            const JourneyNetwork::Route &route = net.route(r);
            const int n = route.stationCount;
            const int boardable = net.boardablePositions(r);
            bool onTrain = false;
            // tau is the train's departure from position 0, so its time at any position is tau
            // plus the offset there. A smaller tau is an earlier train, wherever it was boarded.
            int tau = 0, boardPos = 0, boardWalk = 0, boardRound = 0;
            for (int p = m_queuePos[size_t(r)]; p < route.positions; ++p) {
                const int at = route.first + p;
                const int s = net.stopStation(at);
                if (onTrain) {
                    // On a ring, one lap at most.
                    if (p - boardPos >= n)
                        break;
                    const int time = tau + net.stopOffset(at);
                    Best &best = m_bestArrival[size_t(s)];
                    // An arrival has to beat what any round found for this station and also the
                    // best arrival at the target, as a ride that is already no better than that
                    // cannot lead to a better journey.
                    if ((best.stamp != m_stamp || before(time, boardWalk, best.time, best.walk)) &&
                        before(time, boardWalk, targetTime, targetWalk)) {
                        best = Best{time, boardWalk, k, m_stamp};
                        // tau is stored as it stands at this position. If the train was moved to a
                        // first departure on the way, the label holds the later train, and the
                        // ride's boarding time follows from that.
                        arrivals[s] =
                            ArrivalLabel{time, boardWalk, r, boardPos, p, tau, boardRound, m_stamp};
                        if (m_arrivalMark[size_t(s)] != tick) {
                            m_arrivalMark[size_t(s)] = tick;
                            m_markedArrival.push_back(s);
                        }
                        // The target, or a station a short walk from it.
                        if (s == target) {
                            targetTime = time;
                            targetWalk = boardWalk;
                            hit = TargetHit{k, time, boardWalk, -1};
                        } else if (m_endWalkStamp[size_t(s)] == m_stamp) {
                            const int walk = m_endWalk[size_t(s)];
                            // The bound includes the final walk, so a station near the target wins
                            // only if riding there and walking beats what was found so far.
                            // m_endWalk is valid only under the current stamp.
                            if (before(time + walk, boardWalk + walk, targetTime, targetWalk)) {
                                targetTime = time + walk;
                                targetWalk = boardWalk + walk;
                                hit = TargetHit{k, targetTime, targetWalk, s};
                            }
                        }
                    }
                    // These limits come after the arrival was recorded, because they concern
                    // riding on: a rider may still get off at a station whose last departure has
                    // gone. rideArrival and latestBoarding likewise check only the stations
                    // between boarding and alighting.
                    const int last = net.stopLast(at);
                    const int first = net.stopFirst(at);
                    if (last >= 0 && time > last + kLastTrainSlack) {
                        // Later than this station's last departure: the train
                        // ends its run here.
                        onTrain = false;
                    } else if (first >= 0 && time < first) {
                        // Earlier than its first departure: the train that
                        // runs on is that first one.
                        tau = first - net.stopOffset(at);
                    }
                }
                if (p >= boardable)
                    continue;
                // The label may come from any earlier round, not just the one before, because the
                // scan runs on past the marked position to stations made ready long ago. Its round
                // is therefore kept with the ride.
                const Best &ready = m_bestBoard[size_t(s)];
                if (ready.stamp != m_stamp || ready.round >= k)
                    continue;
                const int board = boardTime(ready.time, at);
                if (board < 0)
                    continue;
                const int newTau = board - net.stopOffset(at);
                // Even someone on the train changes to boarding here if that gives an earlier
                // train: with tau 900 on board and 600 possible from this station, 600 wins. At
                // equal tau the smaller walk decides.
                if (!onTrain || newTau < tau || (newTau == tau && ready.walk < boardWalk)) {
                    onTrain = true;
                    tau = newTau;
                    boardPos = p;
                    boardWalk = ready.walk;
                    boardRound = ready.round;
                }
            }
        }

        // Changes: on the spot, or to a station of the same name nearby.
        for (int s : m_markedArrival) {
            // The scans of this round are over, so arrivals[s] is final. Relaxing earlier could
            // let a board label refer to an arrival that a later route still overwrites.
            const ArrivalLabel &a = arrivals[s];
            const int time = a.time + kMinChange;
            // The change time counts as walking too, so of two equally early ways the one with
            // less changing and walking is preferred.
            const int walk = a.walk + kMinChange;
            relaxBoard(k, s, time, walk, s, kMinChange, targetTime);
            for (auto f = net.footpathsBegin(s), e = net.footpathsEnd(s); f != e; ++f)
                relaxBoard(k, f->to, time + f->seconds, walk + f->seconds, s,
                           kMinChange + f->seconds, targetTime);
        }
        if (hit.round == k)
            hits.push_back(hit);
    }
    return hits;
}

JourneyPlanner::Path JourneyPlanner::pathTo(int origin, int target, const TargetHit &hit) const {
    const JourneyNetwork &net = *m_network;
    Path path;
    // A hit of round 0 has no rides: the path is the walk from the origin alone.
    if (hit.round == 0) {
        path.endWalkFrom = origin;
        path.endWalk = hit.walk;
        return path;
    }
    int s = target;
    if (hit.via >= 0) {
        s = hit.via;
        path.endWalkFrom = hit.via;
        path.endWalk = m_endWalk[size_t(hit.via)];
    }
    int k = hit.round;
    while (k > 0) {
        // Walks backwards through the labels of the latest search, which must be the one that
        // produced this hit. Another search in between would have overwritten them.
        const ArrivalLabel &a = m_arrival[size_t(k * m_stations + s)];
        const int boardStation = net.stopStation(net.route(a.route).first + a.boardPos);
        const BoardLabel &b = m_board[size_t(a.boardRound * m_stations + boardStation)];
        const bool first = a.boardRound == 0;
        // The first ride carries no change, as a walk before it is kept apart in startWalk and
        // would otherwise be counted twice. Later rides carry the change before them, made outside
        // when the station left differs from the one boarded.
        path.rides.push_back(Ride{a.route, a.boardPos, a.alightPos, a.tau, first ? 0 : b.change,
                                  !first && b.from != boardStation});
        if (first) {
            if (b.from >= 0) {
                path.startWalkTo = boardStation;
                path.startWalk = b.change;
            }
            break;
        }
        // Goes on to the round in which the boarding label was made, which may be lower than k -
        // 1, so a hit of round 3 can consist of fewer than three rides.
        s = b.from;
        k = a.boardRound;
    }
    std::reverse(path.rides.begin(), path.rides.end());
    return path;
}

// The latest boarding of the first ride that still makes every ride and
// change that night, or -1 when no last train limits it.
int JourneyPlanner::latestBoarding(const std::vector<Ride> &rides) const {
    const JourneyNetwork &net = *m_network;
    int nextPlatform = kInf; // the latest time on the next ride's platform
    // Runs from the last ride to the first, because how late a ride may be boarded depends on when
    // the rider must stand on the platform of the next one.
    for (size_t i = rides.size(); i-- > 0;) {
        const Ride &ride = rides[i];
        const int base = net.route(ride.route).first;
        const int boardAt = base + ride.boardPos;
        const int boardOffset = net.stopOffset(boardAt);
        const int first = net.stopFirst(boardAt);
        const int last = net.stopLast(boardAt);
        // Latest boarding that still runs through and makes the next ride.
        int latestBoard = last >= 0 ? last : kInf;
        // At each station passed the train must not be later than its last departure plus the
        // slack. Taking off the ride time turns that into a limit at the boarding station: a limit
        // of 5000 there, 600 s down the line, allows boarding until 4400.
        for (int p = ride.boardPos + 1; p < ride.alightPos; ++p) {
            const int passLast = net.stopLast(base + p);
            if (passLast >= 0)
                latestBoard = std::min(latestBoard, passLast + kLastTrainSlack -
                                                        (net.stopOffset(base + p) - boardOffset));
        }
        if (nextPlatform < kInf)
            latestBoard =
                std::min(latestBoard, nextPlatform - rides[i + 1].changeSeconds -
                                          (net.stopOffset(base + ride.alightPos) - boardOffset));
        if (i == 0)
            return latestBoard >= kInf ? -1 : latestBoard;
        // Turns the latest boarding into the latest platform time, the reverse of boardTime. If
        // the last train itself will do, arriving right up to it is enough, as boardTime shortens
        // the wait. Otherwise the full wait must fit before the boarding.
        if (latestBoard >= kInf)
            nextPlatform = kInf;
        else if (last >= 0 && latestBoard >= last)
            nextPlatform = last; // on the platform any time before the last train
        else if (first >= 0 && first > latestBoard)
            return -1; // cannot happen for a journey found at some time
        else
            nextPlatform = latestBoard - kBoardingWait;
    }
    // Reached only when there are no rides.
    return -1;
}

// Each ride but the last on the latest train that still makes the next one:
// the same arrival, boarding as late as it can (the first train of the
// morning, not before the asked time).
void JourneyPlanner::boardLatest(std::vector<Ride> &rides) const {
    const JourneyNetwork &net = *m_network;
    // Starts at the last ride but one and goes backwards, so that next already has its final,
    // later tau. rides must not be empty, or size() - 1 would wrap; journeyOf checks this.
    for (size_t i = rides.size() - 1; i-- > 0;) {
        Ride &ride = rides[i];
        const Ride &next = rides[i + 1];
        const int base = net.route(ride.route).first;
        const int nextBoard =
            next.tau + net.stopOffset(net.route(next.route).first + next.boardPos);
        int tau =
            nextBoard - kBoardingWait - next.changeSeconds - net.stopOffset(base + ride.alightPos);
        const int last = net.stopLast(base + ride.boardPos);
        if (last >= 0)
            tau = std::min(tau, last - net.stopOffset(base + ride.boardPos));
        for (int p = ride.boardPos + 1; p < ride.alightPos; ++p) {
            const int passLast = net.stopLast(base + p);
            if (passLast >= 0)
                tau = std::min(tau, passLast + kLastTrainSlack - net.stopOffset(base + p));
        }
        // A ride is only ever moved later, so departures that respected the first trains still do.
        // The last ride stays as it is, and with it the arrival.
        ride.tau = std::max(ride.tau, tau);
    }
}

int JourneyPlanner::arrivalOf(const Ride &ride) const {
    return ride.tau + m_network->stopOffset(m_network->route(ride.route).first + ride.alightPos);
}

// When a train boarded at boardPos at `board` reaches alightPos, running on as
// the search lets it (no later than each station's last train, leaving none
// before its first); -1 when it stops short. *tau: its departure from the
// route's position 0.
int JourneyPlanner::rideArrival(int route, int boardPos, int alightPos, int board, int *tau) const {
    const JourneyNetwork &net = *m_network;
    const int base = net.route(route).first;
    // Works on the departure from position 0. Holding the train for a first departure shifts it
    // for all positions after, the same as in search. *tau is written only on success.
    int t = board - net.stopOffset(base + boardPos);
    for (int p = boardPos + 1; p < alightPos; ++p) {
        const int time = t + net.stopOffset(base + p);
        const int last = net.stopLast(base + p), first = net.stopFirst(base + p);
        if (last >= 0 && time > last + kLastTrainSlack)
            return -1;
        if (first >= 0 && time < first)
            t = first - net.stopOffset(base + p);
    }
    *tau = t;
    return t + net.stopOffset(base + alightPos);
}

// The search keeps the first of equally good ways, which may ride the long way
// round a ring, or out along a branch and back on another train that passes
// where the first one came from. Where a shorter way arrives no later, it is
// taken: round a ring the other way, or changing where the two rides first
// meet (or boarding the second ride at once). platform: when the rider is on
// the first ride's platform.
void JourneyPlanner::straighten(std::vector<Ride> &rides, int platform) const {
    const JourneyNetwork &net = *m_network;
    // Reads rides afresh at each call, so it sees the replacements made by the loops below.
    auto platformOf = [&](size_t i) {
        return i == 0 ? platform : arrivalOf(rides[i - 1]) + rides[i].changeSeconds;
    };
    for (size_t i = 0; i < rides.size(); ++i) {
        Ride &r = rides[i];
        const JourneyNetwork::Route &route = net.route(r.route);
        const JourneyNetwork::Line &line = net.line(route.line);
        const int n = route.stationCount;
        // Only a ring ride over more than half the stations can be shorter the other way. With n =
        // 10, a ride of 6 stops is tried (12 > 10) as one of 4, while one of 5 is left alone.
        if (!line.loop || 2 * (r.alightPos - r.boardPos) <= n)
            continue;
        const int other = line.route[1 - route.direction];
        const JourneyNetwork::Route &back = net.route(other);
        const int from = net.stopStation(route.first + r.boardPos);
        const int to = net.stopStation(route.first + r.alightPos);
        for (int bp = 0; bp < net.boardablePositions(other); ++bp) {
            if (net.stopStation(back.first + bp) != from)
                continue;
            for (int ap = bp + 1; ap < back.positions && ap - bp < n; ++ap) {
                if (net.stopStation(back.first + ap) != to)
                    continue;
                const int board = boardTime(platformOf(i), back.first + bp);
                int tau = 0;
                const int arrival = board < 0 ? -1 : rideArrival(other, bp, ap, board, &tau);
                // Taken only if it arrives no later, so the rides that follow still work
                // unchanged. The boarding station is the same, hence the change before it is kept.
                if (arrival >= 0 && arrival <= arrivalOf(r))
                    r = Ride{other, bp, ap, tau, r.changeSeconds, r.walkedOutside};
                break;
            }
            break;
        }
    }
    for (size_t i = 0; i + 1 < rides.size(); ++i) {
        // Copies, not references: both elements are overwritten or erased below while a and b are
        // still needed.
        const Ride a = rides[i];
        const Ride b = rides[i + 1];
        const int aBase = net.route(a.route).first, bBase = net.route(b.route).first;
        const int bBoardable = net.boardablePositions(b.route);
        bool changed = false;
        // Tries the stations of the first ride in order, so the earliest workable meeting point
        // wins. If a runs A, B, C and b runs C, B, D, the rider changes at B and saves going to C
        // and back.
        for (int q = a.boardPos; q < a.alightPos && !changed; ++q) {
            const int meet = net.stopStation(aBase + q);
            for (int p = b.boardPos + 1; p < b.alightPos && p < bBoardable; ++p) {
                if (net.stopStation(bBase + p) != meet)
                    continue;
                // Where b passes where a boarded, a is not needed at all.
                const bool skip = q == a.boardPos;
                const int ready =
                    skip ? platformOf(i) : a.tau + net.stopOffset(aBase + q) + kMinChange;
                const int board = boardTime(ready, bBase + p);
                int tau = 0;
                const int arrival =
                    board < 0 ? -1 : rideArrival(b.route, p, b.alightPos, board, &tau);
                if (arrival < 0 || arrival > arrivalOf(b))
                    break;
                if (skip) {
                    // The second ride takes the place of the first and inherits the change before
                    // it, since it is now boarded at the station where the first one was.
                    rides[i + 1] =
                        Ride{b.route, p, b.alightPos, tau, a.changeSeconds, a.walkedOutside};
                    rides.erase(rides.begin() + long(i));
                } else {
                    rides[i].alightPos = q;
                    rides[i + 1] = Ride{b.route, p, b.alightPos, tau, kMinChange, false};
                }
                changed = true;
                break;
            }
        }
        // The loop's ++i follows, so i - 2 leads to the pair before this one, and for i = 1 the
        // unsigned value wraps and comes back to 0, as size_t(-1) does below. It ends because each
        // replacement shortens the second ride.
        if (changed && i > 0)
            i -= 2; // look again at the change before this one
        else if (changed)
            i = size_t(-1);
    }
}

Journey JourneyPlanner::journeyOf(const Path &path, int origin, int target, int departure,
                                  Timing timing) const {
    const JourneyNetwork &net = *m_network;
    std::vector<Ride> rides = path.rides;
    // Comes before boardLatest and the legs, because it may drop or replace rides. The platform
    // time includes the first walk, if there is one.
    straighten(rides, departure + path.startWalk);
    if (timing == Timing::LateAsPossible && !rides.empty())
        boardLatest(rides);
    Journey journey;
    for (const Ride &ride : rides) {
        const JourneyNetwork::Route &route = net.route(ride.route);
        const JourneyNetwork::Line &line = net.line(route.line);
        const int boardAt = route.first + ride.boardPos;
        const int alightAt = route.first + ride.alightPos;
        JourneyLeg leg;
        leg.lineId = line.lineId;
        leg.line = line.name;
        leg.lineShort = line.shortName;
        leg.color = line.color;
        leg.loop = line.loop;
        const JourneyNetwork::Station &from = net.station(net.stopStation(boardAt));
        const JourneyNetwork::Station &to = net.station(net.stopStation(alightAt));
        leg.fromId = from.sid;
        leg.from = from.name;
        leg.toId = to.sid;
        leg.to = to.name;
        // On a ring there is no terminus to name, so the direction is given by the next station
        // after boarding. On other lines it is the last station of the route.
        const int towardsAt = line.loop ? boardAt + 1 : route.first + route.positions - 1;
        leg.towards = net.station(net.stopStation(towardsAt)).name;
        leg.stops = ride.alightPos - ride.boardPos;
        leg.depart = ride.tau + net.stopOffset(boardAt);
        leg.arrive = ride.tau + net.stopOffset(alightAt);
        leg.changeSeconds = ride.changeSeconds;
        leg.walkedOutside = ride.walkedOutside;
        leg.untimed = !net.stopTimed(boardAt);
        for (int at = boardAt; at <= alightAt; ++at) {
            // The ids include both ends, but a segment is named by its starting position, so the
            // alighting station's own segment is not part of the ride and is left out.
            leg.stationIds.append(net.station(net.stopStation(at)).sid);
            if (at < alightAt && !net.segmentTimed(at))
                leg.rideEstimated = true;
        }
        journey.walkSeconds += ride.changeSeconds;
        journey.estimated = journey.estimated || leg.untimed;
        journey.legs.append(leg);
    }
    auto walk = [&](int from, int to, int seconds) {
        JourneyWalk w;
        w.fromId = net.station(from).sid;
        w.from = net.station(from).name;
        w.toId = net.station(to).sid;
        w.to = net.station(to).name;
        w.seconds = seconds;
        return w;
    };
    if (path.startWalk > 0)
        journey.startWalk = walk(origin, path.startWalkTo, path.startWalk);
    if (path.endWalk > 0)
        journey.endWalk = walk(path.endWalkFrom, target, path.endWalk);
    journey.walkSeconds += path.startWalk + path.endWalk;
    // A journey on foot leaves at the asked time. With trains it leaves only as early as the first
    // boarding and the walk to it require, which may be later than asked.
    if (journey.legs.isEmpty()) {
        journey.depart = departure;
        journey.arrive = departure + path.endWalk;
    } else {
        journey.depart = journey.legs.first().depart - path.startWalk;
        journey.arrive = journey.legs.last().arrive + path.endWalk;
        if (timing == Timing::AsAsked) {
            const int latest = latestBoarding(rides);
            // The limit is for boarding, so the first walk comes off it. It is never reported
            // earlier than the departure of the journey itself.
            if (latest >= 0)
                journey.latestDeparture = std::max(latest - path.startWalk, journey.depart);
        }
    }
    journey.estimated = journey.estimated || !net.hasTimes();
    return journey;
}

QList<Journey> JourneyPlanner::found(int origin, int target, int departure, Timing timing) {
    QList<Journey> journeys;
    // The hits are turned into journeys before anything else searches, as pathTo still reads this
    // search's labels.
    for (const TargetHit &hit : search(origin, target, departure))
        journeys.append(journeyOf(pathTo(origin, target, hit), origin, target, departure, timing));
    return journeys;
}

QList<Journey> JourneyPlanner::choose(const QList<Journey> &candidates, bool arriveBy) const {
    // What a rider compares: arriving (or, arriving by a time, leaving) to
    // the minute, changes, walking; smaller is better.
    auto time = [arriveBy](const Journey &j) {
        // The departure is negated so that leaving later compares as smaller and the comparisons
        // below serve both kinds of question.
        return arriveBy ? -JourneyTime::minutes(j.depart) : JourneyTime::minutes(j.arrive);
    };
    // None is offered that another beats or equals on all three.
    QList<Journey> kept;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Journey &a = candidates.at(i);
        bool dominated = false;
        for (qsizetype o = 0; o < candidates.size() && !dominated; ++o) {
            if (o == i)
                continue;
            const Journey &b = candidates.at(o);
            const auto ka = std::tuple(time(a), a.transfers(), a.walkSeconds);
            const auto kb = std::tuple(time(b), b.transfers(), b.walkSeconds);
            const bool noWorse = std::get<0>(kb) <= std::get<0>(ka) &&
                                 std::get<1>(kb) <= std::get<1>(ka) &&
                                 std::get<2>(kb) <= std::get<2>(ka);
            // Of candidates equal on all three only the first stays: for a pair at 0 and 1, only
            // the second is dropped. Without o < i both would drop each other.
            dominated = noWorse && (kb != ka || o < i);
        }
        if (!dominated)
            kept.append(a);
    }
    if (kept.isEmpty())
        return kept;

    // On a full tie the earlier journey stays, as only a strictly better one replaces it.
    auto pick = [&](auto better) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < kept.size(); ++i)
            if (better(kept.at(i), kept.at(best)))
                best = i;
        return best;
    };
    const qsizetype soonest = pick([&](const Journey &a, const Journey &b) {
        return std::tuple(time(a), a.transfers(), a.walkSeconds) <
               std::tuple(time(b), b.transfers(), b.walkSeconds);
    });
    const qsizetype fewest = pick([&](const Journey &a, const Journey &b) {
        return std::tuple(a.transfers(), time(a), a.walkSeconds) <
               std::tuple(b.transfers(), time(b), b.walkSeconds);
    });
    const qsizetype leastWalk = pick([&](const Journey &a, const Journey &b) {
        return std::tuple(a.walkSeconds, time(a), a.transfers()) <
               std::tuple(b.walkSeconds, time(b), b.transfers());
    });
    QList<Journey> chosen;
    const std::pair<qsizetype, int> order[] = {
        {soonest, arriveBy ? Journey::LeavesLatest : Journey::Fastest},
        {fewest, Journey::FewestTransfers},
        {leastWalk, Journey::LeastWalking}};
    // The soonest (or latest leaving) is added first, so it heads the list, which plan relies on.
    // A journey that wins in several ways appears once with its flags combined.
    for (const auto &[index, flag] : order) {
        Journey candidate = kept.at(index);
        auto same = std::find_if(chosen.begin(), chosen.end(),
                                 [&](const Journey &j) { return j.sameRoute(candidate); });
        if (same != chosen.end()) {
            same->best |= flag;
            continue;
        }
        candidate.best = flag;
        chosen.append(candidate);
    }
    return chosen;
}

int JourneyPlanner::latestStart(int origin, int target, int from, int to, int maxRides,
                                int deadline) {
    auto makes = [&](int departure) {
        int best = -1;
        // Hits come in order of rounds and each is better than the last, so the last one within
        // maxRides is the earliest arrival possible with that many rides.
        for (const TargetHit &hit : search(origin, target, departure))
            if (hit.round <= maxRides)
                best = hit.time;
        return best >= 0 && best <= deadline;
    };
    if (!makes(from))
        return -1;
    if (makes(to))
        return to;
    // makes(lo), !makes(hi); to the minute.
    int lo = from / 60, hi = (to + 59) / 60;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (makes(mid * 60))
            lo = mid;
        else
            hi = mid;
    }
    return std::max(from, lo * 60);
}

JourneyPlan::Status JourneyPlanner::check(int fromId, int toId, int time, int *origin,
                                          int *target) const {
    const JourneyNetwork &net = *m_network;
    if (net.isEmpty())
        return JourneyPlan::Status::NoLines;
    *origin = net.stationIndex(fromId);
    *target = net.stationIndex(toId);
    // Unknown ids are caught before the comparison below, as two of them would both be -1 and pass
    // for the same station.
    if (*origin < 0 || *target < 0)
        return JourneyPlan::Status::UnknownStation;
    if (*origin == *target)
        return JourneyPlan::Status::SameStation;
    // The window is half open: kServiceDayStart itself is valid, the same moment 24 hours later is
    // not.
    if (time < kServiceDayStart || time >= kServiceDayStart + 24 * 3600)
        return JourneyPlan::Status::BadTime;
    return JourneyPlan::Status::Ok;
}

JourneyPlan JourneyPlanner::plan(int fromId, int toId, int departure) {
    JourneyPlan result;
    const JourneyNetwork &net = *m_network;
    result.estimated = !net.hasTimes();
    int origin = -1, target = -1;
    result.status = check(fromId, toId, departure, &origin, &target);
    if (result.status != JourneyPlan::Status::Ok)
        return result;
    // An empty list here means that search had no hit, because choose keeps at least one of any
    // candidates.
    result.journeys = choose(found(origin, target, departure, Timing::AsAsked), false);
    if (!result.journeys.isEmpty()) {
        // Without train times nobody knows whether a train still runs.
        if (!net.hasTimes() && departure >= kUnknownLastTrain &&
            !result.journeys.first().legs.isEmpty()) {
            result.journeys.clear();
            result.status = JourneyPlan::Status::LastTrainUnknown;
            return result;
        }
        result.status = JourneyPlan::Status::Ok;
        return result;
    }
    // Nothing tonight: the next morning's journeys, if any, and when the
    // last train that would have made it left.
    if (net.hasTimes() && departure > kServiceDayStart) {
        result.journeys =
            choose(found(origin, target, kServiceDayStart, Timing::LateAsPossible), false);
        if (!result.journeys.isEmpty()) {
            result.status = JourneyPlan::Status::NextMorning;
            // Any arrival counts here (kInf), so this is the last minute at which the journey
            // still worked that night. departure is known to fail, which bounds the halving.
            const int latest =
                latestStart(origin, target, kServiceDayStart, departure, kMaxRides, kInf);
            if (latest >= 0)
                for (const Journey &j : found(origin, target, latest, Timing::AsAsked))
                    result.lastTrain = std::max(
                        result.lastTrain, j.latestDeparture >= 0 ? j.latestDeparture : j.depart);
            return result;
        }
    }
    result.status = JourneyPlan::Status::Unreachable;
    return result;
}

JourneyPlan JourneyPlanner::planArriveBy(int fromId, int toId, int arrival) {
    JourneyPlan result;
    result.arriveBy = true;
    const JourneyNetwork &net = *m_network;
    result.estimated = !net.hasTimes();
    int origin = -1, target = -1;
    result.status = check(fromId, toId, arrival, &origin, &target);
    if (result.status != JourneyPlan::Status::Ok)
        return result;
    // Each number of rides that makes it from the first trains on: its
    // latest departure.
    const std::vector<TargetHit> earliest = search(origin, target, kServiceDayStart);
    if (earliest.empty()) {
        result.status = JourneyPlan::Status::Unreachable;
        return result;
    }
    QList<Journey> candidates;
    for (const TargetHit &first : earliest) {
        if (first.time > arrival)
            continue;
        // Each hit's number of rides becomes a limit, so a way with few changes gets its own
        // latest departure beside a later one that needs more.
        const int latest =
            latestStart(origin, target, kServiceDayStart, arrival, first.round, arrival);
        if (latest < 0)
            continue;
        // Searched again because latestStart leaves the labels of whichever departure it tried
        // last, and pathTo needs those of latest.
        const std::vector<TargetHit> hits = search(origin, target, latest);
        const TargetHit *best = nullptr;
        for (const TargetHit &hit : hits)
            if (hit.round <= first.round)
                best = &hit;
        if (!best || best->time > arrival)
            continue;
        Journey j =
            journeyOf(pathTo(origin, target, *best), origin, target, latest, Timing::AsAsked);
        // The journey already leaves as late as the asked arrival allows, so no later departure is
        // offered with it.
        j.latestDeparture = -1;
        candidates.append(j);
    }
    // Without train times nobody knows whether a train still runs late.
    const qsizetype late = net.hasTimes() ? 0 : candidates.removeIf([](const Journey &j) {
        return !j.legs.isEmpty() && j.depart >= kUnknownLastTrain;
    });
    result.journeys = choose(candidates, true);
    if (result.journeys.isEmpty())
        result.status =
            late > 0 ? JourneyPlan::Status::LastTrainUnknown : JourneyPlan::Status::TooEarly;
    return result;
}
