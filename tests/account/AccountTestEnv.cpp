#include "AccountTestEnv.h"

#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"

#include <QSettings>

AccountTestEnv::AccountTestEnv() {
    platform::UserDefaults::setFilePath(m_dir.filePath(QStringLiteral("prefs.ini")));
    platform::setDocumentsDirectory(m_dir.filePath(QStringLiteral("documents")));
    platform::Reachability::setForcedStatus(platform::Reachability::ReachableViaWiFi);
    BSCommon::setUserID(0);
}

AccountTestEnv::~AccountTestEnv() {
    BSCommon::setUserID(0);
    platform::Reachability::setForcedStatus(std::nullopt);
    QvSettings::setServerBaseUrlOverride(QString());
    QvSettings::setProductWebSiteUrlOverride(QString());
    platform::UserDefaults::setFilePath(QString());
    platform::setDocumentsDirectory(QString());
}

QVariant AccountTestEnv::storedValue(const QString &key) {
    QSettings file(platform::UserDefaults::filePath(), QSettings::IniFormat);
    return file.value(key);
}
