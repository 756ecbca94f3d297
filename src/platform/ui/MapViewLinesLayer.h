#pragma once

#include "platform/ui/MapViewLayer.h"

#include <QColor>
#include <QList>
#include <QString>

namespace platform {

// Draws transit lines: each as a polyline in its colour through its stations
// in order, and, once the map is zoomed in far enough, the stations as dots
// with their names. Stations without a usable coordinate (0 on either axis,
// NaN) are left out of both.
class MapViewLinesLayer : public MapViewLayer {
public:
    struct Station {
        QString name;
        Coordinate coordinate;
    };
    struct Line {
        QString name;
        QColor color; // invalid: drawn grey
        QList<Station> stations;
        bool loop = false; // the last station joins the first
    };

    static constexpr double kDefaultStationSpan = 0.08;

    void setLines(const QList<Line> &lines) { m_lines = lines; }
    const QList<Line> &lines() const { return m_lines; }
    // Stations and names show while the larger span of the map is below this.
    double stationSpan() const { return m_stationSpan; }
    void setStationSpan(double degrees) { m_stationSpan = degrees; }

    // Whether stations are drawn for a map showing this projection.
    bool showsStations(const MapViewProjection &projection) const;

    void paint(QPainter &painter, const MapViewProjection &projection) override;

private:
    static bool usable(const Coordinate &coordinate);
    void paintStations(QPainter &painter, const MapViewProjection &projection);

    QList<Line> m_lines;
    double m_stationSpan = kDefaultStationSpan;
};

} // namespace platform
