#pragma once

#include "platform/ui/LocationManager.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace platform {

// Degrees of latitude and longitude a region covers.
struct CoordinateSpan {
    double latitudeDelta = 0.0;
    double longitudeDelta = 0.0;
    bool operator==(const CoordinateSpan &) const = default;
};

// A map region: its centre and span, in degrees.
struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion &) const = default;
};

// Spherical Mercator between coordinates and the points of a view of the
// given size. The scale is in pixels per degree of longitude; north is up.
class MapViewProjection {
public:
    static constexpr double kMaxLatitude = 85.0;

    MapViewProjection() = default;
    MapViewProjection(const Coordinate &center, double pixelsPerDegree, const QSizeF &viewSize);

    Coordinate center() const { return m_center; }
    double pixelsPerDegree() const { return m_scale; }
    QSizeF viewSize() const { return m_size; }
    QRectF viewRect() const { return QRectF(QPointF(0, 0), m_size); }

    QPointF pointForCoordinate(const Coordinate &coordinate) const;
    Coordinate coordinateForPoint(const QPointF &point) const;

    // What the view shows: centre and the spans between its edges.
    CoordinateRegion region() const;
    // Ground metres one pixel covers at the centre of the view.
    double metresPerPixel() const;

    // Mercator ordinate in degree units, so it compares with longitudes.
    static double mercatorY(double latitude);
    static double latitudeForMercatorY(double y);

private:
    Coordinate m_center;
    double m_scale = 1.0;
    QSizeF m_size;
    double m_centerY = 0.0;
};

} // namespace platform
