/*
 * Registers the functions that read the two settings rather than their present values, which is
 * what lets a later override reach the platform.
 */
#include "ZuviZerurar/Base/BaseUI/BSPlatformSettings.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Reachability.h"
#include "platform/ui/LocationManager.h"

namespace BSPlatformSettings {

void install() {
    platform::Reachability::setServerAddressSource(&QvSettings::serverBaseUrl);
    platform::LocationManager::setReplayLogSource(&QvSettings::nmeaReplayFile);
}

} // namespace BSPlatformSettings
