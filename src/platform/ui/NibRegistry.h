#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

// The interface resources: a resource name maps to a factory that makes the
// resource's top-level objects, in order. loadNibNamed hands them all to the
// caller, who owns them. Register next to the class the resource makes (in
// the same source file, so the linker keeps it):
//
//   static const bool registered = platform::NibRegistry::registerNib(
//       "MetroLineTableViewCell", [](QObject *) {
//           return QList<QObject *>{new MetroLineTableViewCell};
//       });
class NibRegistry {
public:
    using Factory = std::function<QList<QObject *>(QObject *owner)>;

    // Replaces an earlier registration of the same name. Returns true.
    static bool registerNib(const QString &name, Factory factory);
    static bool hasNib(const QString &name);
    // The top-level objects of the named resource; empty when it is unknown.
    static QList<QObject *> loadNibNamed(const QString &name, QObject *owner,
                                         const QVariantMap &options = {});
};

} // namespace platform
