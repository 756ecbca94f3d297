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
        // A late question in a city without train times: whether a train
        // still runs is not known, so no journey is offered.
        LastTrainUnknown,
        TooEarly, // arriving by: no journey arrives by then
    };

    Status status = Status::Unreachable;
    QList<Journey> journeys;
    // The city has no train times: every time is an estimate and no last
    // train is checked.
    bool estimated = false;
    // Arriving by the asked time: the latest departures that make it.
    bool arriveBy = false;
    // NextMorning: when the last train that would have made the journey left
    // the origin that night (seconds of the service day), -1 if unknown.
    int lastTrain = -1;

    bool hasJourneys() const { return !journeys.isEmpty(); }
    // What the rider is told of estimated times beneath the journeys ("" when
    // every time shown comes from the timetable).
    QString estimateNote() const;
    // What the rider reads when there is no journey at the asked time; "" on Ok.
    QString message() const;
};
