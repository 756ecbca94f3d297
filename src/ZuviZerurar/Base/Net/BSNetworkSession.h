#pragma once

#include "platform/core/NetworkModule.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// What the connection, the network manager, the image downloader and the
// translation share: URL and form encoding, the request settings, the
// network access managers with their disk cache, and the blocking send. The
// transport itself is the network module's, loaded at the first request.
class BSNetworkSession {
public:
    // Cached GET, fresh GET (images, translation), form POST.
    using Kind = platform::NetRequestKind;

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

    // What a request of the answer kind may take (timeoutMs without
    // progress: timeoutInterval() when negative).
    static platform::NetLimits limits(Answer answer, int timeoutMs = -1);

    // The network module (null when it cannot be loaded: requests then fail
    // as without a network).
    static platform::NetworkModule *module();
    // The manager for requests started on the main thread's event loop; its
    // disk cache follows the documents folder. Null without the module.
    static QObject *mainThreadManager();
    // A new manager with the disk cache, a child of parent (worker threads).
    static QObject *createManager(QObject *parent);
    static QString diskCacheDirectory();
    // Drops the main thread's disk-cached answer for the URL.
    static void forgetCachedAnswer(const QUrl &url);

    // Starts a guarded request of the kind on the manager (see
    // platform::NetworkModule::send); null without the module. timeoutMs (no
    // progress) defaults to timeoutInterval().
    static platform::NetTransfer *send(QObject *manager, Kind kind, const QUrl &url,
                                       const QByteArray &body, Answer answer, int timeoutMs = -1);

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
