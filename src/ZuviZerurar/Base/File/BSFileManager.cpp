#include "ZuviZerurar/Base/File/BSFileManager.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcFile, "quorvane.file")

QString BSFileManager::pathForStore(const QString &fileName) {
    return QDir(platform::documentsDirectory()).filePath(fileName);
}

QString BSFileManager::pathForResource(const QString &name, const QString &suffix) {
    return platform::Bundle::pathForResource(name, suffix);
}

bool BSFileManager::fileExistsAtPath(const QString &path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString BSFileManager::storeName(const QString &name, const QString &suffix) {
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

bool BSFileManager::copyResourceToStore(const QString &name, const QString &suffix) {
    // Look the resource up before touching the store, so a missing resource
    // does not cost the user the file they have.
    const QString resource = pathForResource(name, suffix);
    if (resource.isNull())
        return false;
    return copyFile(resource, pathForStore(storeName(name, suffix)));
}

bool BSFileManager::copyResourceToStore(const QString &name, const QString &suffix, bool remove) {
    if (remove)
        return copyResourceToStore(name, suffix);
    const QString store = pathForStore(storeName(name, suffix));
    platform::log(lcFile(), QStringLiteral("沙盒文件路径 %1").arg(store));
    if (fileExistsAtPath(store))
        return true;
    const QString resource = pathForResource(name, suffix);
    if (resource.isNull())
        return false;
    return copyFile(resource, store);
}

bool BSFileManager::copyFile(const QString &from, const QString &to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target and renamed over it at the end: a failed copy
    // leaves the old file whole.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(1 << 16)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            break;
        }
    }
    if (source.error() != QFileDevice::NoError)
        target.cancelWriting();
    if (!target.commit())
        return false;
    // Files from Qt resources and older read-only copies keep their mode;
    // the store file must be writable.
    return QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser);
}
