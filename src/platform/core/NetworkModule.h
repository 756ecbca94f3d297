#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

// The network and location services live in a module of their own
// (quorvane-network), loaded at the first call that needs one of them, from
// whichever thread that is: the program itself lists neither the network nor
// the positioning library, so neither is mapped before main() nor before the
// first frame. Nothing in this header names a type of those libraries.
namespace platform {

// How a guarded request treats the disk cache.
enum class NetRequestKind {
    CachedGet, // "cached answer, else load": served from the disk cache when it holds one
    FreshGet,  // always from the network, nothing stored
    FormPost,  // form body, always from the network, never cached, follows no redirect
};

// What a guarded request may take: time without progress, time in all, bytes
// in all; and how a body without a length is judged whole (an image's end
// mark, else a JSON text's closing bracket).
struct NetLimits {
    int timeoutMs = 10000;
    int deadlineMs = 15000;
    qint64 sizeLimit = qint64(64) << 10;
    bool imageBody = false;
};

class NetTransfer;

// What a transfer tells its listener, on the thread that started it.
class NetTransferListener {
public:
    virtual void transferHeadChanged(NetTransfer *transfer) {}
    virtual void transferReadyRead(NetTransfer *transfer) {}
    virtual void transferFinished(NetTransfer *transfer) = 0;

protected:
    ~NetTransferListener() = default;
};

// One HTTP request in flight. Made by the module on the calling thread and
// used there only; it lives until release().
class NetTransfer : public QObject {
public:
    using QObject::QObject;

    // Set once, right after the request is made.
    virtual void setListener(NetTransferListener *listener) = 0;
    // Ends the transfer: no listener call follows, a running request is
    // aborted, and the transfer is freed from the event loop (its answer may
    // still be read until control returns there).
    virtual void release() = 0;

    virtual QUrl url() const = 0;
    virtual bool isFinished() const = 0;
    // HTTP status, 0 while no head has arrived.
    virtual int statusCode() const = 0;
    // The announced length of the body, -1 when none.
    virtual qint64 announcedLength() const = 0;
    virtual QByteArray contentType() const = 0;
    virtual QList<QPair<QByteArray, QByteArray>> rawHeaderPairs() const = 0;

    // Guarded requests (NetworkModule::send): appends what has arrived to the
    // reader's buffer within the size limit; after the end, whether the whole
    // body arrived; whether the request failed as a transfer (as opposed to a
    // server answering with an error status); why the guard stopped it
    // ("deadline", "size", "redirect", "cut"; null when it did not); and
    // dropping an answer that must not be served again from the disk cache.
    virtual void takeArrived(QByteArray &buffer) = 0;
    virtual bool checkWholeBody(const QByteArray &body) = 0;
    virtual bool transferFailed() const = 0;
    virtual QString guardFailure() const = 0;
    virtual void settleCache(bool usable) = 0;

    // Plain requests (NetworkModule::get): the transport's own failure and
    // its text, and the whole answer.
    virtual bool hasError() const = 0;
    virtual QString errorString() const = 0;
    virtual QByteArray readAll() = 0;
};

// The answer of a blocking request.
struct NetResult {
    bool ok = false; // the whole answer arrived
    int statusCode = 0;
    QByteArray body;
};

// One position fix of a source. accuracy < 0: unknown.
struct PositionFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double accuracy = -1.0;
    QDateTime timestamp;
};

enum class PositionSourceError { None, Access, Timeout, Other };

// A position source of the module; callbacks arrive on the thread that owns it.
class PositionSource : public QObject {
public:
    using QObject::QObject;

    virtual QString sourceName() const = 0;
    // Satellites too (true) or only the other methods.
    virtual void setSatellitesPreferred(bool satellites) = 0;
    virtual void setUpdateInterval(int ms) = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;

    std::function<void(const PositionFix &)> onPosition;
    std::function<void(PositionSourceError)> onError;
};

// The services of the module. Managers are QObjects of the module, owned as
// the caller says; a null manager means the main thread's shared one.
class NetworkModule {
public:
    // The manager shared by requests on the main thread, its disk cache in
    // cacheDirectory (moved there when the folder changes); made on first use
    // as a child of context.
    virtual QObject *mainThreadManager(QObject *context, const QString &cacheDirectory) = 0;
    // A new manager for the calling thread, with a disk cache when
    // cacheDirectory is not empty.
    virtual QObject *createManager(const QString &cacheDirectory, QObject *parent) = 0;
    // Drops what the manager's disk cache holds for the URL.
    virtual void removeFromCache(QObject *manager, const QUrl &url) = 0;

    // A guarded request: aborted (and failed) when it outlives its deadline,
    // when its answer announces or brings more than the size limit, or when
    // it is redirected away from its own scheme, host and port (a POST
    // follows no redirect at all); an answer shorter than announced fails too.
    virtual NetTransfer *send(QObject *manager, NetRequestKind kind, const QUrl &url,
                              const QByteArray &body, const NetLimits &limits) = 0;
    // A guarded request that blocks until its answer, failure or time-out: on
    // a worker thread on a manager of its own (with the disk cache), on the
    // main thread on the shared one inside a local event loop that takes no
    // user input. One blocking the main thread makes another there fail at
    // once.
    virtual NetResult sendSynchronous(QObject *context, const QString &cacheDirectory,
                                      NetRequestKind kind, const QUrl &url, const QByteArray &body,
                                      const NetLimits &limits) = 0;
    // Every blocking request of a worker thread fails as a broken transfer,
    // now or, for one not yet sent, as soon as it is sent.
    virtual void abandonWorkerRequests() = 0;

    // A plain GET (certificate checks on, no guard) on the manager; redirects
    // are followed unless they lower the security.
    virtual NetTransfer *get(QObject *manager, const QUrl &url, int timeoutMs) = 0;

    // 0 not reachable, 1 cellular, 2 other, by the system's network
    // information backend (loaded on the main thread only).
    virtual int networkInformationStatus() = 0;
    // Whether the host text is a loopback address.
    virtual bool isLoopbackAddress(const QString &host) = 0;

    // The replay of an NMEA log (pace of its time stamps), its fixes given a
    // receiver's range error; null with error set to Access when the file
    // cannot be read, to Other when it holds no fix.
    virtual PositionSource *openReplaySource(const QString &path, double rangeError,
                                             QObject *parent, PositionSourceError &error) = 0;
    // The system's default position source, or null when there is none.
    virtual PositionSource *openSystemSource(QObject *parent) = 0;

protected:
    ~NetworkModule() = default;
};

// The module, loaded at the first call; null when it cannot be loaded (a
// warning names the file and the reason once): every request then fails as
// without a network, and no position source exists.
NetworkModule *networkModule();
// Test seam: the module file to load instead of the one beside the program;
// takes effect only before the first networkModule() call.
void setNetworkModulePath(const QString &path);

} // namespace platform

// The module's one entry point: extern "C" platform::NetworkModule *qv_network_module().
#define QV_NETWORK_MODULE_ENTRY "qv_network_module"
