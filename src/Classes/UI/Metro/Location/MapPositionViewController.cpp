/*
 * Passes the position picked on the map to the nearby screen and runs its search again. The object
 * is its own delegate, so the base class's result comes back to mapDidPosition.
 */
#include "Classes/UI/Metro/Location/MapPositionViewController.h"

#include "Classes/UI/Metro/LocalMetroStationViewController.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"

MapPositionViewController::MapPositionViewController(QObject *parent)
    : BSMapPositionViewController(parent) {
    setDelegate(this);
}

void MapPositionViewController::viewDidLoad() {
    BSMapPositionViewController::viewDidLoad();
    if (m_localMetroViewController)
        CityLinesMapLayer::showCity(m_localMetroViewController->metroCity().cityId());
}

void MapPositionViewController::mapDidPosition(float lat, float lng) {
    if (!m_localMetroViewController)
        return;
    // The position goes in first because the search reads it; the reload comes last to show the
    // new result.
    m_localMetroViewController->setLat(lat);
    m_localMetroViewController->setLng(lng);
    m_localMetroViewController->localStationSearch();
    if (platform::TableView *table = m_localMetroViewController->localStationTable())
        table->reloadData();
}
