/*
 * Draws a journey in layers over the map and works out the region that frames it. paint() goes
 * from bottom to top: white veil, ride lines with their station dots, change rings, names of the
 * changes, then the marked ends, so later steps cover earlier ones. Stops without a usable
 * position are skipped both there and in region().
 */
#include "Classes/UI/Metro/Journey/JourneyMapLayer.h"

#include "platform/ui/Font.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Zero in either coordinate counts as no position, because Stop uses 0, 0 for a station without
// one.
bool usable(const platform::Coordinate &c) {
    return c.isValid() && c.latitude != 0.0 && c.longitude != 0.0;
}

// The lines beneath show through this much.
const QColor kFade(255, 255, 255, 190);
const QColor kStart(40, 160, 70);
const QColor kEnd(220, 50, 40);

void drawMark(QPainter &painter, const QPointF &at, const QColor &colour, const QString &text) {
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(colour);
    painter.drawEllipse(at, 11, 11);
    painter.setPen(Qt::white);
    painter.setFont(platform::boldSystemFontOfSize(12));
    painter.drawText(QRectF(at.x() - 11, at.y() - 11, 22, 22), Qt::AlignCenter, text);
}

void drawName(QPainter &painter, const QPointF &at, const QString &name) {
    painter.setFont(platform::boldSystemFontOfSize(12));
    const QRectF box(at.x() + 14, at.y() - 9, 120, 18);
    // A white halo keeps the name readable over the lines.
    painter.setPen(QPen(QColor(255, 255, 255, 230), 3));
    // Copies of the text shifted by one unit in four directions form the halo; the dark text must
    // come last to lie on top.
    for (const QPointF &d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(box.translated(d), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, name);
}
} // namespace

platform::CoordinateRegion JourneyMapLayer::region() const {
    // The bounds start inside out, so the first usable stop sets both ends of each range.
    double minLat = 90, maxLat = -90, minLng = 180, maxLng = -180;
    bool any = false;
    for (const Ride &ride : m_rides)
        for (const Stop &s : ride.stops) {
            if (!usable(s.coordinate))
                continue;
            any = true;
            minLat = std::min(minLat, s.coordinate.latitude);
            maxLat = std::max(maxLat, s.coordinate.latitude);
            minLng = std::min(minLng, s.coordinate.longitude);
            maxLng = std::max(maxLng, s.coordinate.longitude);
        }
    if (!any)
        return {};
    platform::CoordinateRegion r;
    r.center = {(minLat + maxLat) / 2, (minLng + maxLng) / 2};
    // A third more than the journey covers, and never closer than about a
    // kilometre across.
    r.span.latitudeDelta = std::max(0.01, (maxLat - minLat) * 1.35);
    // Longitudes 121.40 to 121.60 span 0.20 and give 0.27; a single stop spans 0 and gets 0.01.
    r.span.longitudeDelta = std::max(0.01, (maxLng - minLng) * 1.35);
    return r;
}

void JourneyMapLayer::paint(QPainter &painter, const platform::MapViewProjection &projection) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(projection.viewRect(), kFade);

    QList<QPointF> changes;
    for (const Ride &ride : m_rides) {
        QPolygonF points;
        for (const Stop &s : ride.stops)
            if (usable(s.coordinate))
                points << projection.pointForCoordinate(s.coordinate);
        const QColor colour = ride.color.isValid() ? ride.color : QColor(128, 128, 128);
        painter.setBrush(Qt::NoBrush);
        // The white line, 9 wide, goes under the coloured one, 6 wide, which leaves a border of
        // 1.5 on each side.
        painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
        painter.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::white);
        for (const QPointF &p : points)
            painter.drawEllipse(p, 3, 3);
        if (!points.isEmpty())
            changes << points.first() << points.last();
    }
    // Where one ride ends and the next begins.
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(Qt::white);
    // The first and last points are the journey's ends and get marks instead. Two rides give four
    // points, of which 1 and 2 get rings; these coincide when both rides have the same position
    // for the change.
    for (qsizetype i = 1; i + 1 < changes.size(); ++i)
        painter.drawEllipse(changes[i], 6, 6);

    // The ends, with their names, and the names of the changes.
    const Stop *first = nullptr;
    const Stop *last = nullptr;
    for (const Ride &ride : m_rides)
        for (const Stop &s : ride.stops)
            if (usable(s.coordinate)) {
                if (!first)
                    first = &s;
                last = &s;
            }
    // The last ride is left out because the journey's end is named together with its mark below.
    for (qsizetype r = 0; r + 1 < m_rides.size(); ++r) {
        const QList<Stop> &stops = m_rides[r].stops;
        if (!stops.isEmpty() && usable(stops.last().coordinate))
            drawName(painter, projection.pointForCoordinate(stops.last().coordinate),
                     stops.last().name);
    }
    if (first) {
        const QPointF at = projection.pointForCoordinate(first->coordinate);
        drawMark(painter, at, kStart, QStringLiteral("起"));
        drawName(painter, at, first->name);
    }
    // With one usable stop both pointers are equal, and the start mark alone is drawn.
    if (last && last != first) {
        const QPointF at = projection.pointForCoordinate(last->coordinate);
        drawMark(painter, at, kEnd, QStringLiteral("终"));
        drawName(painter, at, last->name);
    }
    painter.restore();
}
