#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

// What the connection, the network manager, the image downloader and the
// translation share: URL and form encoding, the request settings, the
// network access managers with their disk cache, and the blocking send.
class BSNetworkSession {
public:
    enum class Kind {
        CachedGet, // "cached answer, else load": served from the disk cache when it holds one
        FreshGet,  // always from the network, nothing stored (images, translation)
        FormPost,  // form body, always from the network, never cached
    };

    // One key or value encoded for a query or form body: letters, digits and
    // "-", ".", "_", "~", "," stay, all else is percent-encoded UTF-8 (so "+"
    // is %2B and a space %20).
    static QString encodeValue(const QString &value);
    // "k=v&k=v" from a dictionary, each key and value encoded; numbers as
    // their decimal text, booleans as 1 or 0.
    static QString parameterString(const QVariantMap &parameters);
    // Escapes what may not stand in a URL (spaces, quotes, brackets, non-ASCII
    // as UTF-8, a "%" that starts no escape); reserved characters and
    // existing %XX escapes stay as they are.
    static QString escapeURLString(const QString &text);
    // The GET URL: "url?parameters" (no "?" when they are empty), escaped.
    static QString getURLString(const QString &url, const QString &parameters);
    // A QUrl for an already escaped text, keeping its escapes as they are.
    static QUrl urlFromEscaped(const QString &escaped);

    // What a request fetches: it sets how long the request may take in all
    // and how large its answer may be.
    enum class Answer {
        SmallJson, // login, registration, version, catalogue, position: 15 s, 64 KB
        MetroData, // a city's data or an update: 60 s, 16 MB
        Image,     // a logo or a line map: 60 s, 8 MB
    };

    // The time-out of requests without progress (10 s); tests may shorten it
    // (0 restores), and every deadline below shrinks in proportion.
    static int timeoutInterval();
    static void setTimeoutIntervalOverride(int ms);
    // The whole time a request may take, counted from its start.
    static int deadlineInterval(Answer answer);
    // The most bytes an answer may bring, announced or received.
    static qint64 sizeLimit(Answer answer);

    // The manager for requests started on the calling thread's event loop:
    // the shared one on the main thread. Its disk cache follows the documents
    // folder.
    static QNetworkAccessManager *mainThreadManager();
    // A new manager with the disk cache, owned by the caller (worker threads).
    static QNetworkAccessManager *createManager();
    static QString diskCacheDirectory();

    // Starts a request of the kind on the manager, guarded: it is aborted
    // (and fails) when it outlives the deadline of its answer kind, when its
    // answer announces or brings more than the size limit, or when it is
    // redirected away from its own scheme, host and port (a POST follows no
    // redirect at all, so its form body is never sent again). A reply that
    // ends with fewer bytes than it announced fails too. timeoutMs (no
    // progress) defaults to timeoutInterval().
    static QNetworkReply *send(QNetworkAccessManager *manager, Kind kind, const QUrl &url,
                               const QByteArray &body, Answer answer, int timeoutMs = -1);
    // Appends what has arrived on a reply from send() to the reader's buffer.
    // Readers take the answer as it arrives (the transport holds only a
    // little before it is taken); a buffer that outgrows that gets room for
    // the whole limit at once, so growing never copies it. What would take
    // the buffer past the limit is dropped and the reply fails ("size").
    static void takeArrived(QNetworkReply *reply, Answer answer, QByteArray &buffer);
    // After a request ended: drops an answer that must not be served again
    // (a failure, a status other than 200) from the disk cache.
    static void settleCache(QNetworkAccessManager *manager, Kind kind, QNetworkReply *reply,
                            bool usable);

    // HTTP status of a finished or running reply, 0 when no head arrived.
    static int statusCode(QNetworkReply *reply);
    // True when the reply failed as a transfer (no connection, cut, time-out,
    // deadline, size limit, refused redirect), as opposed to a server
    // answering with an error status.
    static bool transferFailed(QNetworkReply *reply);
    // Why the guard of send() stopped a reply ("deadline", "size",
    // "redirect", "cut"), or null when it did not.
    static QString guardFailure(QNetworkReply *reply);
    // For a finished status-200 reply that announced no length (chunked,
    // ended by the close, or decompressed): whether the whole body of the
    // answer kind arrived, judged by the body's own end (a JSON text closes
    // its top-level object or array; a PNG, JPEG or GIF holds its end mark).
    // Qt 6.4 reports a chunked body cut by the close as complete. A body that
    // is not whole marks the reply "cut", so transferFailed() is true.
    static bool checkWholeBody(QNetworkReply *reply, Answer answer, const QByteArray &body);

    struct Result {
        bool ok = false; // the whole answer arrived
        int statusCode = 0;
        QByteArray body;
    };
    // Sends a request and blocks until its answer, failure or time-out. On a
    // worker thread it uses a manager of its own for the length of the call;
    // on the main thread the shared one, inside a local event loop that takes
    // no user input. A blocking request started while another one blocks the
    // main thread fails at once.
    static Result sendSynchronous(Kind kind, const QString &escapedUrl,
                                  const QByteArray &body = QByteArray(),
                                  Answer answer = Answer::SmallJson);

    // When the application quits: every blocking request of a worker thread
    // is abandoned (it fails as a broken transfer), now or, for one that has
    // not started yet, as soon as it is sent, so its worker ends at once
    // instead of waiting for its answer or time-out.
    static void abandonWorkerRequests();
};
