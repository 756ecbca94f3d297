#pragma once

#include <QString>

// What the device is and what it can do.
class BSDeviceTool {
public:
    // The hardware model identifier (the platform's machine name).
    static QString machine();
    // Only phone models (identifiers starting with "iPhone") can place calls.
    static bool hasPhone();
    static bool hasAR();
    static bool hasGPS();
    // True when the reachability monitor reports any reachable route.
    static bool hasInternet();
    static void call(const QString &phoneNumber);
};
