/*
 * Paints transit lines in two passes over the stored lines. The first joins the usable stations of
 * each line into one polyline, so a skipped station leaves its neighbours directly connected. If
 * the map is zoomed in far enough, the second merges stations shared between lines into single
 * marks, draws their dots, then fits names into the space left. Nothing is cached between calls:
 * marks, dots and name positions are worked out again from the lines and the projection on every
 * paint.
 */
#include "platform/ui/MapViewLinesLayer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct StationMark {
    QString name;
    Coordinate coordinate;
    QColor color;
    int lines = 0;
};

// One station served by several lines appears once per line; the name and a
// coordinate rounded to about ten metres identify it.
QString stationKey(const QString &name, const Coordinate &c) {
    // Rounding splits on fixed steps: latitudes 39.90751 and 39.90754 both give 399075, while
    // 39.90756 gives 399076 and so a separate station.
    return name + QLatin1Char('@') + QString::number(std::lround(c.latitude * 1e4)) +
           QLatin1Char(',') + QString::number(std::lround(c.longitude * 1e4));
}

} // namespace

bool MapViewLinesLayer::usable(const Coordinate &coordinate) {
    // Zero stands for a missing position, so a point exactly on the equator or the prime meridian
    // is left out too.
    return coordinate.isValid() && coordinate.latitude != 0.0 && coordinate.longitude != 0.0;
}

bool MapViewLinesLayer::showsStations(const MapViewProjection &projection) const {
    const CoordinateSpan span = projection.region().span;
    // The comparison is strict: a larger span equal to the limit still hides the stations.
    return std::max(span.latitudeDelta, span.longitudeDelta) < m_stationSpan;
}

void MapViewLinesLayer::paint(QPainter &painter, const MapViewProjection &projection) {
    painter.setRenderHint(QPainter::Antialiasing);
    const bool stations = showsStations(projection);
    const double width = stations ? 4.0 : 2.5;
    for (const Line &line : m_lines) {
        QPolygonF points;
        for (const Station &station : line.stations) {
            if (usable(station.coordinate))
                points << projection.pointForCoordinate(station.coordinate);
        }
        if (points.size() < 2)
            continue;
        // With two points, closing the loop would only draw the same segment again.
        if (line.loop && points.size() > 2)
            points << points.first();
        const QColor color = line.color.isValid() ? line.color : QColor(128, 128, 128);
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(points);
    }
    if (stations)
        paintStations(painter, projection);
}

void MapViewLinesLayer::paintStations(QPainter &painter, const MapViewProjection &projection) {
    QList<StationMark> marks;
    // Holds positions in marks rather than pointers, since append may move the elements. The sort
    // below makes these positions stale, so the lookup must be finished by then.
    QHash<QString, qsizetype> byKey;
    for (const Line &line : m_lines) {
        for (const Station &station : line.stations) {
            if (!usable(station.coordinate))
                continue;
            const QString key = stationKey(station.name, station.coordinate);
            auto found = byKey.constFind(key);
            if (found == byKey.constEnd()) {
                byKey.insert(key, marks.size());
                marks.append({station.name, station.coordinate,
                              line.color.isValid() ? line.color : QColor(128, 128, 128), 1});
            } else {
                // The first line seen gives the mark its colour; later ones only raise the count.
                marks[*found].lines += 1;
            }
        }
    }

    const QRectF view = projection.viewRect();
    // Wider than the view so that a dot cut by the edge still shows, and one just outside can
    // still have its name inside: a dot at x = -5 puts its right-hand name at x = 2.
    const QRectF margin = view.adjusted(-40, -20, 40, 20);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    // Interchanges first, so their names win the space.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const StationMark &a, const StationMark &b) { return a.lines > b.lines; });
    QList<QRectF> taken;
    // The pointers refer to elements of marks, which must not be changed or reordered from here
    // on.
    QList<QPair<QPointF, const StationMark *>> labels;
    for (const StationMark &mark : marks) {
        const QPointF at = projection.pointForCoordinate(mark.coordinate);
        if (!margin.contains(at))
            continue;
        const bool interchange = mark.lines > 1;
        const double r = interchange ? 5.5 : 4.0;
        painter.setPen(QPen(interchange ? QColor(40, 40, 40) : mark.color, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, r, r);
        // Every dot drawn claims its space before any name is placed, so no name box overlaps a
        // dot, whichever station it belongs to.
        taken.append(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        labels.append({at, &mark});
    }

    // Names right of the dot, else left, above or below; skipped when all collide.
    for (const auto &[at, mark] : labels) {
        const QSizeF size(metrics.horizontalAdvance(mark->name), metrics.height());
        // Must exceed the largest dot radius, 5.5, or each box could clash with the station's own
        // dot.
        const double gap = 7.0;
        const QRectF tries[] = {
            QRectF(QPointF(at.x() + gap, at.y() - size.height() / 2), size),
            QRectF(QPointF(at.x() - gap - size.width(), at.y() - size.height() / 2), size),
            QRectF(QPointF(at.x() - size.width() / 2, at.y() - gap - size.height()), size),
            QRectF(QPointF(at.x() - size.width() / 2, at.y() + gap), size),
        };
        for (const QRectF &box : tries) {
            if (!view.contains(box))
                continue;
            const bool clash = std::any_of(taken.cbegin(), taken.cend(),
                                           [&](const QRectF &t) { return t.intersects(box); });
            if (clash)
                continue;
            taken.append(box);
            QPainterPath path;
            // addText takes the baseline, hence the ascent added to the top of the box.
            path.addText(QPointF(box.left(), box.top() + metrics.ascent()), font, mark->name);
            painter.setPen(
                QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            // The pale outline goes first; filling the same path afterwards keeps the letters at
            // full weight over lines.
            painter.drawPath(path);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(30, 30, 30));
            painter.drawPath(path);
            break;
        }
    }
}

} // namespace platform
