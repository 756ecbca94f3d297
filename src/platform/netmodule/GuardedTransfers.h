#pragma once

#include "platform/core/NetworkModule.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace platform {

// The guarded requests of the network module, on Qt's own network types.
// Linked into the module, and by tests that drive a reply themselves.
class GuardedTransfers {
public:
    // The manager for requests on the main thread, made on first use as a
    // child of context; its disk cache follows cacheDirectory.
    static QNetworkAccessManager *mainThreadManager(QObject *context,
                                                    const QString &cacheDirectory);
    // A new manager with the disk cache (none for an empty folder), owned by
    // the caller (worker threads).
    static QNetworkAccessManager *createManager(const QString &cacheDirectory);

    // Starts a request of the kind on the manager, guarded as
    // NetworkModule::send describes.
    static QNetworkReply *send(QNetworkAccessManager *manager, NetRequestKind kind, const QUrl &url,
                               const QByteArray &body, const NetLimits &limits);
    // Appends what has arrived on a reply from send() to the reader's buffer.
    // Readers take the answer as it arrives (the transport holds only a
    // little before it is taken); a buffer that outgrows that gets room for
    // the whole limit at once, so growing never copies it. What would take
    // the buffer past the limit is dropped and the reply fails ("size").
    static void takeArrived(QNetworkReply *reply, const NetLimits &limits, QByteArray &buffer);
    // After a request ended: drops an answer that must not be served again
    // (a failure, a status other than 200) from the disk cache.
    static void settleCache(QNetworkAccessManager *manager, NetRequestKind kind,
                            QNetworkReply *reply, bool usable);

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
    // ended by the close, or decompressed): whether the whole body arrived,
    // judged by the body's own end (a JSON text closes its top-level object
    // or array; a PNG, JPEG or GIF holds its end mark). Qt 6.4 reports a
    // chunked body cut by the close as complete. A body that is not whole
    // marks the reply "cut", so transferFailed() is true.
    static bool checkWholeBody(QNetworkReply *reply, const NetLimits &limits,
                               const QByteArray &body);

    // NetworkModule::sendSynchronous and abandonWorkerRequests.
    static NetResult sendSynchronous(QObject *context, const QString &cacheDirectory,
                                     NetRequestKind kind, const QUrl &url, const QByteArray &body,
                                     const NetLimits &limits);
    static void abandonWorkerRequests();
};

} // namespace platform
