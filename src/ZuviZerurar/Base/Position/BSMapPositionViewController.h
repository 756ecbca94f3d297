#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Position/BSMapPositionViewControllerDelegate.h"
#include "platform/ui/MapView.h"

#include <QPointer>

namespace platform {
class ImageView;
class Label;
} // namespace platform

// Positioning by hand: a map centred on the current position with a fixed
// marker in the middle; the user moves the map under the marker and "完成"
// hands the map's centre to the listener. Built in code. The nearby screen's
// variant (MapPositionViewController) is this screen with another listener.
class BSMapPositionViewController : public BSViewController, public platform::MapViewDelegate {
    Q_OBJECT
public:
    // The span of the first appearance, in degrees on both axes (about half
    // a kilometre).
    static constexpr double kFirstSpan = 0.005;

    explicit BSMapPositionViewController(QObject *parent = nullptr);
    ~BSMapPositionViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The map's region-did-change notification: records the new centre.
    void mapView(platform::MapView *mapView, bool animated) override;

    // Hands the recorded centre to the listener (when both values are set)
    // and closes the screen.
    void locateDone();
    // Closes the screen; nothing is handed back.
    void backButtonClick();

    BSMapPositionViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(BSMapPositionViewControllerDelegate *delegate) { m_delegate = delegate; }
    float lat() const { return m_lat; }
    void setLat(float lat) { m_lat = lat; }
    float lng() const { return m_lng; }
    void setLng(float lng) { m_lng = lng; }
    platform::MapView *positionMapView() const { return m_positionMapView; }
    void setPositionMapView(platform::MapView *mapView);
    // The hint over the map and the centre marker (null before loadView).
    platform::Label *hintLabel() const { return m_hintLabel; }
    platform::ImageView *centerMarker() const { return m_centerMarker; }
    // How many times the screen has been about to appear.
    int count() const { return m_count; }

private:
    QPointer<platform::MapView> m_positionMapView;
    platform::Label *m_hintLabel = nullptr;
    platform::ImageView *m_centerMarker = nullptr;
    float m_lat = 0.0f;
    float m_lng = 0.0f;
    int m_count = 0;
    BSMapPositionViewControllerDelegate *m_delegate = nullptr;
};
