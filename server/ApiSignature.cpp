#include "ApiSignature.h"

#include "ParamFormat.h"
#include "RequestParams.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QRegularExpression>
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

ApiSignature::Verdict ApiSignature::check(const RequestParams &params,
                                          const QDateTime &nowUtc) const {
    if (!verify(params))
        return {405, QStringLiteral("bad signature")};
    int appId = 0, userId = 0;
    if (!ParamFormat::id(params.value(QStringLiteral("appId")), &appId))
        return {400, QStringLiteral("bad appId")};
    if (appId != m_applicationId)
        return {405, QStringLiteral("unknown appId")};
    if (!ParamFormat::id(params.value(QStringLiteral("userId")), &userId))
        return {400, QStringLiteral("bad userId")};
    QDateTime stamp;
    if (!ParamFormat::timestamp(params.value(QStringLiteral("timestamp")), &stamp))
        return {400, QStringLiteral("bad timestamp")};
    // The app sends its local time without a zone: anything within a day-wide
    // window around UTC is some rider's clock; outside it, a replay.
    if (qAbs(stamp.secsTo(nowUtc)) > m_windowSeconds)
        return {405, QStringLiteral("stale timestamp")};
    static const QRegularExpression version(QStringLiteral("^[0-9A-Za-z._-]{1,16}$"));
    if (!version.match(params.value(QStringLiteral("appVersion"))).hasMatch())
        return {400, QStringLiteral("bad appVersion")};
    double lat = 0, lng = 0;
    if (!ParamFormat::coordinate(params.value(QStringLiteral("lat")), 90, &lat) ||
        !ParamFormat::coordinate(params.value(QStringLiteral("lng")), 180, &lng))
        return {400, QStringLiteral("bad position")};
    return {};
}
