#pragma once

#include "platform/ui/MapViewLayer.h"

#include <QColor>
#include <QList>
#include <QString>

// One journey drawn over the city's lines: everything beneath it faded, each
// ride in its line's colour through its stations, the changes as rings and
// the two ends marked "起" and "终".
class JourneyMapLayer : public platform::MapViewLayer {
public:
    struct Stop {
        QString name;
        platform::Coordinate coordinate; // 0, 0 when the station has no position
    };
    struct Ride {
        QColor color;
        QList<Stop> stops;
    };

    void setRides(const QList<Ride> &rides) { m_rides = rides; }
    const QList<Ride> &rides() const { return m_rides; }
    // The region that shows every positioned stop with a margin; invalid
    // (zero span) when no stop has a position.
    platform::CoordinateRegion region() const;

    void paint(QPainter &painter, const platform::MapViewProjection &projection) override;

private:
    QList<Ride> m_rides;
};
