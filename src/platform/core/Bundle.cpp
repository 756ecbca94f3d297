/*
 * Turns resource names into paths and supplies the writable folder. Both folders can be
 * redirected; the two overrides share one mutex, and only a null override selects the default, so
 * an empty but non-null text counts as set.
 */
#include "platform/core/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex pathMutex;
QString resourceOverride;
QString documentsOverride;

} // namespace

namespace platform {

QString Bundle::resourceDirectory() {
    {
        QMutexLocker lock(&pathMutex);
        if (!resourceOverride.isNull())
            return resourceOverride;
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(appDir + QStringLiteral("/../share/quorvane"));
}

void Bundle::setResourceDirectory(const QString &dir) {
    QMutexLocker lock(&pathMutex);
    resourceOverride = dir;
}

QString Bundle::pathForResource(const QString &name, const QString &type) {
    if (name.isEmpty())
        return QString();
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString onDisk = resourceDirectory() + QLatin1Char('/') + file;
    if (QFileInfo(onDisk).isFile())
        return onDisk;
    // The first folder that holds the file wins. For "a" and "png" the order is ":/a.png",
    // ":/images/a.png", ":/pages/a.png", ":/strings/a.png", so a name present in two folders
    // resolves to the earlier one.
    for (const char *folder : {"", "images/", "pages/", "strings/"}) {
        const QString qrc = QStringLiteral(":/") + QLatin1String(folder) + file;
        if (QFileInfo(qrc).isFile())
            return qrc;
    }
    return QString();
}

QString documentsDirectory() {
    QString dir;
    {
        QMutexLocker lock(&pathMutex);
        dir = documentsOverride;
    }
    if (dir.isNull())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Runs on every call, so a folder removed in the meantime is created again.
    QDir().mkpath(dir);
    return dir;
}

void setDocumentsDirectory(const QString &dir) {
    QMutexLocker lock(&pathMutex);
    documentsOverride = dir;
}

} // namespace platform
