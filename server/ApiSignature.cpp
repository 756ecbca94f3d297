#include "ApiSignature.h"

#include "RequestParams.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QVariantList>
#include <sodium.h>

bool ApiSignature::verify(const RequestParams &params) const {
    static const char *const signedKeys[] = {"appId",      "userId", "timestamp",
                                             "appVersion", "lat",    "lng"};
    QVariantList values;
    for (const char *key : signedKeys) {
        const QString value = params.value(QLatin1String(key));
        if (value.isNull())
            return false;
        values.append(value);
    }
    const QString received = params.value(QStringLiteral("apikey"));
    if (received.isNull())
        return false;
    const QByteArray expected = BSMD5::xkey(values, m_secret).toLatin1();
    const QByteArray given = received.toUtf8();
    // The length is public (always 32); only the content must not leak.
    if (given.size() != expected.size())
        return false;
    return sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) == 0;
}
