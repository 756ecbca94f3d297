#pragma once

#include "Classes/Journey/Journey.h"
#include "Classes/Journey/JourneyNetwork.h"
#include "Classes/UI/Metro/Journey/JourneyMapLayer.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"

#include <memory>

namespace platform {
class MapView;
}

// One journey on the city's own offline line map: the map that draws the
// lines from their stations' positions, with the journey on top.
class JourneyMapViewController : public BSViewController {
    Q_OBJECT
public:
    JourneyMapViewController(const Journey &journey, std::shared_ptr<const JourneyNetwork> network,
                             QObject *parent = nullptr);

    platform::MapView *mapView() const { return m_mapView; }
    const std::shared_ptr<JourneyMapLayer> &journeyLayer() const { return m_layer; }

    void loadView() override;
    void viewDidLoad() override;

private:
    Journey m_journey;
    std::shared_ptr<const JourneyNetwork> m_network;
    std::shared_ptr<JourneyMapLayer> m_layer;
    platform::MapView *m_mapView = nullptr;
};
