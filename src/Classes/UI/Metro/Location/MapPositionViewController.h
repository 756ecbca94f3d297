#pragma once

#include "ZuviZerurar/Base/Position/BSMapPositionViewController.h"
#include "ZuviZerurar/Base/Position/BSMapPositionViewControllerDelegate.h"

#include <QPointer>

class LocalMetroStationViewController;

// The nearby screen's own map positioning: the manual positioning screen
// whose result goes to the nearby screen instead of the position service.
// "完成" hands the centre to the nearby screen, which searches around it; the
// process-wide position is left alone. The map shows the nearby screen's
// city.
class MapPositionViewController : public BSMapPositionViewController,
                                  private BSMapPositionViewControllerDelegate {
    Q_OBJECT
public:
    explicit MapPositionViewController(QObject *parent = nullptr);

    platform::MapView *mkMapView() const { return positionMapView(); }
    platform::Label *lblMap() const { return hintLabel(); }
    LocalMetroStationViewController *localMetroViewController() const {
        return m_localMetroViewController;
    }
    void setLocalMetroViewController(LocalMetroStationViewController *controller) {
        m_localMetroViewController = controller;
    }

    void viewDidLoad() override;

private:
    void mapDidPosition(float lat, float lng) override;

    // The nearby screen presents this one and outlives it in normal use; the
    // guard covers a nearby screen torn down while the map is still up.
    QPointer<LocalMetroStationViewController> m_localMetroViewController;
};
