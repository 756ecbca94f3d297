/*
 * Sends blocking GET and POST requests and returns the parsed JSON answer. The public variants
 * differ only in how they take their parameters and meet in objectWithURL, which fetches the text
 * and gives it to BSJSON. A failed transfer and a body that is not UTF-8 both give a null text,
 * which reads as a null QVariant.
 */
#include "ZuviZerurar/Base/Net/NetworkManager.h"

#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include <QStringDecoder>

using Kind = BSNetworkSession::Kind;

QVariant NetworkManager::requestGetDataWithURL(const QString &url, const QString &parameter) {
    return objectWithURL(BSNetworkSession::getURLString(url, parameter), QString(), 1);
}

QVariant NetworkManager::requestGetDataWithURL(const QString &url, const QVariantMap &parameters) {
    return requestGetDataWithURL(url, parameterString(parameters));
}

QVariant NetworkManager::requestPostDataWithURL(const QString &url, const QString &parameter) {
    return objectWithURL(url, parameter, 2);
}

QVariant NetworkManager::requestPostDataWithURL(const QString &url, const QVariantMap &parameters) {
    return requestPostDataWithURL(url, parameterString(parameters));
}

QVariant NetworkManager::objectWithURL(const QString &url, const QString &parameter, int method) {
    const QString text = method == 1 ? stringWithURL(url) : stringWithURL(url, parameter);
    return BSJSON::objectWithString(text);
}

QString NetworkManager::stringWithURL(const QString &url) {
    // The URL may have been escaped by getURLString already; a second pass leaves it unchanged.
    // The status code is not looked at, only ok and the body.
    const auto result =
        BSNetworkSession::sendSynchronous(Kind::CachedGet, BSNetworkSession::escapeURLString(url));
    return result.ok ? formatResponseData(result.body) : QString();
}

QString NetworkManager::stringWithURL(const QString &url, const QString &parameter) {
    // Unlike the GET, the POST URL is not escaped here, so the caller passes it escaped.
    const auto result = BSNetworkSession::sendSynchronous(Kind::FormPost, url, parameter.toUtf8());
    return result.ok ? formatResponseData(result.body) : QString();
}

QString NetworkManager::parameterString(const QVariantMap &parameters) {
    return BSNetworkSession::parameterString(parameters);
}

QString NetworkManager::formatResponseData(const QByteArray &data) {
    if (data.isEmpty())
        return QStringLiteral("");
    // Stateless makes a character cut off at the end of the data an error instead of input waiting
    // for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    // Meaningful only after the conversion to QString above, which does the decoding.
    if (decoder.hasError())
        return QString();
    return text;
}
