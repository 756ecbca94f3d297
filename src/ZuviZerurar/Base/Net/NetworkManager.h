#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Blocking requests with the same encoding and settings as BSHttpURLConnection,
// returning the parsed JSON answer (a QVariantMap or QVariantList) or null.
class NetworkManager {
public:
    static QVariant requestGetDataWithURL(const QString &url, const QString &parameter);
    static QVariant requestGetDataWithURL(const QString &url, const QVariantMap &parameters);
    static QVariant requestPostDataWithURL(const QString &url, const QString &parameter);
    static QVariant requestPostDataWithURL(const QString &url, const QVariantMap &parameters);

    // Method 1: GET of the URL as it is; any other: POST of the parameter text.
    static QVariant objectWithURL(const QString &url, const QString &parameter, int method);
    // The answer body as text; null on a failed transfer or a body not UTF-8.
    static QString stringWithURL(const QString &url);
    static QString stringWithURL(const QString &url, const QString &parameter);

    // "k=v&k=v", keys and values percent-encoded.
    static QString parameterString(const QVariantMap &parameters);
    // UTF-8 decoding: null for bytes that are not valid UTF-8, "" for none.
    static QString formatResponseData(const QByteArray &data);
};
