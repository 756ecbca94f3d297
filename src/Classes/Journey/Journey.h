#pragma once

#include "Classes/Journey/JourneyLeg.h"

#include <QJsonObject>
#include <QList>

// One way from the origin to the destination. Times are seconds of the
// service day; the clock texts come from JourneyTime.
struct Journey {
    // What the journey is best at among those offered (several may apply).
    enum Best { Fastest = 1, FewestTransfers = 2, LeastWalking = 4 };

    QList<JourneyLeg> legs;
    int best = 0;
    // The first train's departure and the last ride's arrival.
    int depart = 0;
    int arrive = 0;
    int walkSeconds = 0; // every change, platform to platform
    // The latest time at the origin that still makes every ride and
    // connection that night; -1 when no last train limits the journey.
    int latestDeparture = -1;
    // Some ride boards where the data have no times: clock times are
    // estimates and no last train could be checked there.
    bool estimated = false;

    int transfers() const { return legs.isEmpty() ? 0 : int(legs.size()) - 1; }
    int totalMinutes() const;
    int walkMinutes() const;
    // The same rides between the same stations.
    bool sameRoute(const Journey &other) const;

    // {"total_minutes", "transfers", "walk_minutes", "depart", "arrive",
    //  "latest_departure", "legs": [...]}; clock times null when withTimes is
    // false (a city without train times).
    QJsonObject toJson(bool withTimes) const;

    // What the journey is best in, as the planner names it ("最快、最少换乘").
    QString bestText() const;
};
