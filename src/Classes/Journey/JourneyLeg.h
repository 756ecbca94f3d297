#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One ride of a journey: on one line in one direction, from boarding to
// alighting. Times are seconds of the service day (JourneyTime).
struct JourneyLeg {
    int lineId = 0;
    QString line;      // the line's name ("1号线")
    QString lineShort; // its badge text ("1")
    QColor color;
    int fromId = 0;
    QString from;
    int toId = 0;
    QString to;
    // The direction's terminus; on a ring the station after the boarding one.
    QString towards;
    bool loop = false;
    int stops = 0; // stations ridden past the boarding one, the alighting one included
    int depart = 0;
    int arrive = 0;
    // Changing onto this ride: seconds from alighting the previous one to
    // being on this platform (0 for the first ride), and whether that meant
    // walking to another station of the same name.
    int changeSeconds = 0;
    bool walkedOutside = false;
    // Whether the boarding station has no first/last times in this direction.
    bool untimed = false;
    // Whether some of the ride's time is estimated (no train times between
    // two of its stations).
    bool rideEstimated = false;
    // Every station of the ride in order, both ends included.
    QList<int> stationIds;

    int rideMinutes() const;
};
