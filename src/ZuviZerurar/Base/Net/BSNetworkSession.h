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

    // The transfer time-out of requests (10 s); tests may shorten it (0 restores).
    static int timeoutInterval();
    static void setTimeoutIntervalOverride(int ms);

    // The manager for requests started on the calling thread's event loop:
    // the shared one on the main thread. Its disk cache follows the documents
    // folder.
    static QNetworkAccessManager *mainThreadManager();
    // A new manager with the disk cache, owned by the caller (worker threads).
    static QNetworkAccessManager *createManager();
    static QString diskCacheDirectory();

    // Starts a request of the kind on the manager.
    static QNetworkReply *send(QNetworkAccessManager *manager, Kind kind, const QUrl &url,
                               const QByteArray &body = QByteArray(), int timeoutMs = -1);
    // After a request ended: drops an answer that must not be served again
    // (a failure, a status other than 200) from the disk cache.
    static void settleCache(QNetworkAccessManager *manager, Kind kind, QNetworkReply *reply,
                            bool usable);

    // HTTP status of a finished or running reply, 0 when no head arrived.
    static int statusCode(QNetworkReply *reply);
    // True when the reply failed as a transfer (no connection, cut, time-out),
    // as opposed to a server answering with an error status.
    static bool transferFailed(QNetworkReply *reply);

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
                                  const QByteArray &body = QByteArray());
};
