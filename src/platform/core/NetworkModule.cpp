#include "platform/core/NetworkModule.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

namespace platform {

namespace {

QMutex g_pathLock;
QString g_pathOverride;

// The module sits at a fixed place relative to the program's own folder
// (bin/ beside lib/quorvane/ in a build tree).
QString modulePath() {
    {
        QMutexLocker lock(&g_pathLock);
        if (!g_pathOverride.isEmpty())
            return g_pathOverride;
    }
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(program).absolutePath() + QLatin1Char('/') +
                           QStringLiteral(QV_NETWORK_MODULE_RELATIVE_PATH));
}

NetworkModule *load() {
    const QString path = modulePath();
    // Kept for the life of the process: its objects may outlive any caller.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning("network module not loaded (%s): %s", qPrintable(path), dlerror());
        return nullptr;
    }
    using Entry = NetworkModule *(*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, QV_NETWORK_MODULE_ENTRY));
    NetworkModule *module = entry ? entry() : nullptr;
    if (!module)
        qWarning("network module %s has no entry point %s", qPrintable(path),
                 QV_NETWORK_MODULE_ENTRY);
    return module;
}

} // namespace

NetworkModule *networkModule() {
    static NetworkModule *const module = load();
    return module;
}

void setNetworkModulePath(const QString &path) {
    QMutexLocker lock(&g_pathLock);
    g_pathOverride = path;
}

} // namespace platform
