/*
 * Finds the user's position, keeps it in BSCommon and gives the matching street text to a delegate
 * that wants it. A position comes from a location update, from the last stored one or from the map
 * screen. The first two go on to addressReport, which starts a worker for the correction request
 * if a correction URL is set and otherwise looks the street up directly; a choice on the map is
 * not corrected. The worker hands its result to applyCorrectionResult on the main thread. Without
 * internet the delegate gets a fixed message.
 */
#include "ZuviZerurar/Base/Position/BSPosition.h"

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"
#include "ZuviZerurar/Base/Position/BSMapPositionViewController.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationController.h"

#include <QTimer>

#include <cmath>
#include <optional>

namespace {

const QString kNoNetwork = QStringLiteral("连接网络失败，无法定位！");

// A stored archive of one float, or nothing when absent or unreadable.
std::optional<float> storedFloat(const QString &key) {
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!stored.isValid())
        return std::nullopt;
    const QVariant value = platform::KeyedArchiver::unarchiveObjectWithData(stored.toByteArray());
    // An entry can exist and still hold no usable number, so the unarchived value is checked for
    // validity, conversion and finiteness in turn.
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!value.isValid() || !ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A number or a numeric text of the answer as a float.
std::optional<float> answerFloat(const QVariant &value) {
    // A missing key leaves ok false, so it is told apart from a 0 that was sent. The finite test
    // is needed as well, since the texts "nan" and "inf" convert with ok true.
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Blocks until the service answers. The coordinates are written with six decimals, so 31.25 and
// 121.5 give "latlng=31.250000,121.500000". An empty text means that no street was found or the
// request failed.
QString reverseGeocode(float latitude, float longitude) {
    QString result = QStringLiteral("");
    const QString query =
        QString::asprintf("latlng=%f,%f&language=", double(latitude), double(longitude)) +
        BSInternationalization::currentLanguageIdentifier() + QStringLiteral("&sensor=true");
    const QString url =
        QvSettings::geocodingServiceUrl() + QStringLiteral("/maps/api/geocode/json");
    const QVariant answer = NetworkManager::requestGetDataWithURL(url, query);
    // A null or differently shaped answer turns into an empty map or list here, so a failed
    // request needs no branch of its own.
    const QVariantList results = answer.toMap().value(QStringLiteral("results")).toList();
    if (!results.isEmpty()) {
        const QVariant address = results.first().toMap().value(QStringLiteral("formatted_address"));
        if (address.typeId() == QMetaType::QString)
            result.append(address.toString());
    }
    return result;
}

} // namespace

// Runs on a worker thread. Everything it needs comes in by value; the result
// goes back to the main thread, where the service (if it still exists)
// applies it.
void BSPosition::runCorrection(QPointer<BSPosition> service, const QString &url, bool wantsStreet) {
    const QVariant answer = BSHttpURLConnection::requestData(url, apikeyParameter(), 1);
    const QVariantMap map = answer.toMap();
    bool corrected = false;
    float lat = 0.0f;
    float lng = 0.0f;
    // A failed request gives an empty map, whose missing Status reads as 0 and so counts as no
    // correction.
    if (map.value(QStringLiteral("Status")).toInt() == 200) {
        const auto la = answerFloat(map.value(QStringLiteral("Lat")));
        const auto ln = answerFloat(map.value(QStringLiteral("Lng")));
        // A success without a usable position is no correction: 0,0 would
        // put the user in the sea off Africa.
        if (la && ln && !(*la == 0.0f && *ln == 0.0f) && std::abs(*la) <= 90.0f &&
            std::abs(*ln) <= 180.0f) {
            // Only the pair 0,0 is refused: 0,100 is accepted, and so are the limits 90 and 180
            // themselves.
            corrected = true;
            lat = *la;
            lng = *ln;
        }
    }
    QString street;
    if (wantsStreet) {
        // Looked up with the local values, because BSCommon does not hold the corrected position
        // until the main thread applies it.
        street = corrected ? reverseGeocode(lat, lng)
                           : reverseGeocode(BSCommon::latitude(), BSCommon::longitude());
    }
    // The service is tested inside the task, when it runs on the main thread; a test made on the
    // worker could be out of date by then.
    platform::performOnMainThread([service, corrected, lat, lng, wantsStreet, street] {
        if (service)
            service->applyCorrectionResult(corrected, lat, lng, wantsStreet, street);
    });
}

const char *const BSPosition::kHistoryLatitudeKey = "HISTORY_BS_LATITUDE";
const char *const BSPosition::kHistoryLongitudeKey = "HISTORY_BS_LONGITUDE";

BSPosition::BSPosition() : m_locationManager(std::make_unique<platform::LocationManager>()) {
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(platform::LocationManager::kAccuracyBest);
    m_locationManager->setDistanceFilter(1.0);
    // BSCommon gets a plain pointer while this object keeps the ownership, so the destructor has
    // to withdraw it.
    BSCommon::setLocationManager(m_locationManager.get());
}

BSPosition::BSPosition(BSViewController *viewController, const QString &correctURL,
                       BSPositionDelegate *delegate)
    : BSPosition() {
    m_viewController = viewController;
    m_geoCodingCorrectURL = correctURL;
    m_delegate = delegate;
}

// Detaches this object from whatever may still call it: the location manager, the map screen and
// the alert. If BSCommon holds a different manager by now, perhaps that of a newer BSPosition, it
// is left in place.
BSPosition::~BSPosition() {
    m_locationManager->setDelegate(nullptr);
    // BSCommon must not point at a manager that is gone.
    if (BSCommon::locationManager() == m_locationManager.get())
        BSCommon::setLocationManager(nullptr);
    if (m_mapController)
        m_mapController->setDelegate(nullptr);
    if (m_positionAlertView)
        m_positionAlertView->setDelegate(nullptr);
}

// A silent start asks for the same updates but shows no alert.
void BSPosition::startLocation(bool silent) {
    if (!silent) {
        startLocation();
        return;
    }
    m_locationManager->startUpdatingLocation();
}

void BSPosition::startLocation() {
    if (!m_positionAlertView) {
        // Built on the first call and shown again on later ones, spinner included. The order of
        // the two titles matters: alertViewClickedButtonAtIndex takes 0 for the last position and
        // 1 for the map.
        m_positionAlertView = std::make_unique<platform::AlertView>(
            QStringLiteral("正在定位..."), QString(), this, QString(),
            QStringList{QStringLiteral("上次定位"), QStringLiteral("手动定位")});
        auto *spinner = new platform::ActivityIndicatorView(
            platform::ActivityIndicatorView::Style::WhiteLarge, m_positionAlertView.get());
        spinner->setGeometry(65, 15, 25, 25);
        spinner->startAnimating();
    }
    m_positionAlertView->show();
    m_locationManager->startUpdatingLocation();
}

void BSPosition::closeAlertView() {
    // The user may have closed the alert before the timer fires, and several updates start several
    // timers, so a hidden or missing alert is left alone.
    if (m_positionAlertView && m_positionAlertView->visible())
        m_positionAlertView->dismissWithClickedButtonIndex(0, true);
}

void BSPosition::locationManager(platform::LocationManager *, const platform::Location &newLocation,
                                 const platform::Location &) {
    const float lat = float(newLocation.coordinate.latitude);
    const float lng = float(newLocation.coordinate.longitude);
    // Set before addressReport, which looks up the street for the position held in BSCommon.
    BSCommon::setLatitude(lat);
    BSCommon::setLongitude(lng);

    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // Stored as an archived float, the form that storedFloat reads back when the user asks for the
    // last position.
    defaults.setObject(platform::KeyedArchiver::archivedDataWithRootObject(QVariant(lat)),
                       QLatin1String(kHistoryLatitudeKey));
    defaults.setObject(platform::KeyedArchiver::archivedDataWithRootObject(QVariant(lng)),
                       QLatin1String(kHistoryLongitudeKey));
    defaults.synchronize();

    // Keeps the alert up for two more seconds. With this object as the timer's context, the call
    // is dropped if the object is destroyed first.
    QTimer::singleShot(2000, this, &BSPosition::closeAlertView);
    addressReport();
}

void BSPosition::locationManager(platform::LocationManager *, platform::LocationError) {
    // The position keeps its last value; an alert on screen waits for the user.
}

void BSPosition::alertViewClickedButtonAtIndex(platform::AlertView *, int buttonIndex) {
    if (buttonIndex == 0) {
        const auto lat = storedFloat(QLatin1String(kHistoryLatitudeKey));
        const auto lng = storedFloat(QLatin1String(kHistoryLongitudeKey));
        // Half a pair is no position: unless both values can be read, BSCommon stays as it is and
        // nothing is reported.
        if (!lat || !lng)
            return;
        BSCommon::setLatitude(*lat);
        BSCommon::setLongitude(*lng);
        addressReport();
    } else if (buttonIndex == 1) {
        platform::NavigationController *presenter =
            m_viewController ? m_viewController->navigationController() : nullptr;
        // The map screen needs a navigation controller to present it; without one the button has
        // no effect.
        if (!presenter)
            return;
        auto *map = new BSMapPositionViewController;
        map->setDelegate(this);
        // Remembered so that the destructor can clear the map screen's delegate if this object
        // goes first.
        m_mapController = map;
        presenter->presentModalViewController(new platform::NavigationController(map), true);
    }
}

// The chosen point is taken as it is: it is neither corrected nor stored as the last position. The
// street lookup blocks, so this returns only once the answer or a failure is in.
void BSPosition::mapDidPosition(float lat, float lng) {
    BSCommon::setLatitude(lat);
    BSCommon::setLongitude(lng);
    if (!listenerWantsStreet())
        return;
    if (BSDeviceTool::hasInternet())
        m_delegate->cityStreet(cityStreetByLocation());
    else
        m_delegate->cityStreet(kNoNetwork);
}

// Runs the correction on the calling thread and blocks it for the requests, unlike addressReport,
// which uses a worker. The result still arrives through performOnMainThread. Neither the
// connection nor an empty URL is checked first.
void BSPosition::geoCodingCorrect() {
    runCorrection(this, m_geoCodingCorrectURL, listenerWantsStreet());
}

QString BSPosition::cityStreetByLocation(float latitude, float longitude) const {
    return reverseGeocode(latitude, longitude);
}

QString BSPosition::cityStreetByLocation() const {
    return reverseGeocode(BSCommon::latitude(), BSCommon::longitude());
}

// Also false without a delegate, so callers may use m_delegate after a true result without a null
// test.
bool BSPosition::listenerWantsStreet() const {
    return m_delegate && m_delegate->respondsToCityStreet();
}

void BSPosition::addressReport() {
    if (BSDeviceTool::hasInternet()) {
        if (!m_geoCodingCorrectURL.isEmpty()) {
            // Copies only: the worker must not touch this object.
            const QPointer<BSPosition> self(this);
            const QString url = m_geoCodingCorrectURL;
            // Asked here so that the worker need not touch the delegate. applyCorrectionResult
            // asks again, since the delegate may have changed by the time the answer is there.
            const bool wantsStreet = listenerWantsStreet();
            platform::detachNewThread(
                [self, url, wantsStreet] { runCorrection(self, url, wantsStreet); });
            // The worker's result brings the street later; going on would report it twice.
            return;
        }
        if (listenerWantsStreet())
            m_delegate->cityStreet(cityStreetByLocation());
    } else if (listenerWantsStreet()) {
        m_delegate->cityStreet(kNoNetwork);
    }
}

void BSPosition::applyCorrectionResult(bool corrected, float lat, float lng, bool report,
                                       const QString &street) {
    if (corrected) {
        // Set before the delegate is called, so a delegate that reads BSCommon finds the corrected
        // position. The stored last position keeps the uncorrected values, so choosing it later
        // corrects them afresh and not a second time.
        BSCommon::setLatitude(lat);
        BSCommon::setLongitude(lng);
    }
    // The street may be empty when the lookup found nothing; the delegate is told all the same.
    if (report && listenerWantsStreet())
        m_delegate->cityStreet(street);
}
