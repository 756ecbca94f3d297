/*
 * Redirects the process-wide documents folder, preferences file and shared helpers to one
 * temporary folder, and resets them when the object dies. The constructor clears shared state
 * first, then makes the folder, sets the platform paths and, if asked, copies a database in.
 * Because those settings are global, two live objects would overwrite each other's paths, and the
 * first to die would clear them for both.
 */
#include "support/AppState.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "ZuviZerurar/Base/BaseUI/BSPlatformSettings.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

namespace {

void resetSharedState() {
    MetroDBHelper::resetInstance();
    platform::Reachability::setForcedStatus(std::nullopt);
}

// What a test may have pointed elsewhere while its state lived.
void resetAddresses() {
    QvSettings::setServerBaseUrlOverride(QString());
    QvSettings::setProductWebSiteUrlOverride(QString());
    QvSettings::setGeocodingServiceUrlOverride(QString());
    QvSettings::setTranslationServiceUrlOverride(QString());
}

} // namespace

AppState::AppState(Database database) {
    BSPlatformSettings::install();
    resetSharedState();
    // Returning here leaves m_valid false and the platform paths untouched; the destructor still
    // runs later and resets everything.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("documents"))) {
        qWarning("AppState: cannot make a temporary documents folder");
        return;
    }
    platform::setDocumentsDirectory(documentsPath());
    platform::UserDefaults::setFilePath(preferencesPath());
    m_valid = true;
    if (database != EmptyDocuments) {
        const QString source =
            database == ShippedDatabase ? shippedDatabase() : allCitiesDatabase();
        // Either source lands under the same name, so readers of the documents folder need not
        // know which was chosen.
        const QString copy = QDir(documentsPath()).filePath(QStringLiteral("metro_db"));
        // A copy of a read-only file would stay read-only.
        m_valid = QFile::copy(source, copy) &&
                  QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!m_valid)
            qWarning("AppState: cannot copy %s (is the generator built?)", qPrintable(source));
    }
}

AppState::~AppState() {
    // Members are destroyed after this body, so the helper is reset while the temporary folder
    // still exists.
    resetSharedState();
    resetAddresses();
    platform::UserDefaults::setFilePath(QString());
    platform::setDocumentsDirectory(QString());
}

QString AppState::documentsPath() const {
    return m_dir.filePath(QStringLiteral("documents"));
}

QString AppState::preferencesPath() const {
    return m_dir.filePath(QStringLiteral("preferences.ini"));
}

QString AppState::filePath(const QString &name) const {
    return m_dir.filePath(name);
}

QString AppState::buildDirectory() {
    return qEnvironmentVariable("QV_BUILD_DIR");
}

QString AppState::shareDirectory() {
    // With QV_BUILD_DIR unset the name is empty, which QDir takes as the current directory.
    return QDir(buildDirectory()).filePath(QStringLiteral("share/quorvane"));
}

QString AppState::shippedDatabase() {
    return QDir(shareDirectory()).filePath(QStringLiteral("metro_db"));
}

QString AppState::allCitiesDatabase() {
    return QDir(shareDirectory()).filePath(QStringLiteral("metro_db_all"));
}
