#pragma once

#include <QByteArray>
#include <QVariant>

namespace platform {

// Archives of one value (a number, a text, a list, or a keyed object as a
// QVariantMap) for the preferences. The bytes carry a tag, a format version,
// their length and a checksum, so anything else decodes to null.
class KeyedArchiver {
public:
    static QByteArray archivedDataWithRootObject(const QVariant &rootObject);
    // The archived value, or an invalid QVariant for bytes that are not an
    // archive of ours (empty, truncated, damaged, another format version).
    static QVariant unarchiveObjectWithData(const QByteArray &data);
};

} // namespace platform
