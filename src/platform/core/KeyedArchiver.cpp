/*
 * Wraps one serialized QVariant in a fixed header and, on reading, checks that header in full
 * before the payload reaches the variant reader. Both directions pin the same stream version, so
 * the layout does not follow the default of the Qt in use. A failed encoding gives an empty array.
 */
#include "platform/core/KeyedArchiver.h"

#include <QDataStream>
#include <QIODevice>

#include <new>

namespace platform {

namespace {

constexpr quint32 kMagic = 0x51564B41; // "QVKA"
constexpr quint16 kFormatVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
// QDataStream writes these integers without padding, so the sum, 12, is exact; it has to change
// together with the fields written.
constexpr int kHeaderSize = 4 + 2 + 4 + 2; // magic, version, payload length, checksum

} // namespace

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant &rootObject) {
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << rootObject;
        if (out.status() != QDataStream::Ok)
            return QByteArray();
    }
    QByteArray archive;
    QDataStream out(&archive, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMagic << kFormatVersion << quint32(payload.size())
        << quint16(qChecksum(QByteArrayView(payload)));
    // Appended raw: streaming a QByteArray would add its own length prefix, and the length check
    // on reading would fail.
    archive.append(payload);
    return archive;
}

QVariant KeyedArchiver::unarchiveObjectWithData(const QByteArray &data) {
    if (data.size() < kHeaderSize)
        return QVariant();
    quint32 magic = 0;
    quint16 version = 0;
    quint32 length = 0;
    quint16 checksum = 0;
    {
        QDataStream in(data.left(kHeaderSize));
        in.setVersion(kStreamVersion);
        in >> magic >> version >> length >> checksum;
    }
    const QByteArray payload = data.mid(kHeaderSize);
    // The checksum keeps random bytes away from the stream reader, which
    // would believe any element count it finds.
    if (magic != kMagic || version != kFormatVersion || length != quint32(payload.size()) ||
        checksum != qChecksum(QByteArrayView(payload)))
        return QVariant();
    try {
        QDataStream in(payload);
        in.setVersion(kStreamVersion);
        QVariant value;
        in >> value;
        // Bytes left over after the value also mean a foreign payload.
        if (in.status() != QDataStream::Ok || !in.atEnd())
            return QVariant();
        return value;
    } catch (const std::bad_alloc &) {
        return QVariant();
    }
}

} // namespace platform
