#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// An HTTP server inside the test process, on 127.0.0.1 and a port the system
// picks, serving from its own threads for the life of the object. Register
// what a path answers, point the code under test at baseUrl(), then read what
// arrived with requests().
//
//     HttpPeer peer;
//     peer.on("/api/x.jsp", HttpPeer::Reply::json(R"({"Status":200})"));
//     peer.on("/slow", [](const HttpPeer::Request &) {
//         HttpPeer::Reply r = HttpPeer::Reply::text("late");
//         r.delayMs = 3000;
//         return r;
//     });
//     QString url = peer.url("/api/x.jsp");
//
// A path without a registered answer gets a 404 with a small HTML body.
// Connections are closed after every answer, so an aborted client never holds
// a server thread. Answers are never compressed unless Reply::compress is set.
class HttpPeer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // the request target exactly as sent (path and query, still escaped)
        QString path;      // decoded path
        QMultiMap<QString, QString> params;        // decoded query and form fields
        QMultiMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;         // wait before sending the response head
        bool chunked = false;    // chunked transfer encoding, no Content-Length
        int chunkSize = 0;       // bytes per write; 0 = the whole body at once
        int chunkDelayMs = 0;    // pause between two writes
        int dropAfterBytes = -1; // send the head and this many body bytes, then cut
        bool compress = false;   // allow gzip when the client accepts it

        static Reply json(const QByteArray &body, int status = 200);
        static Reply text(const QByteArray &body, int status = 200);
        static Reply bytes(const QByteArray &body, const QByteArray &contentType);
    };

    using Handler = std::function<Reply(const Request &)>;

    HttpPeer();  // starts listening; QVERIFY(peer.isRunning()) in a test
    ~HttpPeer(); // stops, cutting any answer still being delayed

    bool isRunning() const;
    quint16 port() const;
    QString baseUrl() const;                // "http://127.0.0.1:<port>"
    QString url(const QString &path) const; // baseUrl() + path

    void on(const QString &path, const Reply &reply); // fixed answer for GET and POST
    void on(const QString &path, Handler handler);

    QList<Request> requests() const; // everything received so far, oldest first
    int requestCount(const QString &path) const;
    // Answers to path the peer is done with since it started (clearRequests
    // leaves them): sent whole, or cut because the client went away or the
    // reply drops. Wait on it (QTRY_COMPARE) before checking that a cancelled
    // request never called back.
    int answeredCount(const QString &path) const;
    void clearRequests();

    HttpPeer(const HttpPeer &) = delete;
    HttpPeer &operator=(const HttpPeer &) = delete;

private:
    struct State;
    std::unique_ptr<State> d;
};
