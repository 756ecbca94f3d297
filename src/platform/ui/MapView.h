#pragma once

#include "platform/ui/MapViewLayer.h"
#include "platform/ui/MapViewProjection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QGestureEvent;

namespace platform {

class MapView;

enum class MapType { Standard, Satellite, Hybrid };

// Callbacks are optional: the default bodies do nothing.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The visible region changed: a gesture ended, or a region set by code
    // has been applied (reported from the event loop, after setRegion returns).
    virtual void mapView(MapView *mapView, bool animated) {}
};

// An offline map: no tiles, no network. It draws a plain background, a
// graticule, a scale bar, the layers the app registers and, when asked, the
// user's location. Drag moves it; the wheel, a pinch, a double click and the
// +/- keys zoom it.
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    MapViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(MapViewDelegate *delegate) { m_delegate = delegate; }

    // The region shown. A region set by code is fitted to the view's aspect
    // ratio, so reading it back gives at least the span asked for on one axis
    // and exactly it on the other. Regions with a bad centre or span are ignored.
    CoordinateRegion region() const;
    void setRegion(const CoordinateRegion &region, bool animated = false);
    CoordinateRegion regionThatFits(const CoordinateRegion &region) const;
    Coordinate centerCoordinate() const { return m_center; }
    void setCenterCoordinate(const Coordinate &center, bool animated = false);

    MapType mapType() const { return m_mapType; }
    void setMapType(MapType type);
    // Draws the last known fix of the location service as a dot.
    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isZoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool enabled) { m_zoomEnabled = enabled; }

    // Layers drawn on every map of the process (the app's transit lines), below
    // each map's own layers. Main thread only.
    static void addSharedLayer(std::shared_ptr<MapViewLayer> layer);
    static void removeSharedLayer(const std::shared_ptr<MapViewLayer> &layer);
    static std::vector<std::shared_ptr<MapViewLayer>> sharedLayers();

    void addLayer(std::shared_ptr<MapViewLayer> layer);
    void removeLayer(const std::shared_ptr<MapViewLayer> &layer);
    const std::vector<std::shared_ptr<MapViewLayer>> &layers() const { return m_layers; }

    MapViewProjection projection() const;
    QPointF convertCoordinate(const Coordinate &coordinate) const;
    Coordinate convertPoint(const QPointF &point) const;

    QSize sizeHint() const override { return {320, 416}; }

signals:
    void regionDidChange(bool animated);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double fittingScale(const CoordinateSpan &span) const;
    // The size to project onto: the widget's, or its size hint before layout.
    QSizeF viewSize() const;
    double minScale() const;
    void setCenterClamped(const Coordinate &center);
    // Scales by factor keeping the coordinate under anchor where it is.
    void zoomAt(const QPointF &anchor, double factor);
    void gestureEvent(QGestureEvent *event);
    void reportRegionChange(bool animated);
    void scheduleCodeChangeReport(bool animated);
    void paintGraticule(QPainter &painter, const MapViewProjection &projection);
    void paintScaleBar(QPainter &painter, const MapViewProjection &projection);
    void paintUserLocation(QPainter &painter, const MapViewProjection &projection);

    MapViewDelegate *m_delegate = nullptr;
    Coordinate m_center{39.9075, 116.3972};
    // Pixels per degree of longitude; 0 until the view has a size to fit a span to.
    double m_scale = 0.0;
    CoordinateSpan m_pendingSpan{0.2, 0.2};
    MapType m_mapType = MapType::Standard;
    bool m_showsUserLocation = false;
    bool m_scrollEnabled = true;
    bool m_zoomEnabled = true;
    std::vector<std::shared_ptr<MapViewLayer>> m_layers;

    // Drag state.
    bool m_dragging = false;
    bool m_dragMoved = false;
    QPointF m_dragLast;
    // Wheel steps arrive in bursts; the gesture ends when they stop.
    QTimer m_wheelSettle;
    bool m_pinching = false;
    bool m_codeChangePending = false;
    bool m_codeChangeAnimated = false;
};

} // namespace platform
