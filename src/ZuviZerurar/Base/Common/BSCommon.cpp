/*
 * Holds the process-wide values behind static getters and setters, so no BSCommon object is
 * needed. Numbers and pointers are loaded and stored as atomics without waiting; the version text
 * and the colour share one mutex, and their getters return copies.
 */
#include "ZuviZerurar/Base/Common/BSCommon.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<float> BS_LATITUDE{0.0f};
std::atomic<float> BS_LONGITUDE{0.0f};
// Until the setters run, readers get these starting values: application 1, user 0 and coordinates
// of 0, which apikeyParameter would send as "0.000000".
std::atomic<int> BS_APPLICATION_ID{1};
std::atomic<int> BS_USER_ID{0};
std::atomic<platform::LocationManager *> BS_LOCATION_MANAGER{nullptr};
// BSViewController sets this before it appears and clears it in its destructor if it is still the
// current one.
std::atomic<BSViewController *> BS_CURRENT_ACTION_VIEWCONTROLLER{nullptr};

// Function-local statics are built at first use, so these also work when called during another
// source's static initialization.
QMutex &textMutex() {
    static QMutex mutex;
    return mutex;
}
QString &softVersion() {
    static QString version = QStringLiteral("1.0");
    return version;
}
QColor &background() {
    static QColor color;
    return color;
}

} // namespace

float BSCommon::latitude() {
    return BS_LATITUDE.load();
}
void BSCommon::setLatitude(float latitude) {
    BS_LATITUDE.store(latitude);
}
float BSCommon::longitude() {
    return BS_LONGITUDE.load();
}
void BSCommon::setLongitude(float longitude) {
    BS_LONGITUDE.store(longitude);
}

QString BSCommon::softVersionNumber() {
    // The returned copy is made before the lock is released, so a writer cannot change the text
    // halfway through.
    QMutexLocker lock(&textMutex());
    return softVersion();
}

void BSCommon::setSoftVersionNumber(const QString &version) {
    QMutexLocker lock(&textMutex());
    softVersion() = version;
}

int BSCommon::applicationId() {
    return BS_APPLICATION_ID.load();
}
void BSCommon::setApplicationId(int applicationId) {
    BS_APPLICATION_ID.store(applicationId);
}
int BSCommon::userId() {
    return BS_USER_ID.load();
}
void BSCommon::setUserID(int userId) {
    BS_USER_ID.store(userId);
}

platform::LocationManager *BSCommon::locationManager() {
    return BS_LOCATION_MANAGER.load();
}
void BSCommon::setLocationManager(platform::LocationManager *manager) {
    BS_LOCATION_MANAGER.store(manager);
}

BSViewController *BSCommon::currentActiveViewController() {
    return BS_CURRENT_ACTION_VIEWCONTROLLER.load();
}
void BSCommon::setCurrentActiveViewController(BSViewController *controller) {
    BS_CURRENT_ACTION_VIEWCONTROLLER.store(controller);
}

QColor BSCommon::backgroundColor() {
    QMutexLocker lock(&textMutex());
    return background();
}

void BSCommon::setBackgroundColor(const QColor &color) {
    QMutexLocker lock(&textMutex());
    background() = color;
}
