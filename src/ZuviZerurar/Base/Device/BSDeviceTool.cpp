/*
 * Judges the device's abilities by comparing the platform's model identifier with fixed strings,
 * and network access by the reachability status.
 */
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"

#include "platform/core/DeviceModel.h"
#include "platform/core/Reachability.h"

QString BSDeviceTool::machine() {
    return platform::hardwareMachine();
}

bool BSDeviceTool::hasPhone() {
    return machine().startsWith(QLatin1String("iPhone"));
}

bool BSDeviceTool::hasAR() {
    return machine() == QLatin1String("iPhone2,1");
}

bool BSDeviceTool::hasGPS() {
    const QString model = machine();
    // Exact matches: "iPhone1,2" passes here but not in hasAR(), "iPhone2,1" passes both.
    return model == QLatin1String("iPhone1,2") || model == QLatin1String("iPhone2,1");
}

bool BSDeviceTool::hasInternet() {
    return platform::Reachability::currentReachabilityStatus() !=
           platform::Reachability::NotReachable;
}
