/*
 * Converts between coordinates and view points by way of Mercator ordinates measured in degrees,
 * so one scale serves both axes. The constructor stores the centre's ordinate, which later
 * conversions in either direction measure from. Converting a point back, region() and
 * metresPerPixel() divide by the scale, so they need it to be non-zero.
 */
#include "platform/ui/MapViewProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
constexpr double kEarthRadius = 6378137.0; // metres, as web maps use

} // namespace

MapViewProjection::MapViewProjection(const Coordinate &center, double pixelsPerDegree,
                                     const QSizeF &viewSize)
    : m_center(center), m_scale(pixelsPerDegree), m_size(viewSize),
      m_centerY(mercatorY(center.latitude)) {}

double MapViewProjection::mercatorY(double latitude) {
    // The ordinate grows without bound towards the poles, so the clamp keeps it finite. Latitude
    // 60 gives about 75.46, and latitudeForMercatorY turns that back into 60.
    const double lat = std::clamp(latitude, -89.9, 89.9) * kRadPerDeg;
    return std::log(std::tan(std::numbers::pi / 4.0 + lat / 2.0)) / kRadPerDeg;
}

double MapViewProjection::latitudeForMercatorY(double y) {
    return (2.0 * std::atan(std::exp(y * kRadPerDeg)) - std::numbers::pi / 2.0) / kRadPerDeg;
}

QPointF MapViewProjection::pointForCoordinate(const Coordinate &coordinate) const {
    const double x = m_size.width() / 2.0 + (coordinate.longitude - m_center.longitude) * m_scale;
    // Subtracted because view y grows downwards while latitude grows northwards.
    const double y = m_size.height() / 2.0 - (mercatorY(coordinate.latitude) - m_centerY) * m_scale;
    return {x, y};
}

Coordinate MapViewProjection::coordinateForPoint(const QPointF &point) const {
    const double lng = m_center.longitude + (point.x() - m_size.width() / 2.0) / m_scale;
    const double y = m_centerY - (point.y() - m_size.height() / 2.0) / m_scale;
    return {latitudeForMercatorY(y), lng};
}

CoordinateRegion MapViewProjection::region() const {
    const double halfY = m_size.height() / 2.0 / m_scale;
    // Each edge is converted separately because latitude is not linear in y; away from the equator
    // the centre is not midway between them.
    const double north = latitudeForMercatorY(m_centerY + halfY);
    const double south = latitudeForMercatorY(m_centerY - halfY);
    return {m_center, {north - south, m_size.width() / m_scale}};
}

double MapViewProjection::metresPerPixel() const {
    const double metresPerDegree = kEarthRadius * kRadPerDeg;
    // A degree of longitude shrinks with the cosine of latitude: at latitude 60 and 1000 pixels
    // per degree, a pixel covers about 55.7 metres, half the equator's 111.3.
    return metresPerDegree * std::cos(m_center.latitude * kRadPerDeg) / m_scale;
}

} // namespace platform
