#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/MapView.h"

#include <QPointer>

class LocalMetroStationViewController;

namespace platform {
class ImageView;
class Label;
} // namespace platform

// The nearby screen's own map positioning: the user moves the map until the
// centre marker sits on the right place; "完成" hands the centre to the nearby
// screen, which searches around it. The process-wide position is left alone.
class MapPositionViewController : public BSViewController, public platform::MapViewDelegate {
    Q_OBJECT
public:
    // The span of the first appearance, in degrees on both axes.
    static constexpr double kFirstSpan = 0.005;

    explicit MapPositionViewController(QObject *parent = nullptr);
    ~MapPositionViewController() override;

    platform::MapView *mkMapView() const { return m_mkMapView; }
    platform::Label *lblMap() const { return m_lblMap; }
    platform::ImageView *centerMarker() const { return m_centerMarker; }
    LocalMetroStationViewController *localMetroViewController() const {
        return m_localMetroViewController;
    }
    void setLocalMetroViewController(LocalMetroStationViewController *controller) {
        m_localMetroViewController = controller;
    }
    // The centre the map last reported; 0 until it reports a change.
    float lat() const { return m_lat; }
    void setLat(float lat) { m_lat = lat; }
    float lng() const { return m_lng; }
    void setLng(float lng) { m_lng = lng; }
    int count() const { return m_count; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The map's region-did-change notification.
    void mapView(platform::MapView *mapView, bool animated) override;

    void locateDone();
    void backButtonClick();

private:
    platform::MapView *m_mkMapView = nullptr;
    platform::Label *m_lblMap = nullptr;
    platform::ImageView *m_centerMarker = nullptr;
    // The nearby screen presents this one and outlives it in normal use; the
    // guard covers a nearby screen torn down while the map is still up.
    QPointer<LocalMetroStationViewController> m_localMetroViewController;
    float m_lat = 0.0f;
    float m_lng = 0.0f;
    int m_count = 0;
};
