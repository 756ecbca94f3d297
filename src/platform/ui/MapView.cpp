/*
 * Draws a pannable, zoomable Mercator map from two values, the centre and the scale in pixels per
 * degree of longitude. Painting, hit testing and input handling build a projection from them on
 * demand. A scale of 0 means that no size was known yet, and the pending span stands in until a
 * resize fits it. Changes made by code are gathered into one report from the event loop, while
 * user input reports when the gesture ends. Each paint lays grid, shared layers, own layers, user
 * location and scale bar over one another in that order.
 */
#include "platform/ui/MapView.h"

#include "platform/ui/LocationManagerHub.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Closest zoom: about ten metres across a phone-wide view.
constexpr double kMaxScale = 3.0e6;
// Grid lines at least this far apart, in pixels.
constexpr double kGridMinSpacing = 70.0;
constexpr double kScaleBarMaxWidth = 90.0;
// A wheel gives no reliable sign of its end, so this long a pause after the last step counts as
// one.
constexpr int kWheelSettleMs = 250;

// One list for all maps of the process, created at first use. It has no lock, so it belongs to the
// thread that paints.
std::vector<std::shared_ptr<MapViewLayer>> &appLayers() {
    static std::vector<std::shared_ptr<MapViewLayer>> layers;
    return layers;
}

// Zero has to fail as well as NaN and infinity, because fitScale divides by the longitude span.
bool validSpan(const CoordinateSpan &span) {
    return std::isfinite(span.latitudeDelta) && std::isfinite(span.longitudeDelta) &&
           span.latitudeDelta > 0.0 && span.longitudeDelta > 0.0;
}

// Maps any finite longitude into -180 up to but not including 180: 190 becomes -170, -190 becomes
// 170, and 180 itself becomes -180. fmod keeps the sign of its input, hence the correction for
// negative remainders.
double wrapLongitude(double lng) {
    double wrapped = std::fmod(lng + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

QString degreesLabel(double value, int decimals, char positive, char negative) {
    const char hemisphere = value < 0 ? negative : positive;
    return QString::number(std::abs(value), 'f', decimals) + QStringLiteral("°") +
           QLatin1Char(hemisphere);
}

// The Mercator height (degree units) of a view centred at latitude whose top
// and bottom edges lie latitudeDelta apart. Views are symmetric in Mercator,
// not in latitude, so this is solved rather than taken as centre +/- half.
double mercatorExtent(double latitude, double latitudeDelta) {
    const double centerY = MapViewProjection::mercatorY(latitude);
    auto spanOf = [&](double extent) {
        return MapViewProjection::latitudeForMercatorY(centerY + extent / 2) -
               MapViewProjection::latitudeForMercatorY(centerY - extent / 2);
    };
    double low = 0.0;
    double high = 720.0;
    // A span close to 180 is out of reach, as Mercator never gets to the poles; the upper bound
    // then serves as the answer.
    if (spanOf(high) <= latitudeDelta)
        return high;
    // 80 halvings shrink the 720 degree interval below what a double can resolve, so no tolerance
    // test is needed.
    for (int i = 0; i < 80; ++i) {
        const double mid = (low + high) / 2;
        (spanOf(mid) < latitudeDelta ? low : high) = mid;
    }
    return (low + high) / 2;
}

// Pixels per degree of longitude at which span just fits into size.
double fitScale(const Coordinate &center, const CoordinateSpan &span, const QSizeF &size) {
    const double extentY = mercatorExtent(center.latitude, span.latitudeDelta);
    double scale = size.width() / span.longitudeDelta;
    if (extentY > 0)
        scale = std::min(scale, size.height() / extentY);
    return scale;
}

} // namespace

MapView::MapView(QWidget *parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
    grabGesture(Qt::PinchGesture);
    m_wheelSettle.setSingleShot(true);
    m_wheelSettle.setInterval(kWheelSettleMs);
    connect(&m_wheelSettle, &QTimer::timeout, this, [this] { reportRegionChange(false); });
    if (!size().isEmpty())
        m_scale = fittingScale(m_pendingSpan);
}

MapView::~MapView() = default;

// At this scale the 360 degrees of the world just span the view's width, so zooming out stops
// there.
double MapView::minScale() const {
    return viewSize().width() / 360.0;
}

// Reads m_center, because the Mercator height of a span depends on latitude; set the centre before
// calling this.
double MapView::fittingScale(const CoordinateSpan &span) const {
    return std::clamp(fitScale(m_center, span, viewSize()), minScale(), kMaxScale);
}

// Falls back to the size hint while either side is zero, so that projections made before layout
// have a usable size.
QSizeF MapView::viewSize() const {
    return width() > 0 && height() > 0 ? QSizeF(size()) : QSizeF(sizeHint());
}

// Without a stored scale this works one out for the call only; zoomAt and mouseMoveEvent store the
// scale they used.
MapViewProjection MapView::projection() const {
    const double scale = m_scale > 0 ? m_scale : fittingScale(m_pendingSpan);
    return MapViewProjection(m_center, scale, viewSize());
}

// Before the first fit the requested span comes back as it was given. Later the result is what the
// view really shows, which may exceed the request in one direction because of the aspect ratio.
CoordinateRegion MapView::region() const {
    if (m_scale <= 0)
        return {m_center, m_pendingSpan};
    return projection().region();
}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion &region) const {
    if (!region.center.isValid() || !validSpan(region.span))
        return region;
    const double scale =
        std::clamp(fitScale(region.center, region.span, viewSize()), minScale(), kMaxScale);
    return MapViewProjection(region.center, scale, viewSize()).region();
}

void MapView::setRegion(const CoordinateRegion &region, bool animated) {
    if (!region.center.isValid() || !validSpan(region.span))
        return;
    CoordinateSpan span = region.span;
    span.latitudeDelta = std::min(span.latitudeDelta, 180.0);
    span.longitudeDelta = std::min(span.longitudeDelta, 360.0);
    setCenterClamped(region.center);
    if (width() > 0 && height() > 0) {
        m_scale = fittingScale(span);
    } else {
        // Zero marks the fit as pending; resizeEvent does it once the view has a size.
        m_scale = 0.0;
        m_pendingSpan = span;
    }
    update();
    scheduleCodeChangeReport(animated);
}

void MapView::setCenterCoordinate(const Coordinate &center, bool animated) {
    if (!center.isValid())
        return;
    setCenterClamped(center);
    update();
    scheduleCodeChangeReport(animated);
}

// Setters, drags, zooms and key presses all store the centre through here, so it stays within the
// projection's latitude limit and in the wrapped longitude range.
void MapView::setCenterClamped(const Coordinate &center) {
    m_center.latitude = std::clamp(center.latitude, -MapViewProjection::kMaxLatitude,
                                   MapViewProjection::kMaxLatitude);
    m_center.longitude = wrapLongitude(center.longitude);
}

void MapView::setMapType(MapType type) {
    m_mapType = type;
    update();
}

// The early return also prevents a second connection to the hub, which would survive as a
// duplicate and repaint twice for each fix.
void MapView::setShowsUserLocation(bool shows) {
    if (shows == m_showsUserLocation)
        return;
    m_showsUserLocation = shows;
    auto *hub = LocationManagerHub::instance();
    if (shows)
        connect(hub, &LocationManagerHub::lastKnownLocationChanged, this,
                qOverload<>(&QWidget::update));
    else
        disconnect(hub, &LocationManagerHub::lastKnownLocationChanged, this, nullptr);
    update();
}

// No map is repainted from here; a new shared layer appears at each map's next paint. Adding the
// same layer twice paints it twice, and one removal takes out both entries.
void MapView::addSharedLayer(std::shared_ptr<MapViewLayer> layer) {
    if (layer)
        appLayers().push_back(std::move(layer));
}

void MapView::removeSharedLayer(const std::shared_ptr<MapViewLayer> &layer) {
    std::erase(appLayers(), layer);
}

std::vector<std::shared_ptr<MapViewLayer>> MapView::sharedLayers() {
    return appLayers();
}

void MapView::addLayer(std::shared_ptr<MapViewLayer> layer) {
    if (!layer)
        return;
    m_layers.push_back(std::move(layer));
    update();
}

void MapView::removeLayer(const std::shared_ptr<MapViewLayer> &layer) {
    std::erase(m_layers, layer);
    update();
}

QPointF MapView::convertCoordinate(const Coordinate &coordinate) const {
    return projection().pointForCoordinate(coordinate);
}

Coordinate MapView::convertPoint(const QPointF &point) const {
    return projection().coordinateForPoint(point);
}

// Several changes in one turn of the event loop give one report, animated if at least one of them
// was: setRegion(r, false) followed by setCenterCoordinate(c, true) reports once with true.
void MapView::scheduleCodeChangeReport(bool animated) {
    m_codeChangeAnimated = m_codeChangeAnimated || animated;
    if (m_codeChangePending)
        return;
    m_codeChangePending = true;
    QTimer::singleShot(0, this, [this] {
        // Both flags are cleared before reporting, so a delegate that moves the map again
        // schedules a fresh report instead of losing it.
        m_codeChangePending = false;
        const bool animated = m_codeChangeAnimated;
        m_codeChangeAnimated = false;
        reportRegionChange(animated);
    });
}

void MapView::reportRegionChange(bool animated) {
    // The delegate may close the screen that owns this map.
    QPointer<MapView> alive(this);
    if (m_delegate)
        m_delegate->mapView(this, animated);
    if (alive)
        emit regionDidChange(animated);
}

// Zooms so that the coordinate under anchor stays there. It does not report; callers do that when
// their gesture ends. Writing the test as !(factor > 0) rejects NaN too.
void MapView::zoomAt(const QPointF &anchor, double factor) {
    if (!m_zoomEnabled || !(factor > 0) || !std::isfinite(factor))
        return;
    const MapViewProjection before = projection();
    const Coordinate fixed = before.coordinateForPoint(anchor);
    const double scale = std::clamp(before.pixelsPerDegree() * factor, minScale(), kMaxScale);
    const double w = before.viewSize().width();
    const double h = before.viewSize().height();
    // Solves the projection for the centre. With width 400, anchor x 300 over longitude 116.5 and
    // scale going from 100 to 200, the centre moves from 115.5 to 116.5 - 100/200 = 116.0. The y
    // term has the opposite sign because screen y grows downwards and Mercator y grows northwards.
    const double lng = fixed.longitude - (anchor.x() - w / 2.0) / scale;
    const double y = MapViewProjection::mercatorY(fixed.latitude) + (anchor.y() - h / 2.0) / scale;
    m_scale = scale;
    setCenterClamped({MapViewProjection::latitudeForMercatorY(y), lng});
    update();
}

bool MapView::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Gesture:
        gestureEvent(static_cast<QGestureEvent *>(event));
        return true;
    case QEvent::NativeGesture: {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            m_pinching = true;
            // The value is the change since the previous event, so 0.05 means a factor of 1.05.
            zoomAt(native->position(), 1.0 + native->value());
            return true;
        }
        if (native->gestureType() == Qt::EndNativeGesture && m_pinching) {
            m_pinching = false;
            reportRegionChange(false);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void MapView::gestureEvent(QGestureEvent *event) {
    auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    event->accept(pinch);
    // scaleFactor is relative to the previous step, which suits zoomAt, as that multiplies the
    // current scale. The pinch centre comes in global coordinates.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        zoomAt(mapFromGlobal(pinch->centerPoint()), pinch->scaleFactor());
    if (pinch->state() == Qt::GestureStarted || pinch->state() == Qt::GestureUpdated) {
        m_pinching = true;
    } else if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
        if (m_pinching) {
            m_pinching = false;
            reportRegionChange(false);
        }
    }
}

void MapView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_scrollEnabled) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Lets a plain click end without a region report.
    m_dragMoved = false;
    m_dragLast = event->position();
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging || m_pinching) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - m_dragLast;
    m_dragLast = event->position();
    if (delta.isNull())
        return;
    const MapViewProjection p = projection();
    // Stores the scale in use, as m_scale may still be 0 here and is the divisor below.
    m_scale = p.pixelsPerDegree();
    // The ground follows the pointer, so the centre moves the other way: 50 pixels to the right at
    // 100 pixels per degree shifts it 0.5 degrees west. Vertical moves are made in Mercator units
    // for the same reason.
    const double lng = m_center.longitude - delta.x() / m_scale;
    const double y = MapViewProjection::mercatorY(m_center.latitude) + delta.y() / m_scale;
    setCenterClamped({MapViewProjection::latitudeForMercatorY(y), lng});
    m_dragMoved = true;
    update();
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A move inside the release itself still counts.
    if (event->position() != m_dragLast)
        mouseMoveEvent(event);
    // Cleared only now, because mouseMoveEvent ignores moves while no drag is on.
    m_dragging = false;
    event->accept();
    if (m_dragMoved) {
        m_dragMoved = false;
        reportRegionChange(false);
    }
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_zoomEnabled) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    zoomAt(event->position(), 2.0);
    reportRegionChange(false);
    event->accept();
}

void MapView::wheelEvent(QWheelEvent *event) {
    if (!m_zoomEnabled) {
        // Left unaccepted so that a parent, such as a scroll area, can use the wheel.
        event->ignore();
        return;
    }
    const QPoint angle = event->angleDelta();
    // Falls back to the horizontal angle, which is where Qt puts wheel turns on some platforms
    // while Alt is held.
    const int steps = angle.y() != 0 ? angle.y() : angle.x();
    if (steps != 0) {
        // One notch (120) zooms by the square root of two.
        zoomAt(event->position(), std::pow(2.0, steps / 240.0));
        m_wheelSettle.start();
    }
    // Devices that do announce the end get their report at once; stopping the timer prevents a
    // second one, and an idle timer means there was no zoom left to report.
    if (event->phase() == Qt::ScrollEnd && m_wheelSettle.isActive()) {
        m_wheelSettle.stop();
        reportRegionChange(false);
    }
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent *event) {
    const QPointF middle(width() / 2.0, height() / 2.0);
    // A quarter of the longer side: 150 pixels in a 400 x 600 view.
    const double pan = std::max(width(), height()) / 4.0;
    QPointF shift;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(middle, 2.0);
        break;
    case Qt::Key_Minus:
        zoomAt(middle, 0.5);
        break;
    case Qt::Key_Left:
        shift = {-pan, 0};
        break;
    case Qt::Key_Right:
        shift = {pan, 0};
        break;
    case Qt::Key_Up:
        shift = {0, -pan};
        break;
    case Qt::Key_Down:
        shift = {0, pan};
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Zoom keys leave shift null and go straight to the report. For arrows, the coordinate now
    // lying shift away from the middle becomes the new centre.
    if (!shift.isNull()) {
        if (!m_scrollEnabled)
            return;
        setCenterClamped(projection().coordinateForPoint(middle + shift));
        update();
    }
    reportRegionChange(false);
}

void MapView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A region set before the view had a size is fitted now; afterwards a
    // resize keeps the scale and shows more or less around the same centre.
    if (m_scale <= 0 && width() > 0 && height() > 0)
        m_scale = fittingScale(m_pendingSpan);
}

void MapView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MapViewProjection p = projection();
    const bool dark = m_mapType != MapType::Standard;
    painter.fillRect(rect(), dark ? QColor(0x26, 0x32, 0x38) : QColor(0xF1, 0xEE, 0xE7));
    paintGraticule(painter, p);
    // Works on a copy, so a layer that adds or removes layers while painting does not disturb the
    // loop. Shared layers come first and therefore lie beneath the map's own.
    std::vector<std::shared_ptr<MapViewLayer>> layers = appLayers();
    layers.insert(layers.end(), m_layers.begin(), m_layers.end());
    for (const auto &layer : layers) {
        painter.save();
        layer->paint(painter, p);
        painter.restore();
    }
    if (m_showsUserLocation)
        paintUserLocation(painter, p);
    paintScaleBar(painter, p);
}

void MapView::paintGraticule(QPainter &painter, const MapViewProjection &p) {
    static const double steps[] = {30,     10,     5,      2,       1,       0.5,    0.2,
                                   0.1,    0.05,   0.02,   0.01,    0.005,   0.002,  0.001,
                                   0.0005, 0.0002, 0.0001, 0.00005, 0.00002, 0.00001};
    double step = steps[0];
    // Takes the finest step whose lines keep the minimum spacing. At 100 pixels per degree a step
    // of 1 gives 100 and passes, 0.5 gives 50 and ends the search, so 1 is used. The coarsest step
    // is kept even if it is too tight.
    for (double s : steps) {
        if (s * p.pixelsPerDegree() < kGridMinSpacing)
            break;
        step = s;
    }
    // Just enough decimals for the step: 0.05 needs 2 and 30 needs 0. The small subtraction keeps
    // rounding in log10 from turning an exact 3 into 4.
    const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
    const bool dark = m_mapType != MapType::Standard;
    painter.save();
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 28), 0));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(9);
    painter.setFont(font);
    const QColor labelColor = dark ? QColor(255, 255, 255, 120) : QColor(0, 0, 0, 100);

    const Coordinate nw = p.coordinateForPoint({0, 0});
    const Coordinate se = p.coordinateForPoint({double(width()), double(height())});
    const double w = width();
    const double h = height();
    // Starts at the first multiple of step inside the view: from 116.3 with step 0.5 that is 233 *
    // 0.5 = 116.5.
    for (double lng = std::ceil(nw.longitude / step) * step; lng <= se.longitude; lng += step) {
        const double x = p.pointForCoordinate({p.center().latitude, lng}).x();
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        painter.save();
        painter.setPen(labelColor);
        painter.drawText(QPointF(x + 2, h - 26), degreesLabel(lng, decimals, 'E', 'W'));
        painter.restore();
    }
    // Runs from south to north, hence the start at the lower corner. Each y comes from the
    // projection, since equal latitude steps are not equally far apart in Mercator.
    for (double lat = std::ceil(se.latitude / step) * step; lat <= nw.latitude; lat += step) {
        const double y = p.pointForCoordinate({lat, p.center().longitude}).y();
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        painter.save();
        painter.setPen(labelColor);
        painter.drawText(QPointF(w - 58, y - 2), degreesLabel(lat, decimals, 'N', 'S'));
        painter.restore();
    }
    painter.restore();
}

void MapView::paintScaleBar(QPainter &painter, const MapViewProjection &p) {
    const double mpp = p.metresPerPixel();
    if (!(mpp > 0) || !std::isfinite(mpp))
        return;
    double length = 1.0;
    // Candidates rise through 1, 2, 5, 10, 20 and so on, so the last that fits is the longest. At
    // 10 metres per pixel 500 m takes 50 pixels and fits, 1000 m takes 100 and does not. If none
    // fits, 1 m remains.
    for (double magnitude = 1.0; magnitude < 1e8; magnitude *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * magnitude / mpp <= kScaleBarMaxWidth)
                length = m * magnitude;
        }
    }
    const double px = length / mpp;
    const QString label = length >= 1000 ? QString::number(length / 1000) + QStringLiteral(" km")
                                         : QString::number(length) + QStringLiteral(" m");
    const QPointF origin(10, height() - 10);
    const bool dark = m_mapType != MapType::Standard;
    painter.save();
    painter.setPen(QPen(dark ? Qt::white : QColor(60, 60, 60), 1.5));
    painter.drawLine(origin, origin + QPointF(px, 0));
    painter.drawLine(origin, origin + QPointF(0, -4));
    painter.drawLine(origin + QPointF(px, 0), origin + QPointF(px, -4));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(origin + QPointF(3, -4), label);
    painter.restore();
}

void MapView::paintUserLocation(QPainter &painter, const MapViewProjection &p) {
    const std::optional<Location> fix = LocationManagerHub::instance()->lastKnownLocation();
    if (!fix || !fix->coordinate.isValid())
        return;
    const QPointF at = p.pointForCoordinate(fix->coordinate);
    painter.save();
    const double mpp = p.metresPerPixel();
    if (fix->horizontalAccuracy > 0 && mpp > 0) {
        const double radius = fix->horizontalAccuracy / mpp;
        // A smaller circle would vanish behind the dot, whose radius is 7 plus its outline. An
        // accuracy of 50 m at 2 metres per pixel gives a radius of 25 and is drawn; a negative,
        // unknown accuracy never gets this far.
        if (radius > 9 && radius < 4000) {
            painter.setPen(QPen(QColor(42, 127, 255, 90), 1));
            painter.setBrush(QColor(42, 127, 255, 40));
            painter.drawEllipse(at, radius, radius);
        }
    }
    painter.setPen(QPen(Qt::white, 2.5));
    painter.setBrush(QColor(42, 127, 255));
    painter.drawEllipse(at, 7, 7);
    painter.restore();
}

} // namespace platform
