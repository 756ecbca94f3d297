#pragma once

#include "platform/ui/LocationManager.h"

#include <QObject>

#include <optional>

namespace platform {

// Process-wide record of the last fix any location manager passed on, so a
// map can draw the user's location without knowing which manager runs.
// Main thread only.
class LocationManagerHub : public QObject {
    Q_OBJECT
public:
    static LocationManagerHub *instance();

    std::optional<Location> lastKnownLocation() const { return m_last; }
    void publish(const Location &location);

signals:
    void lastKnownLocationChanged();

private:
    using QObject::QObject;
    std::optional<Location> m_last;
};

} // namespace platform
