#pragma once

// A plain HTTP client for the server tests. It signs requests on its own
// (MD5 through QCryptographicHash), not through the app's signature code, so
// the server is checked against an independent reading of the rule.

#include "support/TestServer.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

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

// Runs one SQL statement on the server's own database with the engine's
// command-line client (not through the server) and returns what it prints, one
// row a line, fields joined by '|'; a null QString when it failed. The
// database is found as TestServer names it: on PostgreSQL (the CTest fixture's
// cluster) one named after the database file, else the SQLite file itself.
inline QString queryServerDatabase(const TestServer &server, const QString &sql,
                                   QString *error = nullptr) {
    QProcess client;
    if (qEnvironmentVariable("QV_TEST_DATABASE") == QLatin1String("postgresql")) {
        QMap<QString, QString> cluster;
        QFile env(qEnvironmentVariable("QV_PG_ENV"));
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.indexOf('=') > 0)
                    cluster.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                                   QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        const QString name =
            QStringLiteral("qv_") +
            QString::fromLatin1(
                QCryptographicHash::hash(server.databaseFile().toUtf8(), QCryptographicHash::Md5)
                    .toHex()
                    .left(20));
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        client.start(versions.isEmpty()
                         ? QStringLiteral("psql")
                         : QStringLiteral("/usr/lib/postgresql/%1/bin/psql").arg(versions.last()),
                     {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                      cluster.value(QStringLiteral("QV_PG_HOST")), QStringLiteral("-p"),
                      cluster.value(QStringLiteral("QV_PG_PORT")), QStringLiteral("-U"),
                      cluster.value(QStringLiteral("QV_PG_USER")), QStringLiteral("-d"), name,
                      QStringLiteral("-c"), sql});
    } else {
        // SQLCipher's shell reads a file without a key as plain SQLite.
        client.start(
            QStringLiteral("sqlcipher"),
            {QStringLiteral("-bail"), QStringLiteral("-batch"), server.databaseFile(), sql});
    }
    const bool finished = client.waitForFinished(30000);
    if (!finished || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        if (!finished)
            client.kill();
        if (error)
            *error = QString::fromUtf8(client.readAllStandardError()).trimmed();
        return QString();
    }
    const QString output = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    return output.isNull() ? QStringLiteral("") : output; // ran, printed nothing
}

// Sends every form at once, each on a connection of its own (a client
// library would queue them on a few), from the client address given for it
// (X-Real-IP, for a server that trusts this peer), and returns the answers in
// the same order; an answer that did not come has HTTP status 0.
inline QList<HttpAnswer> postAllAtOnce(const TestServer &server, const QString &path,
                                       const QList<Params> &forms,
                                       const QList<QByteArray> &clientAddresses = {}) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        socket->waitForConnected(5000);
        sockets.push_back(std::move(socket));
    }
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const QByteArray body = encode(forms.at(i));
        QByteArray request = "POST " + path.toLatin1() +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             QByteArray::number(body.size()) + "\r\n";
        if (i < clientAddresses.size())
            request += "X-Real-IP: " + clientAddresses.at(i) + "\r\n";
        sockets[size_t(i)]->write(request + "\r\n" + body);
        sockets[size_t(i)]->flush();
    }
    QList<HttpAnswer> answers;
    QDeadlineTimer deadline(60000);
    for (const auto &socket : sockets) {
        QByteArray reply;
        while (socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired() &&
               socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            reply += socket->readAll();
        reply += socket->readAll();
        HttpAnswer answer;
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        if (reply.startsWith("HTTP/1.") && headEnd > 0) {
            const QList<QByteArray> lines = reply.left(headEnd).split('\n');
            answer.httpStatus = lines.first().mid(9, 3).toInt();
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    answer.headers.insert(line.left(colon).trimmed().toLower(),
                                          line.mid(colon + 1).trimmed());
            }
            answer.body = reply.mid(headEnd + 4);
            answer.json = QJsonDocument::fromJson(answer.body).object();
        }
        answers.append(answer);
    }
    return answers;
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
