#pragma once

#include "Classes/Journey/JourneyLeg.h"

#include <QJsonObject>
#include <QList>

// A walk at either end of a journey, in the street between two stations of
// one name (木樨地 of one line to 木樨地 of another).
struct JourneyWalk {
    int fromId = 0;
    QString from;
    int toId = 0;
    QString to;
    int seconds = 0; // 0: no walk

    bool isEmpty() const { return seconds <= 0; }
    int minutes() const;
};

// One way from the origin to the destination. Times are seconds of the
// service day; the clock texts come from JourneyTime.
struct Journey {
    // What the journey is best at among those offered (several may apply).
    enum Best { Fastest = 1, FewestTransfers = 2, LeastWalking = 4, LeavesLatest = 8 };

    // A walk from the origin to the first ride's station, and from the last
    // ride's station to the destination. A journey between two stations of
    // one name may be a walk alone: no legs, only endWalk.
    JourneyWalk startWalk;
    QList<JourneyLeg> legs;
    JourneyWalk endWalk;
    int best = 0;
    // Leaving the origin (the first train's departure less any walk to it)
    // and reaching the destination.
    int depart = 0;
    int arrive = 0;
    int walkSeconds = 0; // every change, platform to platform, and the walks at the ends
    // The latest time one can leave the origin (board the first train, less
    // any walk to it) and still make every ride and change that night;
    // never earlier than depart; -1 when no last train limits the journey
    // or it leaves the next morning.
    int latestDeparture = -1;
    // Some ride boards where the data have no times: clock times are
    // estimates and no last train could be checked there.
    bool estimated = false;

    int transfers() const { return legs.isEmpty() ? 0 : int(legs.size()) - 1; }
    int originId() const;
    int destinationId() const;
    int totalMinutes() const;
    int walkMinutes() const;
    // The same rides between the same stations.
    bool sameRoute(const Journey &other) const;

    // {"total_minutes", "transfers", "walk_minutes", "depart", "arrive",
    //  "latest_departure", "start_walk", "legs": [...], "end_walk"}; a walk
    // {"from_id", "from", "to_id", "to", "minutes"} or null; clock times null
    // when withTimes is false (a city without train times).
    QJsonObject toJson(bool withTimes) const;

    // What the journey is best in, as the planner names it ("最快、最少换乘").
    QString bestText() const;
    // The rows of the walks at the ends, as the screen and the command line
    // show them; "" when there is no such walk.
    QString startWalkText() const;
    QString endWalkText() const;
};
