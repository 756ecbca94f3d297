/*
 * Draws a city's logo and its line map with QPainter, saves images as PNG, and checks beforehand
 * that the fonts can show the names. The map is laid out from the stations' coordinates: their
 * extent and spacing give the scale, and the scale gives the size of the picture. It is then
 * painted from back to front, with lines first, station rings over them, names last, and the
 * legend and footer below. Names are placed one after another, and each placed name becomes an
 * obstacle for those that follow. Text measuring and drawing need a running QGuiApplication.
 */
#include "CityImages.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace datagen {

namespace {

// Both the drawing and checkMapFont use this name, so the font that is checked is the one that is
// asked for.
const QString kFontFamily = QStringLiteral("WenQuanYi Micro Hei");

// The size is rounded because setPixelSize takes whole pixels.
QFont mapFont(qreal pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f(kFontFamily);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Text with a light halo so it stays readable where it crosses a line.
void haloText(QPainter &p, const QPointF &baseline, const QString &text, const QFont &font,
              const QColor &color, const QColor &halo = QColor(255, 255, 255, 235),
              qreal haloWidth = 4.5) {
    // The halo is stroked first and the letters are filled over it. The pen is centred on the
    // outline, so with the default width of 4.5 about 2.25 pixels show outside each letter while
    // the fill covers the inner half. In the other order the halo would eat into the strokes.
    QPainterPath path;
    path.addText(baseline, font, text);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(halo, haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

// Turns latitude and longitude into picture pixels on a flat map. The extent has to be known
// before kx, kx before scale, and scale before origin, and map() gives usable points only once all
// of them are set.
struct Projection {
    double minLat = 0, maxLat = 0, minLng = 0, maxLng = 0;
    double kx = 1;    // shrink of a degree of longitude at this latitude
    double scale = 1; // pixels per degree of latitude
    QPointF origin;

    // Latitude is subtracted from the maximum because y grows downwards in the picture, which
    // keeps north at the top. The north-west corner of the extent lands exactly on origin.
    QPointF map(double lat, double lng) const {
        return origin + QPointF((lng - minLng) * kx * scale, (maxLat - lat) * scale);
    }
    // One degree of latitude is about 111.32 km, so a scale of 6000 gives roughly 54 pixels per
    // km.
    double pixelsPerKm() const { return scale / 111.32; }
};

// A name waiting to be placed. The names are collected while the rings are drawn, so that every
// ring is already known as an obstacle when the first name looks for its spot.
struct Label {
    QString text;
    QPointF at; // station centre
    qreal radius;
    bool transfer;
};

} // namespace

QImage drawLogo(const City &city) {
    const int size = 114;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A city without a valid logo colour gets a neutral grey badge.
    const QColor base = city.logoColor.isValid() ? city.logoColor : QColor(90, 90, 90);
    QLinearGradient grad(0, 0, 0, size);
    grad.setColorAt(0, base.lighter(118));
    grad.setColorAt(1, base.darker(112));
    const QRectF badge(2, 2, size - 4, size - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawRoundedRect(badge, 24, 24);

    // The metro emblem: a ring around a track-like "M".
    const QPointF c(size / 2.0, 40);
    const qreal r = 25;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 5.5));
    p.drawEllipse(c, r, r);
    QPainterPath m;
    m.moveTo(c.x() - 13, c.y() + 13);
    m.lineTo(c.x() - 13, c.y() - 12);
    m.lineTo(c.x(), c.y() + 4);
    m.lineTo(c.x() + 13, c.y() - 12);
    m.lineTo(c.x() + 13, c.y() + 13);
    p.setPen(QPen(Qt::white, 5.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(m);

    // The city's name below, shrunk to fit.
    QFont f = mapFont(27, QFont::DemiBold);
    // Steps down one pixel at a time until the name fits into 98 pixels, which leaves 8 on either
    // side. It stops at 12 pixels even if the name is still too wide.
    while (QFontMetricsF(f).horizontalAdvance(city.name) > size - 16 && f.pixelSize() > 12)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 70, size, 36), Qt::AlignCenter, city.name);
    p.end();
    return img;
}

QImage drawLineMap(const City &city) {
    // Extent of the stations that have a position.
    Projection pr;
    bool any = false;
    for (const Station &s : city.stations) {
        if (!s.hasPosition())
            continue;
        // The first placed station sets all four bounds. Starting from the zeros in Projection
        // would stretch the extent to latitude 0, longitude 0.
        if (!any) {
            pr.minLat = pr.maxLat = s.lat;
            pr.minLng = pr.maxLng = s.lng;
            any = true;
        }
        pr.minLat = std::min(pr.minLat, s.lat);
        pr.maxLat = std::max(pr.maxLat, s.lat);
        pr.minLng = std::min(pr.minLng, s.lng);
        pr.maxLng = std::max(pr.maxLng, s.lng);
    }
    if (!any) { // nothing to place: a small frame around a notional point
        pr.minLat = pr.maxLat = 0;
        pr.minLng = pr.maxLng = 0;
    }
    // Degrees of longitude get shorter away from the equator; at 40 degrees north the factor is
    // about 0.77. One factor, taken at the middle latitude, serves the whole map.
    pr.kx = std::cos((pr.minLat + pr.maxLat) / 2 * M_PI / 180.0);
    // The lower bound keeps the divisions below from hitting zero when the stations share one
    // longitude or latitude, or when there is just one.
    const double spanX = std::max((pr.maxLng - pr.minLng) * pr.kx, 1e-3);
    const double spanY = std::max(pr.maxLat - pr.minLat, 1e-3);
    // Scale by how close stations sit, so names in the centre have room: most
    // neighbours about 48 pixels apart, the longer side between 4000 and 6000
    // pixels, never narrower than 2000.
    QList<double> nearest; // degrees (x already shrunk)
    for (int i = 0; i < city.stations.size(); ++i) {
        const Station &a = city.stations[i];
        if (!a.hasPosition())
            continue;
        double best = -1;
        for (int j = 0; j < city.stations.size(); ++j) {
            const Station &b = city.stations[j];
            if (i == j || !b.hasPosition())
                continue;
            const double d = std::hypot((a.lng - b.lng) * pr.kx, a.lat - b.lat);
            // Stations on the very same spot are passed over, since a distance of 0 says nothing
            // about the spacing. A best of -1 means that no neighbour has been found yet.
            if (d > 0 && (best < 0 || d < best))
                best = d;
        }
        if (best > 0)
            nearest.append(best);
    }
    std::sort(nearest.begin(), nearest.end());
    // Takes the value a quarter of the way up the sorted distances, so the dense centre decides
    // and far suburbs do not. With 8 distances this is the third smallest.
    const double typical = nearest.isEmpty() ? 0.01 : nearest[nearest.size() / 4];
    const double longSide = std::max(spanX, spanY);
    // For example, a typical distance of 0.008 degrees asks for 6000 pixels per degree. With a
    // long side of 0.8 degrees the limits are 5000 and 7500, so 6000 stands and that side becomes
    // 4800 pixels.
    pr.scale = std::clamp(48.0 / typical, 4000.0 / longSide, 6000.0 / longSide);
    // The minimum width wins over the limit on the longer side. A map 0.1 degrees wide and 0.5
    // high is raised to 19000 pixels per degree, which makes it 1900 wide and 9500 high.
    pr.scale = std::max(pr.scale, 1900.0 / spanX);

    const int margin = 110;
    const int header = 190;
    const qreal mapW = spanX * pr.scale;
    const qreal mapH = spanY * pr.scale;
    const int width = std::max(2000, int(std::ceil(mapW)) + 2 * margin);

    // Legend geometry depends on the width.
    const QFont legendFont = mapFont(22);
    int colW = 0;
    for (const Line &l : city.lines)
        colW = std::max(colW, int(QFontMetricsF(legendFont).horizontalAdvance(l.name)) + 90);
    colW = std::min(colW, 520);
    const int cols = std::max(1, (width - 2 * margin) / colW);
    // Rounds up so that a partly filled last row still gets its space: 20 lines in 6 columns need
    // 4 rows, and the legend is then 70 + 4 * 46 = 254 pixels high.
    const int rows = int((city.lines.size() + cols - 1) / cols);
    const int legendH = 70 + rows * 46;
    const int footer = 110;
    const int height = header + int(std::ceil(mapH)) + 2 * margin + legendH + footer;
    // Centres the map sideways, which matters when the minimum width of 2000 leaves more room than
    // the margins need.
    pr.origin = QPointF((width - mapW) / 2.0, header + margin);

    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(248, 247, 243));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Header.
    p.fillRect(QRect(0, 0, width, header - 30), QColor(255, 255, 255));
    p.fillRect(QRect(0, header - 36, width, 6), city.logoColor);
    p.setPen(QColor(30, 30, 30));
    p.setFont(mapFont(64, QFont::DemiBold));
    p.drawText(QPointF(margin, 92), city.name + QStringLiteral("地铁线路图"));
    int placed = 0;
    for (const Station &s : city.stations)
        placed += s.hasPosition() ? 1 : 0;
    const QList<int> used = city.usedStations();
    p.setFont(mapFont(26));
    p.setPen(QColor(95, 95, 95));
    p.drawText(QPointF(margin, 136), QStringLiteral("%1 Metro · %2 条线路 · %3 座车站")
                                         .arg(city.nameEn)
                                         .arg(city.lines.size())
                                         .arg(used.size()));

    // Lines: a white casing under all of them, then the colours, so crossings
    // stay clear.
    const auto linePath = [&](const Line &l) {
        QPainterPath path;
        bool started = false;
        for (const Stop &st : l.stops) {
            const Station &s = city.stations[st.station];
            // A stop without a position is left out, and the line runs straight from the stop
            // before it to the one after.
            if (!s.hasPosition())
                continue;
            const QPointF pt = pr.map(s.lat, s.lng);
            if (!started) {
                path.moveTo(pt);
                started = true;
            } else {
                path.lineTo(pt);
            }
        }
        // Closing the path adds the stretch from the last stop back to the first as an element of
        // its own, so the sampling for the names covers it too.
        if (l.circular && started)
            path.closeSubpath();
        return path;
    };
    QList<QPainterPath> paths;
    for (const Line &l : city.lines)
        paths.append(linePath(l));
    p.setBrush(Qt::NoBrush);
    for (const QPainterPath &path : paths) {
        p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    // Runs backwards so that the first line of the city is painted last and lies on top where
    // lines share a track. The paths have the same indexes as city.lines.
    for (int i = city.lines.size() - 1; i >= 0; --i) {
        p.setPen(QPen(city.lines[i].qcolor(), 7.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(paths[i]);
    }

    // Stations: interchanges as larger rings.
    const QMap<int, QList<int>> at = city.linesAtStation();
    QList<Label> labels;
    QList<QRectF> occupied;
    for (int si : used) {
        const Station &s = city.stations[si];
        if (!s.hasPosition())
            continue;
        const QList<int> lines = at.value(si);
        // A station on more than one line counts as an interchange and gets a dark ring. Any other
        // takes the colour of its single line, so a used station must have at least one line in
        // the map.
        const bool transfer = lines.size() > 1;
        const QPointF pt = pr.map(s.lat, s.lng);
        const qreal r = transfer ? 8.5 : 5.5;
        p.setBrush(Qt::white);
        p.setPen(QPen(transfer ? QColor(40, 40, 40) : city.lines[lines.first()].qcolor(),
                      transfer ? 3.2 : 2.8));
        p.drawEllipse(pt, r, r);
        occupied.append(QRectF(pt.x() - r, pt.y() - r, 2 * r, 2 * r));
        labels.append({s.name, pt, r, transfer});
    }

    // Names: interchanges first; each takes the first free spot around its
    // station, or the least crowded one.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label &a, const Label &b) { return a.transfer && !b.transfer; });
    const QFont nameFont = mapFont(18);
    const QFont transferFont = mapFont(20, QFont::DemiBold);
    // Names should keep off the lines too: sample every line as small squares.
    QList<QRectF> onLines;
    for (const QPainterPath &path : paths)
        for (int e = 1; e < path.elementCount(); ++e) {
            const QPointF a = path.elementAt(e - 1), b = path.elementAt(e);
            // A stretch of 60 pixels is cut into 10 steps and gives 11 squares; being 7 wide and 6
            // apart, they overlap without gaps. Very short stretches still get both of their ends.
            const int n = std::max(1, int(QLineF(a, b).length() / 6));
            for (int k = 0; k <= n; ++k) {
                const QPointF q = a + (b - a) * (double(k) / n);
                onLines.append(QRectF(q.x() - 3.5, q.y() - 3.5, 7, 7));
            }
        }
    // Reaches from the bottom of the white header down to the rule above the legend, so names are
    // kept out of both.
    const QRectF mapArea(0, header - 30, width, header + mapH + 2 * margin - (header - 30));
    for (const Label &lb : labels) {
        const QFont &f = lb.transfer ? transferFont : nameFont;
        const QFontMetricsF fm(f);
        const qreal w = fm.horizontalAdvance(lb.text);
        const qreal h = fm.ascent() + fm.descent();
        const qreal d = lb.radius + 4;
        const QPointF c = lb.at;
        // The order is the order of preference: right, left, above, below, then the four
        // diagonals. The offsets keep a name clear of its own ring, even diagonally: an
        // interchange has d = 12.5, and 0.7 of that is 8.75, just over its radius of 8.5.
        const QList<QPointF> topLefts = {
            {c.x() + d, c.y() - h / 2},
            {c.x() - d - w, c.y() - h / 2},
            {c.x() - w / 2, c.y() - d - h},
            {c.x() - w / 2, c.y() + d},
            {c.x() + d * 0.7, c.y() - d * 0.7 - h},
            {c.x() + d * 0.7, c.y() + d * 0.7},
            {c.x() - d * 0.7 - w, c.y() - d * 0.7 - h},
            {c.x() - d * 0.7 - w, c.y() + d * 0.7},
        };
        QRectF best;
        qreal bestCost = -1;
        for (const QPointF &tl : topLefts) {
            const QRectF r(tl, QSizeF(w, h));
            qreal cost = 0;
            // Leaving the map area costs so much that it happens only if the other spots are as
            // bad or worse.
            if (!mapArea.contains(r))
                cost += 1e7;
            for (const QRectF &o : std::as_const(occupied)) {
                const QRectF x = r.intersected(o);
                // Covering a ring or another name weighs four times as much as covering a line. An
                // overlap of 10 by 5 pixels costs 200 here and 50 on a line square.
                if (!x.isEmpty())
                    cost += 4 * x.width() * x.height();
            }
            for (const QRectF &o : std::as_const(onLines)) {
                const QRectF x = r.intersected(o);
                if (!x.isEmpty())
                    cost += x.width() * x.height();
            }
            // On equal cost the earlier spot stays, which keeps the order of preference. A spot
            // without any overlap ends the search at once.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = r;
            }
            if (cost == 0)
                break;
        }
        // The name is stored slightly enlarged, so later names keep a small gap to it.
        occupied.append(best.adjusted(-2, -1, 2, 1));
        haloText(p, QPointF(best.left(), best.top() + fm.ascent()), lb.text, f,
                 lb.transfer ? QColor(20, 20, 20) : QColor(55, 55, 55));
    }

    // Legend.
    const qreal legendTop = header + mapH + 2 * margin;
    p.setPen(QPen(QColor(215, 212, 205), 2));
    p.drawLine(QPointF(margin, legendTop), QPointF(width - margin, legendTop));
    p.setFont(legendFont);
    const QFontMetricsF lfm(legendFont);
    for (int i = 0; i < city.lines.size(); ++i) {
        const Line &l = city.lines[i];
        const qreal x = margin + (i % cols) * colW;
        const qreal y = legendTop + 40 + (i / cols) * 46;
        p.setPen(Qt::NoPen);
        p.setBrush(l.qcolor());
        p.drawRoundedRect(QRectF(x, y + 8, 46, 16), 8, 8);
        p.setPen(QColor(40, 40, 40));
        // The text starts 58 pixels into the column and may be colW - 70 wide, so it ends at least
        // 12 pixels before the next column.
        QString name = lfm.elidedText(l.name, Qt::ElideRight, colW - 70);
        p.drawText(QPointF(x + 58, y + 16 + lfm.ascent() / 2 - 2), name);
    }

    // Footer: scale bar, credit, and what is left out.
    const qreal footTop = legendTop + legendH;
    // Picks a round length that gives a bar of handy size. At 54 pixels per km, 10 km would be 540
    // pixels, which is over 250 but not over 600, so the bar stands for 5 km and is 270 pixels
    // long.
    const double km = pr.pixelsPerKm() * 10 > 600 ? 2 : (pr.pixelsPerKm() * 10 > 250 ? 5 : 10);
    const qreal barW = km * pr.pixelsPerKm();
    p.setPen(QPen(QColor(60, 60, 60), 3));
    const QPointF b0(margin, footTop + 30);
    p.drawLine(b0, b0 + QPointF(barW, 0));
    p.drawLine(b0 + QPointF(0, -8), b0 + QPointF(0, 8));
    p.drawLine(b0 + QPointF(barW, -8), b0 + QPointF(barW, 8));
    p.setFont(mapFont(20));
    p.drawText(b0 + QPointF(barW + 14, 7), QStringLiteral("%1 km").arg(km));
    p.setPen(QColor(110, 110, 110));
    p.setFont(mapFont(18));
    QString note = city.mapCredit;
    const int unplaced = int(used.size()) - placed;
    if (unplaced > 0)
        note += QStringLiteral("　　另有 %1 座车站暂无坐标，未在图中标出").arg(unplaced);
    p.drawText(QPointF(margin, footTop + 78), note);
    p.end();
    return img;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an existing picture as it was. The error pointer must not be null, since it is filled on
// failure.
bool savePng(const QImage &image, const QString &path, QString *error) {
    // The result is not looked at, because a folder that could not be made shows up when the file
    // is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    QImageWriter w(&f, "png");
    // zlib's middle level: half the time of its strongest (29 maps are built
    // with every build that changes data) for maps about 2% larger.
    w.setQuality(50);
    if (!w.write(image) || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, w.errorString());
        return false;
    }
    return true;
}

// Without this check Qt would quietly use some other font, and the names would change in look and
// width.
bool checkMapFont(QString *error) {
    if (!QFontDatabase::families().contains(kFontFamily)) {
        *error = QStringLiteral("the font \"%1\" is not installed (Debian: fonts-wqy-microhei)")
                     .arg(kFontFamily);
        return false;
    }
    return true;
}

// Lists each distinct name once, with the first character in it that neither font can draw; an
// empty list means all were found. The main font's family is not compared here, so checkMapFont
// should have passed before.
QStringList namesWithoutGlyphs(const QList<City> &cities) {
    // Qt falls back per character; the Droid fallback font covers rare
    // characters such as 㘵 in 清㘵 (Qingbu).
    const QRawFont raw = QRawFont::fromFont(mapFont(20));
    QFont fallbackFont(QStringLiteral("Droid Sans Fallback"));
    fallbackFont.setPixelSize(20);
    const QRawFont fallback = QRawFont::fromFont(fallbackFont);
    QStringList out;
    QSet<QString> seen;
    const auto check = [&](const QString &name) {
        if (seen.contains(name))
            return;
        seen.insert(name);
        // UCS-4 gives one value per character even where UTF-16 needs two. Spaces and control
        // characters are skipped, as they need no glyph. The family comparison matters because Qt
        // may hand back a different font when the fallback is not installed, and its glyphs must
        // not count.
        for (char32_t ch : name.toUcs4())
            if (ch > 0x20 && !raw.supportsCharacter(ch) &&
                !(fallback.familyName() == fallbackFont.family() &&
                  fallback.supportsCharacter(ch))) {
                out.append(
                    QStringLiteral("%1 (U+%2)").arg(name).arg(uint(ch), 4, 16, QLatin1Char('0')));
                return;
            }
    };
    for (const City &c : cities) {
        check(c.name);
        for (const Line &l : c.lines)
            check(l.name);
        for (const Station &s : c.stations)
            check(s.name);
    }
    return out;
}

} // namespace datagen
