/*
 * Lets the user pick a position by moving a map under a fixed marker, and gives the map's centre
 * to a listener. loadView builds the map and what lies over it, viewDidLoad adds the two bar
 * buttons, and viewWillAppear centres the map on the shared position and then starts listening to
 * it. Each region change records the centre, which locateDone hands over before closing; the back
 * button closes without a word to the listener.
 */
#include "ZuviZerurar/Base/Position/BSMapPositionViewController.h"

#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/core/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <cmath>

BSMapPositionViewController::BSMapPositionViewController(QObject *parent)
    : BSViewController(parent) {}

// The map is a child of the root view and may still exist now, so it must stop pointing at this
// controller. The QPointer is null if the map went first.
BSMapPositionViewController::~BSMapPositionViewController() {
    if (m_positionMapView)
        m_positionMapView->setDelegate(nullptr);
}

void BSMapPositionViewController::setPositionMapView(platform::MapView *mapView) {
    // A replaced map must no longer report here. The new one gets its delegate only in
    // viewWillAppear.
    if (m_positionMapView && m_positionMapView != mapView)
        m_positionMapView->setDelegate(nullptr);
    m_positionMapView = mapView;
}

void BSMapPositionViewController::loadView() {
    BSViewController::loadView();
    QWidget *root = view();

    auto *map = new platform::MapView(root);
    map->setGeometry(0, 0, 320, 416);
    setPositionMapView(map);

    // The marker's centre sits on the map's centre: that point is the choice.
    m_centerMarker = new platform::ImageView(root);
    // The centre is at 127 + 32.5 = 159.5 and 175 + 32.5 = 207.5, within half a pixel of the map's
    // centre at 160, 208.
    m_centerMarker->setGeometry(127, 175, 65, 65);
    m_centerMarker->setImage(QImage(
        platform::Bundle::pathForResource(QStringLiteral("BS_map_center"), QStringLiteral("png"))));
    // Lets a drag that starts on the marker reach the map below it.
    m_centerMarker->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *strip = new QWidget(root);
    strip->setGeometry(0, 0, 320, 40);
    // Without this the widget would not paint the palette's window colour, a black with alpha 178
    // of 255.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, int(0.7 * 255)));
    strip->setPalette(palette);

    m_hintLabel = new platform::Label(QStringLiteral("请以地图中心定义所在位置"), root);
    m_hintLabel->setGeometry(0, 0, 320, 40);
    m_hintLabel->setBackgroundColor(Qt::transparent);
    m_hintLabel->setTextColor(Qt::white);
    m_hintLabel->setTextAlignment(Qt::AlignHCenter);
}

void BSMapPositionViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    using platform::BarButtonItem;
    navigationItem()->setRightBarButtonItem(new BarButtonItem(
        QStringLiteral("完成"), BarButtonItem::Style::Bordered, [this] { locateDone(); }));
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(
        QStringLiteral("返回"), BarButtonItem::Style::Bordered, [this] { backButtonClick(); }));
}

void BSMapPositionViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    ++m_count;
    if (!m_positionMapView)
        return;
    platform::CoordinateRegion region;
    // Every appearance goes back to the shared position; a centre the user moved to earlier is not
    // kept, only the zoom.
    region.center = {double(BSCommon::latitude()), double(BSCommon::longitude())};
    // Later appearances keep the zoom the user chose.
    region.span = m_count == 1 ? platform::CoordinateSpan{kFirstSpan, kFirstSpan}
                               : m_positionMapView->region().span;
    m_positionMapView->setRegion(region, false);
    m_positionMapView->setShowsUserLocation(false);
    m_positionMapView->setMapType(platform::MapType::Standard);
    // Attached last, so on the first appearance a change reported while the region is being set is
    // not taken for the user's choice.
    m_positionMapView->setDelegate(this);
}

void BSMapPositionViewController::mapView(platform::MapView *mapView, bool) {
    const platform::Coordinate center = mapView->region().center;
    m_lat = float(center.latitude);
    m_lng = float(center.longitude);
}

void BSMapPositionViewController::locateDone() {
    // A centre on the equator or the prime meridian counts as never recorded.
    if (m_lat != 0.0f && m_lng != 0.0f && std::isfinite(m_lat) && std::isfinite(m_lng) &&
        m_delegate)
        m_delegate->mapDidPosition(m_lat, m_lng);
    // Closes the screen even when nothing was handed over. The listener has returned by now, so
    // any lookup it makes delays the closing.
    backButtonClick();
}

void BSMapPositionViewController::backButtonClick() {
    // When the screen sits inside a navigation controller, that controller is what was presented
    // and has to be dismissed.
    if (platform::NavigationController *navigation = navigationController())
        navigation->dismissModalViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}
