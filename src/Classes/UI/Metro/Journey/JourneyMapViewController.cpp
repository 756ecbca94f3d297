/*
 * Turns a journey's station ids into named, positioned stops for the drawing layer, then shows
 * that layer on a map. The layer is filled in the constructor, so loadView() can hand it to the
 * map and viewDidLoad() can ask it for its region.
 */
#include "Classes/UI/Metro/Journey/JourneyMapViewController.h"

#include "platform/ui/MapView.h"

JourneyMapViewController::JourneyMapViewController(const Journey &journey,
                                                   std::shared_ptr<const JourneyNetwork> network,
                                                   QObject *parent)
    : BSViewController(parent), m_journey(journey), m_network(std::move(network)),
      m_layer(std::make_shared<JourneyMapLayer>()) {
    QList<JourneyMapLayer::Ride> rides;
    for (const JourneyLeg &leg : m_journey.legs) {
        JourneyMapLayer::Ride ride;
        ride.color = leg.color;
        for (int sid : leg.stationIds) {
            JourneyMapLayer::Stop stop;
            // A station the network lacks, or a null network, still gives a stop, but without name
            // or position, and the layer skips it when drawing.
            const int index = m_network ? m_network->stationIndex(sid) : -1;
            if (index >= 0) {
                const JourneyNetwork::Station &s = m_network->station(index);
                stop.name = s.name;
                if (s.hasPosition())
                    stop.coordinate = {s.lat, s.lng};
            }
            ride.stops.append(stop);
        }
        rides.append(ride);
    }
    m_layer->setRides(rides);
}

void JourneyMapViewController::loadView() {
    m_mapView = new platform::MapView;
    m_mapView->setObjectName(QStringLiteral("qvScreenView"));
    m_mapView->addLayer(m_layer);
    setView(m_mapView);
}

void JourneyMapViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("行程地图"));
    const platform::CoordinateRegion region = m_layer->region();
    // A zero span means no stop has a position, and the map keeps its own region.
    if (region.span.latitudeDelta > 0)
        m_mapView->setRegion(region);
}
