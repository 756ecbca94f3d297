#include "platform/ui/LocationManagerHub.h"

#include <QCoreApplication>

namespace platform {

LocationManagerHub *LocationManagerHub::instance() {
    // Parented to the application so it goes away with it.
    static QPointer<LocationManagerHub> hub;
    if (!hub)
        hub = new LocationManagerHub(QCoreApplication::instance());
    return hub;
}

void LocationManagerHub::publish(const Location &location) {
    m_last = location;
    emit lastKnownLocationChanged();
}

} // namespace platform
