#pragma once

// A plain HTTP client for the server tests. It signs requests on its own
// (MD5 through QCryptographicHash), not through the app's signature code, so
// the server is checked against an independent reading of the rule.

#include "support/TestServer.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QTimer>
#include <QUrl>

using Params = QList<QPair<QString, QString>>;

struct HttpAnswer {
    int httpStatus = 0;
    QByteArray body;
    QJsonObject json;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    int status() const { return json.value(QStringLiteral("Status")).toInt(-1); }
};

inline QString upperMd5(const QByteArray &bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

inline QString signatureOf(const QString &appId, const QString &userId, const QString &timestamp,
                           const QString &appVersion, const QString &lat, const QString &lng,
                           const QString &secret) {
    const QByteArray joined =
        (appId + userId + timestamp + appVersion + lat + lng).toUpper().toLatin1();
    return upperMd5(upperMd5(joined).toLatin1() + secret.toLatin1());
}

// The phone's clock as the app writes it: local time, no zone.
inline QString timestampNow(qint64 offsetSeconds = 0) {
    return QDateTime::currentDateTime()
        .addSecs(offsetSeconds)
        .toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The seven common parameters, signed with the app's secret, at the time given
// (now when empty).
inline Params signedParams(const QString &lat = QStringLiteral("39.904202"),
                           const QString &lng = QStringLiteral("116.407394"),
                           const QString &userId = QStringLiteral("0"),
                           QString timestamp = QString(),
                           const QString &appId = QStringLiteral("1"),
                           const QString &version = QStringLiteral("1.0")) {
    if (timestamp.isNull())
        timestamp = timestampNow();
    return {{QStringLiteral("appId"), appId},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("timestamp"), timestamp},
            {QStringLiteral("appVersion"), version},
            {QStringLiteral("lat"), lat},
            {QStringLiteral("lng"), lng},
            {QStringLiteral("apikey"), signatureOf(appId, userId, timestamp, version, lat, lng,
                                                   QvSettings::applicationSecret())}};
}

inline QByteArray encode(const Params &params) {
    QByteArray out;
    for (const auto &[key, value] : params) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// Sends a request and waits for the whole answer (gzip accepted, as the app does).
inline HttpAnswer httpRequest(const QString &url, const QByteArray &method,
                              const QByteArray &body = {},
                              const QByteArray &contentType = "application/x-www-form-urlencoded",
                              const QByteArray &clientAddress = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Names the client, for a server that trusts this peer as its proxy.
    if (!clientAddress.isEmpty())
        request.setRawHeader("X-Real-IP", clientAddress);
    if (!body.isEmpty() || method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    answer.json = QJsonDocument::fromJson(answer.body).object();
    delete reply;
    return answer;
}

inline HttpAnswer post(const TestServer &server, const QString &path, const Params &params,
                       const QByteArray &clientAddress = {}) {
    return httpRequest(server.baseUrl() + path, "POST", encode(params),
                       "application/x-www-form-urlencoded", clientAddress);
}

inline HttpAnswer get(const TestServer &server, const QString &path, const Params &params = {}) {
    const QByteArray query = encode(params);
    return httpRequest(
        server.baseUrl() + path +
            (query.isEmpty() ? QString() : QLatin1Char('?') + QString::fromLatin1(query)),
        "GET");
}
