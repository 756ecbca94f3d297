/*
 * Makes upper-case MD5 digests and, from two of them in a row, the request signature.
 */
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCryptographicHash>

QString BSMD5::md5String(const QString &text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString BSMD5::xkey(const QVariantList &values) {
    return xkey(values, QvSettings::applicationSecret());
}

QString BSMD5::xkey(const QVariantList &values, const QString &secret) {
    QString joined;
    for (const QVariant &value : values)
        joined += value.toString();
    // The second digest covers the first one's 32 hexadecimal digits, not its raw bytes, followed
    // by the secret in its own case.
    return md5String(md5String(joined.toUpper()) + secret);
}
