/*
 * Puts Qt's network and positioning classes behind the platform's own interfaces, through one
 * stateless module object. A request comes in with its manager as a plain QObject, is cast back
 * and started, and the reply is wrapped in a transfer that passes Qt's signals to one listener
 * until release(). Guarding, size limits and cache rules live in GuardedTransfers, which gets the
 * same kind and limits at the start and at each later step. Position sources, from the system or
 * replayed from a log, are wrapped likewise and report through callbacks.
 */
#include "platform/netmodule/NetworkModuleImpl.h"

#include "platform/netmodule/GuardedTransfers.h"

#include <QAbstractNetworkCache>
#include <QCoreApplication>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QNmeaPositionInfoSource>
#include <QThread>

namespace platform {

namespace {

// How far into a replay log we look for a first usable fix.
constexpr int kReplayScanLines = 20000;

// One request on a reply of Qt's; a child of the reply, so it goes with it.
class ReplyTransfer final : public NetTransfer {
public:
    // Kind and limits are kept with the reply because taking data, the whole-body check and
    // settling the cache each need the values the request was started with.
    ReplyTransfer(QNetworkReply *reply, NetRequestKind kind, const NetLimits &limits)
        : NetTransfer(reply), m_reply(reply), m_kind(kind), m_limits(limits) {
        // Connected after the guard of a guarded request, which speaks first.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            // The listener is null before setListener() and after release(), so each signal tests
            // it. A signal that finds none is not repeated: a listener set late has to ask
            // isFinished() itself.
            if (m_listener)
                m_listener->transferHeadChanged(this);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            if (m_listener)
                m_listener->transferReadyRead(this);
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (m_listener)
                m_listener->transferFinished(this);
        });
    }

    void setListener(NetTransferListener *listener) override { m_listener = listener; }

    // Ends the caller's use of the transfer. The reply is freed later by the event loop and takes
    // this object with it, so the caller deletes neither and drops its pointer here.
    void release() override {
        m_listener = nullptr;
        // abort() emits finished at once: disconnected first. A finished
        // reply keeps its answer for a reader until the event loop frees it.
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        // A running request is cut off here; a finished one is left as it is, with its unread
        // data.
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }

    QUrl url() const override { return m_reply->url(); }
    bool isFinished() const override { return m_reply->isFinished(); }
    int statusCode() const override { return GuardedTransfers::statusCode(m_reply); }
    // Gives -1 when the head carries no length, as with a chunked answer, so that an announced
    // length of 0 stays distinct from an unknown one.
    qint64 announcedLength() const override {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : -1;
    }
    QByteArray contentType() const override {
        return m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    QList<QPair<QByteArray, QByteArray>> rawHeaderPairs() const override {
        return m_reply->rawHeaderPairs();
    }

    void takeArrived(QByteArray &buffer) override {
        GuardedTransfers::takeArrived(m_reply, m_limits, buffer);
    }
    bool checkWholeBody(const QByteArray &body) override {
        return GuardedTransfers::checkWholeBody(m_reply, m_limits, body);
    }
    bool transferFailed() const override { return GuardedTransfers::transferFailed(m_reply); }
    QString guardFailure() const override { return GuardedTransfers::guardFailure(m_reply); }
    void settleCache(bool usable) override {
        GuardedTransfers::settleCache(m_reply->manager(), m_kind, m_reply, usable);
    }

    bool hasError() const override { return m_reply->error() != QNetworkReply::NoError; }
    QString errorString() const override { return m_reply->errorString(); }
    QByteArray readAll() override { return m_reply->readAll(); }

private:
    QNetworkReply *const m_reply;
    const NetRequestKind m_kind;
    // A copy, so the caller's limits need not outlive the call that started the request.
    const NetLimits m_limits;
    NetTransferListener *m_listener = nullptr;
};

// Opens the parser of the NMEA source so a log can be checked before replay.
class NmeaReplaySource : public QNmeaPositionInfoSource {
public:
    explicit NmeaReplaySource(QObject *parent)
        : QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent) {}

    // Whether the log holds at least one sentence with a position fix. Without
    // one the replay would stay silent for ever.
    bool holdsFix(QIODevice &device) {
        // Reads forward from the device's current position and leaves it moved, so the caller has
        // to rewind before the replay. A log whose first fix comes after the scanned lines counts
        // as having none.
        for (int n = 0; n < kReplayScanLines && !device.atEnd(); ++n) {
            // A line longer than 4096 bytes comes back in pieces, and each piece counts as one
            // line of the scan.
            const QByteArray line = device.readLine(4096);
            // A blank line still holds its line break, so an empty result means that nothing could
            // be read.
            if (line.isEmpty())
                break;
            if (!line.startsWith('$'))
                continue;
            QGeoPositionInfo info;
            bool hasFix = false;
            // Parsing alone is not enough: a sentence can be well formed and still report no fix
            // or carry no coordinate, so the flag and the coordinate are tested too.
            if (parsePosInfoFromNmeaData(line.constData(), int(line.size()), &info, &hasFix) &&
                hasFix && info.coordinate().isValid())
                return true;
        }
        return false;
    }
};

// Errors without a counterpart of their own, such as a closed source, become Other.
PositionSourceError errorOf(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::NoError:
        return PositionSourceError::None;
    case QGeoPositionInfoSource::AccessError:
        return PositionSourceError::Access;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return PositionSourceError::Timeout;
    default:
        return PositionSourceError::Other;
    }
}

// A source of Qt's behind our own interface; the source is its child.
class GeoSource final : public PositionSource {
public:
    GeoSource(QGeoPositionInfoSource *source, QObject *parent)
        : PositionSource(parent), m_source(source) {
        // Takes the source over from whatever parent it was created with, so deleting this object
        // deletes the source and what the source owns.
        source->setParent(this);
        connect(source, &QGeoPositionInfoSource::positionUpdated, this,
                [this](const QGeoPositionInfo &info) {
                    const QGeoCoordinate c = info.coordinate();
                    PositionFix fix;
                    fix.latitude = c.latitude();
                    fix.longitude = c.longitude();
                    // Without this attribute the fix keeps the default accuracy of PositionFix, so
                    // a missing value is not taken for a measured one.
                    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                        fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                    fix.timestamp = info.timestamp();
                    // Tested at each update, so the callback can be set or cleared at any time
                    // after construction.
                    if (onPosition)
                        onPosition(fix);
                });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
                [this](QGeoPositionInfoSource::Error error) {
                    if (onError)
                        onError(errorOf(error));
                });
    }

    QString sourceName() const override { return m_source->sourceName(); }
    void setSatellitesPreferred(bool satellites) override {
        // True allows every method, satellites among them; it does not restrict the source to
        // satellites.
        m_source->setPreferredPositioningMethods(
            satellites ? QGeoPositionInfoSource::AllPositioningMethods
                       : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    }
    void setUpdateInterval(int ms) override { m_source->setUpdateInterval(ms); }
    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }

private:
    QGeoPositionInfoSource *const m_source;
};

class Module final : public NetworkModule {
public:
    QObject *mainThreadManager(QObject *context, const QString &cacheDirectory) override {
        return GuardedTransfers::mainThreadManager(context, cacheDirectory);
    }

    QObject *createManager(const QString &cacheDirectory, QObject *parent) override {
        QNetworkAccessManager *manager = GuardedTransfers::createManager(cacheDirectory);
        // With a null parent the manager stays with the caller, who must delete it. Qt requires a
        // parent to live in the same thread as its child.
        manager->setParent(parent);
        return manager;
    }

    void removeFromCache(QObject *manager, const QUrl &url) override {
        auto *access = qobject_cast<QNetworkAccessManager *>(manager);
        // Does nothing for an object that is not a network manager, for null, or for a manager
        // without a cache.
        if (access && access->cache())
            access->cache()->remove(url);
    }

    NetTransfer *send(QObject *manager, NetRequestKind kind, const QUrl &url,
                      const QByteArray &body, const NetLimits &limits) override {
        auto *access = qobject_cast<QNetworkAccessManager *>(manager);
        // A manager of the wrong type gives a null transfer instead of a failed one, so callers
        // have to test the result.
        QNetworkReply *reply =
            access ? GuardedTransfers::send(access, kind, url, body, limits) : nullptr;
        return reply ? new ReplyTransfer(reply, kind, limits) : nullptr;
    }

    NetResult sendSynchronous(QObject *context, const QString &cacheDirectory, NetRequestKind kind,
                              const QUrl &url, const QByteArray &body,
                              const NetLimits &limits) override {
        return GuardedTransfers::sendSynchronous(context, cacheDirectory, kind, url, body, limits);
    }

    void abandonWorkerRequests() override { GuardedTransfers::abandonWorkerRequests(); }

    // A plain GET that does not pass through GuardedTransfers::send(), so the limits are not
    // enforced while it runs. The default limits and the FreshGet kind matter when the caller uses
    // the transfer's buffer or cache methods.
    NetTransfer *get(QObject *manager, const QUrl &url, int timeoutMs) override {
        auto *access = qobject_cast<QNetworkAccessManager *>(manager);
        if (!access)
            return nullptr;
        QNetworkRequest request(url);
        // Qt counts this time from the last progress, not from the start: a slow but steady answer
        // may take longer in total.
        request.setTransferTimeout(timeoutMs);
        // Follows redirects from http to https or within one scheme, but refuses one from https
        // down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = access->get(request);
        return reply ? new ReplyTransfer(reply, NetRequestKind::FreshGet, NetLimits()) : nullptr;
    }

    // Returns 0 when the network is not known to be online, 1 when online over a cellular link and
    // 2 when online over another or an unknown medium.
    int networkInformationStatus() override {
        // The backend object belongs to the main thread: load it there only,
        // and let other threads read it once it exists.
        QNetworkInformation *info = QNetworkInformation::instance();
        QCoreApplication *app = QCoreApplication::instance();
        if (!info && app && QThread::currentThread() == app->thread()) {
            // Loading is tried once per process, so a platform without a backend does not pay for
            // it on each call. The flag is touched on the main thread alone and needs no lock. A
            // worker that asks before the main thread has done so gets 0.
            static bool tried = false;
            if (!tried) {
                tried = true;
                QNetworkInformation::loadBackendByFeatures(
                    QNetworkInformation::Feature::Reachability);
                info = QNetworkInformation::instance();
            }
        }
        // Reachability that is unknown, or limited to the local network or site, counts as offline
        // too.
        if (!info || info->reachability() != QNetworkInformation::Reachability::Online)
            return 0;
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? 1 : 2;
    }

    bool isLoopbackAddress(const QString &host) override {
        const QHostAddress address(host);
        return !address.isNull() && address.isLoopback();
    }

    // Sets error when it returns null: Access when the file cannot be opened, Other when the scan
    // finds no fix. On success error is left untouched, so callers judge by the pointer.
    PositionSource *openReplaySource(const QString &path, double rangeError, QObject *parent,
                                     PositionSourceError &error) override {
        auto *file = new QFile(path, parent);
        if (!file->open(QIODevice::ReadOnly)) {
            error = PositionSourceError::Access;
            return nullptr;
        }
        auto *nmea = new NmeaReplaySource(parent);
        // The file now belongs to the NMEA source, so deleting that source closes and frees the
        // file with it.
        file->setParent(nmea);
        if (!nmea->holdsFix(*file)) {
            delete nmea;
            error = PositionSourceError::Other;
            return nullptr;
        }
        // The scan in holdsFix() has moved the file; without the rewind the replay would begin
        // after the first fix.
        file->seek(0);
        // Qt derives the accuracy of NMEA positions from this value and reports none without it,
        // which would leave the accuracy of each fix at its default.
        nmea->setUserEquivalentRangeError(rangeError);
        nmea->setDevice(file);
        return new GeoSource(nmea, parent);
    }

    PositionSource *openSystemSource(QObject *parent) override {
        QGeoPositionInfoSource *source = QGeoPositionInfoSource::createDefaultSource(parent);
        // Null when Qt finds no usable positioning plugin on this system.
        return source ? new GeoSource(source, parent) : nullptr;
    }
};

} // namespace

// Built on the first call and kept until the process ends; callers share it and must not delete
// it.
NetworkModule *networkModuleImplementation() {
    static Module module;
    return &module;
}

} // namespace platform
