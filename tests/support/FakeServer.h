#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// A misbehaving server as a separate process (build/bin/quorvane-fakeserver)
// on 127.0.0.1: each path answers the way the test scripts it, from a sound
// answer to the faults a broken proxy, a captive portal or an attacker would
// produce. A second port stands for a foreign host and counts whatever
// reaches it.
//
//     FakeServer server;
//     QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//     QvSettings::setServerBaseUrlOverride(server.baseUrl());
//     QVERIFY(server.answer("/api/login.jsp", FakeServer::drip(body, 100)));
//     ... run the flow ...
//     QCOMPARE(server.elsewhereBytes(), 0);
class FakeServer {
public:
    struct Answer {
        QString mode = QStringLiteral("plain");
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
        int intervalMs = 100; // drip: pause between two bytes
        qint64 size = 0;      // padding: bytes in all
        qint64 cutAt = -1;    // short: body bytes sent before the close (default half)
        int chunkSize = 0;    // chunked modes: bytes per chunk (default a quarter)
        bool announce = true; // padding: with a Content-Length, else chunked
        QByteArray location;  // redirect: where to (default the elsewhere port)
    };

    // A sound answer: the body with its Content-Length (or chunked).
    static Answer plain(const QByteArray &body, int status = 200);
    static Answer chunked(const QByteArray &body);
    // The body with its Content-Length, one byte every intervalMs.
    static Answer drip(const QByteArray &body, int intervalMs);
    // A Content-Length of the whole body, then half of it and the close.
    static Answer shortBody(const QByteArray &body);
    // Chunked; the last chunk stops halfway, then the close.
    static Answer cutChunk(const QByteArray &body);
    // Chunked, whole chunks, but the close comes instead of the last one and
    // the terminating chunk.
    static Answer unterminated(const QByteArray &body);
    // `size` bytes (with a Content-Length, or chunked): the body followed by
    // blanks, or without a body a JSON object padded with "x".
    static Answer padding(qint64 size, bool announce, const QByteArray &body = QByteArray());
    // A redirect (302, 307...) to the same path on the elsewhere port.
    static Answer redirect(int status);

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString &path) const { return baseUrl() + path; }
    quint16 port() const { return m_port; }
    quint16 elsewherePort() const { return m_elsewhere; }

    // Scripts what the path answers from now on (any method); false when the
    // process did not take it.
    bool answer(const QString &path, const Answer &answer);
    // Forgets every scripted answer and every count.
    bool clear();

    int requestCount(const QString &path);
    int elsewhereConnections();
    qint64 elsewhereBytes();

    static QString executable();

private:
    QJsonObject command(const QJsonObject &command);

    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_elsewhere = 0;
    QString m_error;
};
