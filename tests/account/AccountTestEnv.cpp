/*
 * Forces a Wi-Fi status and sets the user ID to 0 around a test.
 */
#include "AccountTestEnv.h"

#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"

#include <QSettings>

AccountTestEnv::AccountTestEnv() {
    platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWiFi);
    BSCommon::setUserID(0);
}

AccountTestEnv::~AccountTestEnv() {
    BSCommon::setUserID(0);
}

// Reads the file through its own QSettings; an absent key gives an invalid QVariant.
QVariant AccountTestEnv::storedValue(const QString &key) {
    QSettings file(platform::UserDefaults::filePath(), QSettings::IniFormat);
    return file.value(key);
}
