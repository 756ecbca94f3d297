#include "Classes/Journey/JourneyPlanner.h"

#include "Classes/Journey/JourneyCosts.h"

#include <algorithm>
#include <climits>
#include <tuple>

using namespace JourneyCosts;

namespace {

constexpr int kInf = INT_MAX / 2;
constexpr int kRounds = kMaxRides + 1; // round 0 holds the origin

// Lexicographic (time, walk).
bool before(int time, int walk, int otherTime, int otherWalk) {
    return time < otherTime || (time == otherTime && walk < otherWalk);
}

} // namespace

JourneyPlanner::JourneyPlanner(std::shared_ptr<const JourneyNetwork> network)
    : m_network(std::move(network)) {
    if (!m_network)
        m_network = std::make_shared<JourneyNetwork>();
    m_stations = m_network->stationCount();
    const size_t s = size_t(m_stations);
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
}

void JourneyPlanner::nextStamp() {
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
        m_stamp = 1;
    }
}

// When a rider on the platform at `platform` leaves on a train at position
// `at`, or -1 when the last train has gone.
int JourneyPlanner::boardTime(int platform, int at) const {
    const JourneyNetwork &net = *m_network;
    const int last = net.stopLast(at);
    if (last >= 0 && platform > last)
        return -1;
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
    Best &best = m_bestBoard[size_t(station)];
    if (best.stamp == m_stamp && !before(time, walk, best.time, best.walk))
        return;
    best = Best{time, walk, round, m_stamp};
    m_board[size_t(round * m_stations + station)] = BoardLabel{time, walk, from, change, m_stamp};
    if (m_boardMark[size_t(station)] != m_tick) {
        m_boardMark[size_t(station)] = m_tick;
        m_markedBoard.push_back(station);
    }
}

std::vector<int> JourneyPlanner::search(int origin, int target, int departure) {
    const JourneyNetwork &net = *m_network;
    nextStamp();
    ++m_tick;
    m_markedBoard.clear();
    relaxBoard(0, origin, departure, 0, -1, 0, kInf);

    std::vector<int> improved;
    int targetTime = kInf, targetWalk = kInf;
    for (int k = 1; k < kRounds && !m_markedBoard.empty(); ++k) {
        ++m_tick;
        const std::uint32_t tick = m_tick;
        m_queued.clear();
        for (int s : m_markedBoard)
            for (auto b = net.boardingsBegin(s), e = net.boardingsEnd(s); b != e; ++b) {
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

        ArrivalLabel *arrivals = m_arrival.data() + size_t(k * m_stations);
        for (int r : m_queued) {
            const JourneyNetwork::Route &route = net.route(r);
            const int n = route.stationCount;
            const int boardable = net.boardablePositions(r);
            bool onTrain = false;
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
                    if ((best.stamp != m_stamp || before(time, boardWalk, best.time, best.walk)) &&
                        before(time, boardWalk, targetTime, targetWalk)) {
                        best = Best{time, boardWalk, k, m_stamp};
                        arrivals[s] =
                            ArrivalLabel{time, boardWalk, r, boardPos, p, tau, boardRound, m_stamp};
                        if (m_arrivalMark[size_t(s)] != tick) {
                            m_arrivalMark[size_t(s)] = tick;
                            m_markedArrival.push_back(s);
                        }
                        if (s == target) {
                            targetTime = time;
                            targetWalk = boardWalk;
                        }
                    }
                    // Later than this station's last departure: the train
                    // ends its run here.
                    const int last = net.stopLast(at);
                    if (last >= 0 && time > last + kLastTrainSlack)
                        onTrain = false;
                }
                if (p >= boardable)
                    continue;
                const Best &ready = m_bestBoard[size_t(s)];
                if (ready.stamp != m_stamp || ready.round >= k)
                    continue;
                const int board = boardTime(ready.time, at);
                if (board < 0)
                    continue;
                const int newTau = board - net.stopOffset(at);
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
            const ArrivalLabel &a = arrivals[s];
            const int time = a.time + kMinChange;
            const int walk = a.walk + kMinChange;
            relaxBoard(k, s, time, walk, s, kMinChange, targetTime);
            for (auto f = net.footpathsBegin(s), e = net.footpathsEnd(s); f != e; ++f)
                relaxBoard(k, f->to, time + f->seconds, walk + f->seconds, s,
                           kMinChange + f->seconds, targetTime);
        }
        const ArrivalLabel &reached = arrivals[target];
        if (reached.stamp == m_stamp && m_bestArrival[size_t(target)].round == k)
            improved.push_back(k);
    }
    return improved;
}

std::vector<JourneyPlanner::Ride> JourneyPlanner::ridesTo(int target, int round) const {
    const JourneyNetwork &net = *m_network;
    std::vector<Ride> rides;
    int s = target;
    int k = round;
    while (k > 0) {
        const ArrivalLabel &a = m_arrival[size_t(k * m_stations + s)];
        const int boardStation = net.stopStation(net.route(a.route).first + a.boardPos);
        const BoardLabel &b = m_board[size_t(a.boardRound * m_stations + boardStation)];
        rides.push_back(Ride{a.route, a.boardPos, a.alightPos, a.tau, b.from < 0 ? 0 : b.change,
                             b.from >= 0 && b.from != boardStation});
        if (b.from < 0)
            break;
        s = b.from;
        k = a.boardRound;
    }
    std::reverse(rides.begin(), rides.end());
    return rides;
}

int JourneyPlanner::latestDeparture(const std::vector<Ride> &rides) const {
    const JourneyNetwork &net = *m_network;
    int nextPlatform = kInf;
    for (size_t i = rides.size(); i-- > 0;) {
        const Ride &ride = rides[i];
        const int base = net.route(ride.route).first;
        const int boardAt = base + ride.boardPos;
        const int boardOffset = net.stopOffset(boardAt);
        const int first = net.stopFirst(boardAt);
        const int last = net.stopLast(boardAt);
        // Latest boarding that still runs through and makes the next ride.
        int latestBoard = last >= 0 ? last : kInf;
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
        if (latestBoard >= kInf)
            nextPlatform = kInf;
        else if (last >= 0 && latestBoard >= last)
            nextPlatform = last; // on the platform any time before the last train
        else if (first >= 0 && first > latestBoard)
            return -1; // cannot happen for a journey found at some time
        else
            nextPlatform = latestBoard - kBoardingWait;
    }
    return nextPlatform >= kInf ? -1 : nextPlatform;
}

Journey JourneyPlanner::journeyOf(const std::vector<Ride> &rides) const {
    const JourneyNetwork &net = *m_network;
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
        const int towardsAt = line.loop ? boardAt + 1 : route.first + route.positions - 1;
        leg.towards = net.station(net.stopStation(towardsAt)).name;
        leg.stops = ride.alightPos - ride.boardPos;
        leg.depart = ride.tau + net.stopOffset(boardAt);
        leg.arrive = ride.tau + net.stopOffset(alightAt);
        leg.changeSeconds = ride.changeSeconds;
        leg.walkedOutside = ride.walkedOutside;
        leg.untimed = net.stopFirst(boardAt) < 0 || net.stopLast(boardAt) < 0;
        for (int at = boardAt; at <= alightAt; ++at)
            leg.stationIds.append(net.station(net.stopStation(at)).sid);
        journey.walkSeconds += ride.changeSeconds;
        journey.estimated = journey.estimated || leg.untimed;
        journey.legs.append(leg);
    }
    if (!journey.legs.isEmpty()) {
        journey.depart = journey.legs.first().depart;
        journey.arrive = journey.legs.last().arrive;
    }
    journey.latestDeparture = latestDeparture(rides);
    journey.estimated = journey.estimated || !net.hasTimes();
    return journey;
}

QList<Journey> JourneyPlanner::choose(int origin, int target, int departure) {
    const std::vector<int> rounds = search(origin, target, departure);
    QList<Journey> found;
    for (int k : rounds)
        found.append(journeyOf(ridesTo(target, k)));
    if (found.isEmpty())
        return found;

    // Rounds improve the arrival: the last found is the fastest, the first
    // the one with fewest changes.
    auto pick = [&](auto better) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < found.size(); ++i)
            if (better(found.at(i), found.at(best)))
                best = i;
        return best;
    };
    const qsizetype fastest = pick([](const Journey &a, const Journey &b) {
        return std::tuple(a.arrive, a.transfers(), a.walkSeconds) <
               std::tuple(b.arrive, b.transfers(), b.walkSeconds);
    });
    const qsizetype fewest = pick([](const Journey &a, const Journey &b) {
        return std::tuple(a.transfers(), a.arrive, a.walkSeconds) <
               std::tuple(b.transfers(), b.arrive, b.walkSeconds);
    });
    const qsizetype leastWalk = pick([](const Journey &a, const Journey &b) {
        return std::tuple(a.walkSeconds, a.arrive, a.transfers()) <
               std::tuple(b.walkSeconds, b.arrive, b.transfers());
    });
    QList<Journey> chosen;
    const std::pair<qsizetype, int> order[] = {{fastest, Journey::Fastest},
                                               {fewest, Journey::FewestTransfers},
                                               {leastWalk, Journey::LeastWalking}};
    for (const auto &[index, flag] : order) {
        Journey candidate = found.at(index);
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

JourneyPlan JourneyPlanner::plan(int fromId, int toId, int departure) {
    JourneyPlan result;
    const JourneyNetwork &net = *m_network;
    result.estimated = !net.hasTimes();
    if (net.isEmpty()) {
        result.status = JourneyPlan::Status::NoLines;
        return result;
    }
    const int origin = net.stationIndex(fromId);
    const int target = net.stationIndex(toId);
    if (origin < 0 || target < 0) {
        result.status = JourneyPlan::Status::UnknownStation;
        return result;
    }
    if (origin == target) {
        result.status = JourneyPlan::Status::SameStation;
        return result;
    }
    if (departure < kServiceDayStart || departure >= kServiceDayStart + 24 * 3600) {
        result.status = JourneyPlan::Status::BadTime;
        return result;
    }
    result.journeys = choose(origin, target, departure);
    if (!result.journeys.isEmpty()) {
        result.status = JourneyPlan::Status::Ok;
        return result;
    }
    // Nothing tonight: the first trains of the next morning, if any.
    if (net.hasTimes() && departure > kServiceDayStart) {
        result.journeys = choose(origin, target, kServiceDayStart);
        if (!result.journeys.isEmpty()) {
            result.status = JourneyPlan::Status::NextMorning;
            return result;
        }
    }
    result.status = JourneyPlan::Status::Unreachable;
    return result;
}
