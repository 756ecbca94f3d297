#include "ApiSignature.h"

#include "ParamFormat.h"
#include "RequestParams.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QCryptographicHash>
#include <QVariantList>
#include <sodium.h>

namespace {

const char *const kSignedKeys[] = {"appId", "userId", "timestamp", "appVersion", "lat", "lng"};

void appendUpperHex(QByteArrayView digest, char *out) {
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < digest.size(); ++i) {
        const auto byte = static_cast<unsigned char>(digest[i]);
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0xF];
    }
}

} // namespace

QByteArray ApiSignature::expectedKey(const std::string_view (&values)[6]) const {
    bool ascii = true;
    for (std::string_view value : values)
        for (char c : value)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        // Upper-casing beyond ASCII (and the replacement of malformed UTF-8)
        // is the text's business: the app's own routine decides.
        QVariantList texts;
        for (std::string_view value : values)
            texts.append(QString::fromUtf8(value.data(), qsizetype(value.size())));
        return BSMD5::xkey(texts, m_secret).toLatin1();
    }
    // The same digest straight from the bytes: MD5 of the upper-cased values
    // joined, as upper-case hex, then MD5 of that with the secret appended.
    thread_local QCryptographicHash md5(QCryptographicHash::Md5);
    md5.reset();
    char upper[64];
    for (std::string_view value : values) {
        while (!value.empty()) {
            const std::size_t n = std::min(value.size(), sizeof upper);
            for (std::size_t i = 0; i < n; ++i)
                upper[i] =
                    value[i] >= 'a' && value[i] <= 'z' ? char(value[i] - 'a' + 'A') : value[i];
            md5.addData(QByteArrayView(upper, qsizetype(n)));
            value.remove_prefix(n);
        }
    }
    char inner[32];
    appendUpperHex(md5.resultView(), inner);
    md5.reset();
    md5.addData(QByteArrayView(inner, sizeof inner));
    md5.addData(m_secretBytes);
    QByteArray key(32, Qt::Uninitialized);
    appendUpperHex(md5.resultView(), key.data());
    return key;
}

bool ApiSignature::verify(const RequestParams &params) const {
    std::string_view values[6];
    for (int i = 0; i < 6; ++i)
        if (!params.raw(kSignedKeys[i], &values[i]))
            return false;
    std::string_view given;
    if (!params.raw("apikey", &given))
        return false;
    const QByteArray expected = expectedKey(values);
    // The length is public (always 32); only the content must not leak.
    if (given.size() != std::size_t(expected.size()))
        return false;
    return sodium_memcmp(given.data(), expected.constData(), given.size()) == 0;
}

ApiSignature::Verdict ApiSignature::check(const RequestParams &params, qint64 nowMsecsUtc) const {
    if (!verify(params))
        return {405, QStringLiteral("bad signature")};
    // verify() saw every signed value present.
    std::string_view text;
    int appId = 0, userId = 0;
    if (!params.raw("appId", &text) || !ParamFormat::id(text, &appId))
        return {400, QStringLiteral("bad appId")};
    if (appId != m_applicationId)
        return {405, QStringLiteral("unknown appId")};
    if (!params.raw("userId", &text) || !ParamFormat::id(text, &userId))
        return {400, QStringLiteral("bad userId")};
    qint64 stamp = 0;
    if (!params.raw("timestamp", &text) || !ParamFormat::timestamp(text, &stamp))
        return {400, QStringLiteral("bad timestamp")};
    // The app sends its local time without a zone: anything within a day-wide
    // window around UTC is some rider's clock; outside it, a replay. Whole
    // seconds, the part of a second dropped.
    const qint64 offset = (nowMsecsUtc - stamp * 1000) / 1000;
    if (qAbs(offset) > m_windowSeconds)
        return {405, QStringLiteral("stale timestamp")};
    if (!params.raw("appVersion", &text) || !ParamFormat::version(text))
        return {400, QStringLiteral("bad appVersion")};
    double lat = 0, lng = 0;
    std::string_view lngText;
    if (!params.raw("lat", &text) || !params.raw("lng", &lngText) ||
        !ParamFormat::coordinate(text, 90, &lat) || !ParamFormat::coordinate(lngText, 180, &lng))
        return {400, QStringLiteral("bad position")};
    return {};
}
