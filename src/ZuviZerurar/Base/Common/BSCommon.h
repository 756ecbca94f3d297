#pragma once

#include <QColor>
#include <QString>

namespace platform {
class LocationManager;
}
class BSViewController;

// Process-wide settings. Written on the main thread, read from any thread:
// every word-sized value is an atomic, the texts and the colour sit behind a
// mutex. The object pointers are stored, not owned.
class BSCommon {
public:
    static float latitude();
    static void setLatitude(float latitude);
    static float longitude();
    static void setLongitude(float longitude);
    static QString softVersionNumber();
    static void setSoftVersionNumber(const QString &version);
    static int applicationId();
    static void setApplicationId(int applicationId);
    static int userId();
    static void setUserID(int userId);
    static platform::LocationManager *locationManager();
    static void setLocationManager(platform::LocationManager *manager);
    static BSViewController *currentActiveViewController();
    static void setCurrentActiveViewController(BSViewController *controller);
    // Invalid colour while nobody set one (the app never does).
    static QColor backgroundColor();
    static void setBackgroundColor(const QColor &color);
};
