/*
 * Turns a user into keyed-archive bytes and back by way of the map form the user itself writes and
 * reads.
 */
#include "Classes/DBHelper/RecordArchive.h"

#include "platform/core/KeyedArchiver.h"

namespace RecordArchive {

QByteArray archivedData(const QvUser &user) {
    return platform::KeyedArchiver::archivedDataWithRootObject(user.encodeWithCoder());
}

std::optional<QvUser> unarchiveUser(const QByteArray &data) {
    const QVariant root = platform::KeyedArchiver::unarchiveObjectWithData(data);
    // Only the root's type is checked, not its keys.
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return QvUser(root.toMap());
}

} // namespace RecordArchive
