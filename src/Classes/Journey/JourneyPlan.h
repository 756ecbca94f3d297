#pragma once

#include "Classes/Journey/Journey.h"

#include <QList>
#include <QString>

// The planner's answer to one question: the journeys to offer, or why there
// are none.
struct JourneyPlan {
    enum class Status {
        Ok,             // journeys at the asked time
        NextMorning,    // the last train has gone: the next morning's first journeys
        Unreachable,    // no line connects the two stations
        SameStation,    // origin and destination are one station
        UnknownStation, // a station id the city does not have (or no longer has)
        NoLines,        // the city has no lines
        BadTime,        // the departure time is not a time of day
    };

    Status status = Status::Unreachable;
    QList<Journey> journeys;
    // The city has no train times: every time is an estimate and no last
    // train is checked.
    bool estimated = false;

    bool hasJourneys() const { return !journeys.isEmpty(); }
    // What the rider reads when there is no journey at the asked time; "" on Ok.
    QString message() const;
};
