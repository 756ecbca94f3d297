/*
 * Keeps a mutex-guarded map from resource names to factories and builds a resource's objects by
 * running its factory.
 */
#include "platform/ui/NibRegistry.h"

#include <QHash>
#include <QMutex>

namespace platform {

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, NibRegistry::Factory> factories;
};
// Made on first use, so static initialisers in other source files can register in any order.
Registry &registry() {
    static Registry r;
    return r;
}
} // namespace

bool NibRegistry::registerNib(const QString &name, Factory factory) {
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.factories.insert(name, std::move(factory));
    return true;
}

bool NibRegistry::hasNib(const QString &name) {
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.factories.contains(name);
}

QList<QObject *> NibRegistry::loadNibNamed(const QString &name, QObject *owner,
                                           const QVariantMap &) {
    // Copied out so that it runs after the lock is released; a factory that loads another nib
    // would otherwise deadlock.
    Factory factory;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        factory = r.factories.value(name);
    }
    if (!factory)
        return {};
    QList<QObject *> objects = factory(owner);
    objects.removeAll(nullptr);
    return objects;
}

} // namespace platform
