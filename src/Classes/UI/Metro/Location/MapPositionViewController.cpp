#include "Classes/UI/Metro/Location/MapPositionViewController.h"

#include "Classes/UI/Metro/LocalMetroStationViewController.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <cmath>

namespace {
constexpr int kMarkerSize = 65;
constexpr int kHintHeight = 40;

// Map over the whole screen, the marker centred on it, the hint strip on top.
class MapPositionView : public QWidget {
public:
    using QWidget::QWidget;
    QWidget *map = nullptr;
    QWidget *marker = nullptr;
    QWidget *strip = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (map)
            map->setGeometry(rect());
        if (marker)
            marker->setGeometry((width() - kMarkerSize) / 2, (height() - kMarkerSize) / 2,
                                kMarkerSize, kMarkerSize);
        if (strip)
            strip->setGeometry(0, 0, width(), kHintHeight);
    }
};
} // namespace

MapPositionViewController::MapPositionViewController(QObject *parent) : BSViewController(parent) {}

MapPositionViewController::~MapPositionViewController() {
    if (m_mkMapView)
        m_mkMapView->setDelegate(nullptr);
}

void MapPositionViewController::loadView() {
    auto *view = new MapPositionView;
    view->setObjectName(QStringLiteral("qvScreenView"));
    view->resize(320, 416);

    m_mkMapView = new platform::MapView(view);
    view->map = m_mkMapView;

    // The marker's centre is the map's centre: the point that will be chosen.
    m_centerMarker = new platform::ImageView(view);
    m_centerMarker->setImage(QImage(QStringLiteral(":/images/BS_map_center.png")));
    m_centerMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->marker = m_centerMarker;

    m_lblMap = new platform::Label(QStringLiteral("请以地图中心定义所在位置"), view);
    m_lblMap->setBackgroundColor(QColor(0, 0, 0, qRound(0.7 * 255)));
    m_lblMap->setTextColor(Qt::white);
    m_lblMap->setTextAlignment(Qt::AlignHCenter);
    m_lblMap->setFont(platform::systemFontOfSize(15));
    view->strip = m_lblMap;

    view->setGeometry(0, 0, 320, 416); // lays the children out before the first resize
    setView(view);
}

void MapPositionViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(
        QStringLiteral("完成"), platform::BarButtonItem::Style::Bordered,
        [this] { locateDone(); }));
    navigationItem()->setLeftBarButtonItem(new platform::BarButtonItem(
        QStringLiteral("返回"), platform::BarButtonItem::Style::Bordered,
        [this] { backButtonClick(); }));
    if (m_localMetroViewController)
        CityLinesMapLayer::showCity(m_localMetroViewController->metroCity().cityId());
}

void MapPositionViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    ++m_count;
    platform::CoordinateRegion region;
    region.center = {BSCommon::latitude(), BSCommon::longitude()};
    // Later appearances keep the zoom the user chose.
    region.span = m_count == 1 ? platform::CoordinateSpan{kFirstSpan, kFirstSpan}
                               : m_mkMapView->region().span;
    m_mkMapView->setRegion(region, false);
    m_mkMapView->setShowsUserLocation(false);
    m_mkMapView->setMapType(platform::MapType::Standard);
    m_mkMapView->setDelegate(this);
}

void MapPositionViewController::mapView(platform::MapView *mapView, bool) {
    const platform::Coordinate centre = mapView->region().center;
    m_lat = float(centre.latitude);
    m_lng = float(centre.longitude);
}

void MapPositionViewController::locateDone() {
    // A centre on the equator or the prime meridian counts as not recorded.
    if (m_lat != 0.0f && m_lng != 0.0f && std::isfinite(m_lat) && std::isfinite(m_lng) &&
        m_localMetroViewController) {
        m_localMetroViewController->setLat(m_lat);
        m_localMetroViewController->setLng(m_lng);
        m_localMetroViewController->localStationSearch();
        if (platform::TableView *table = m_localMetroViewController->localStationTable())
            table->reloadData();
    }
    backButtonClick();
}

void MapPositionViewController::backButtonClick() {
    if (platform::NavigationController *navigation = navigationController())
        navigation->dismissModalViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}
