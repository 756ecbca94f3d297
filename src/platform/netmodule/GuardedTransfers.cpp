#include "platform/netmodule/GuardedTransfers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <memory>

namespace platform {

namespace {

constexpr char kCacheDirProperty[] = "qvDiskCacheDirectory";
constexpr char kGuardFailureProperty[] = "qvGuardFailure";
// How much of an answer the transport may hold before its reader takes it.
constexpr qint64 kReadWindowBytes = qint64(1) << 20;

// The blocking requests of worker threads, for abandoning them at quit.
QMutex g_workerRequestsLock;
QSet<QNetworkReply *> g_workerRequests;
bool g_workerRequestsAbandoned = false;

void attachDiskCache(QNetworkAccessManager *manager, const QString &dir) {
    if (dir.isEmpty())
        return;
    if (manager->property(kCacheDirProperty).toString() == dir && manager->cache())
        return;
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(dir);
    manager->setCache(cache); // deletes the previous one
    manager->setProperty(kCacheDirProperty, dir);
}

int portOf(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Keeps a reply within what its answer kind allows; lives as the reply's
// child. Whatever it stops is aborted, so every reader of the reply sees an
// ordinary failed transfer.
class ReplyGuard : public QObject {
public:
    ReplyGuard(QNetworkReply *reply, NetRequestKind kind, const NetLimits &limits)
        : QObject(reply), m_reply(reply), m_origin(reply->url()), m_kind(kind),
          m_limit(limits.sizeLimit) {
        // Connected before any reader of the reply, so the guard speaks first.
        connect(reply, &QNetworkReply::redirected, this, &ReplyGuard::onRedirected);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGuard::onMetaData);
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyGuard::onProgress);
        connect(reply, &QNetworkReply::finished, this, &ReplyGuard::onFinished);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { stop("deadline"); });
        m_deadline.start(limits.deadlineMs);
    }

private:
    void stop(const char *why) {
        m_deadline.stop();
        if (m_reply->property(kGuardFailureProperty).isValid())
            return;
        m_reply->setProperty(kGuardFailureProperty, QString::fromLatin1(why));
        // A reply that already ended (its last bytes and its end come together)
        // keeps the mark: it reads as failed all the same.
        if (!m_reply->isFinished())
            m_reply->abort(); // emits finished at once
    }

    void onRedirected(const QUrl &target) {
        // A form body is never sent again; nothing leaves the server asked.
        if (m_kind == NetRequestKind::FormPost || !sameOrigin(m_origin, m_origin.resolved(target)))
            stop("redirect");
        else
            emit m_reply->redirectAllowed();
    }

    void onMetaData() {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_limit)
            stop("size");
    }

    void onProgress(qint64 received, qint64) {
        m_received = received;
        if (received > m_limit)
            stop("size");
    }

    void onFinished() {
        m_deadline.stop();
        if (m_reply->error() != QNetworkReply::NoError ||
            m_reply->property(kGuardFailureProperty).isValid())
            return;
        // An answer that ends before its announced length is cut, whatever
        // the transport made of it. (A decompressed answer announces none.)
        const int status = GuardedTransfers::statusCode(m_reply);
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool fromCache =
            m_reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        const bool hasBody = status >= 200 && status != 204 && status != 304;
        if (length.isValid() && hasBody && !fromCache &&
            m_reply->operation() != QNetworkAccessManager::HeadOperation &&
            qMax(m_received, m_reply->bytesAvailable()) < length.toLongLong())
            m_reply->setProperty(kGuardFailureProperty, QStringLiteral("cut"));
    }

    QNetworkReply *m_reply;
    const QUrl m_origin;
    NetRequestKind m_kind;
    qint64 m_limit;
    qint64 m_received = 0;
    QTimer m_deadline{this};
};

const char *skipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    return p;
}

// Whether a JSON text ends where its top-level object or array closes, with
// nothing but blanks after it (a framing check, not a full parse).
bool jsonWhole(const QByteArray &body) {
    const char *p = skipBlanks(body.constData(), body.constData() + body.size());
    const char *end = body.constData() + body.size();
    if (p == end || (*p != '{' && *p != '['))
        return false;
    int depth = 0;
    bool inText = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (inText) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return skipBlanks(p + 1, end) == end;
        }
    }
    return false;
}

// Whether image bytes hold their format's end: a PNG its IEND chunk, a JPEG
// its end-of-image marker, a GIF its trailer. Other formats are left to the
// decoder.
bool imageWhole(const QByteArray &body) {
    if (body.startsWith("\x89PNG\r\n\x1a\n")) {
        const qsizetype at = body.lastIndexOf("IEND");
        return at >= 12 && at + 8 <= body.size();
    }
    qsizetype last = body.size();
    while (last > 0 && (body.at(last - 1) == '\0' || body.at(last - 1) == ' ' ||
                        body.at(last - 1) == '\n' || body.at(last - 1) == '\r'))
        --last;
    if (body.startsWith("\xff\xd8\xff"))
        return last >= 4 && body.at(last - 2) == '\xff' && body.at(last - 1) == '\xd9';
    if (body.startsWith("GIF8"))
        return last > 6 && body.at(last - 1) == ';';
    return true;
}

} // namespace

void GuardedTransfers::takeArrived(QNetworkReply *reply, const NetLimits &limits,
                                   QByteArray &buffer) {
    if (!reply || !reply->isOpen())
        return;
    const QByteArray arrived = reply->readAll();
    const qint64 limit = limits.sizeLimit;
    if (buffer.size() + arrived.size() > limit) {
        // Counted here as it arrives: the transport reports progress only a
        // few times a second, long after a flood has passed the limit.
        if (!reply->property(kGuardFailureProperty).isValid())
            reply->setProperty(kGuardFailureProperty, QStringLiteral("size"));
        // Not from inside the reader's own slot: its end would run within it.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        return;
    }
    if (buffer.size() + arrived.size() > kReadWindowBytes && buffer.capacity() < limit)
        buffer.reserve(limit);
    buffer += arrived;
}

QNetworkAccessManager *GuardedTransfers::mainThreadManager(QObject *context,
                                                           const QString &cacheDirectory) {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(context);
        shared->setAutoDeleteReplies(false);
    }
    attachDiskCache(shared, cacheDirectory);
    return shared;
}

QNetworkAccessManager *GuardedTransfers::createManager(const QString &cacheDirectory) {
    auto *manager = new QNetworkAccessManager;
    attachDiskCache(manager, cacheDirectory);
    return manager;
}

QNetworkReply *GuardedTransfers::send(QNetworkAccessManager *manager, NetRequestKind kind,
                                      const QUrl &url, const QByteArray &body,
                                      const NetLimits &limits) {
    using Kind = NetRequestKind;
    QNetworkReply *reply = nullptr;
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    switch (kind) {
    case Kind::CachedGet: {
        const bool held = manager->cache() && manager->cache()->metaData(url).isValid();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             held ? QNetworkRequest::AlwaysCache : QNetworkRequest::AlwaysNetwork);
        reply = manager->get(request);
        break;
    }
    case Kind::FreshGet:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        reply = manager->get(request);
        break;
    case Kind::FormPost:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = manager->post(request, body);
        break;
    }
    if (reply) {
        new ReplyGuard(reply, kind, limits);
        // Unbounded, the transport reads the socket as fast as it can and
        // queues every piece for this thread, so a flood fills memory before
        // the guard counts a byte of it. Bounded, it reads on only as the
        // reader takes what arrived (readers read as it comes). Set once the
        // transport has taken the request: a post starts one turn later, and
        // a bound set before that never reaches it.
        const qint64 window = qMin(limits.sizeLimit + 1, kReadWindowBytes);
        QMetaObject::invokeMethod(
            reply, [reply, window] { reply->setReadBufferSize(window); }, Qt::QueuedConnection);
    }
    return reply;
}

void GuardedTransfers::settleCache(QNetworkAccessManager *manager, NetRequestKind kind,
                                   QNetworkReply *reply, bool usable) {
    if (kind != NetRequestKind::CachedGet || usable || !manager || !manager->cache() || !reply)
        return;
    manager->cache()->remove(reply->request().url());
}

int GuardedTransfers::statusCode(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

bool GuardedTransfers::checkWholeBody(QNetworkReply *reply, const NetLimits &limits,
                                      const QByteArray &body) {
    if (!reply || !guardFailure(reply).isNull() || reply->error() != QNetworkReply::NoError ||
        statusCode(reply) != 200 || reply->header(QNetworkRequest::ContentLengthHeader).isValid() ||
        reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
        return true;
    // No length to hold the body against (chunked, until the close, or
    // decompressed): Qt 6.4 reports a chunked body cut by the close as
    // complete, so the body's own end must be there.
    const bool whole = limits.imageBody ? imageWhole(body) : jsonWhole(body);
    if (!whole)
        reply->setProperty(kGuardFailureProperty, QStringLiteral("cut"));
    return whole;
}

QString GuardedTransfers::guardFailure(QNetworkReply *reply) {
    return reply ? reply->property(kGuardFailureProperty).toString() : QString();
}

bool GuardedTransfers::transferFailed(QNetworkReply *reply) {
    if (!guardFailure(reply).isNull())
        return true;
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    if (statusCode(reply) <= 0)
        return true;
    // With a status at hand, the content and server error classes merely
    // echo that status; everything else means the transfer itself broke.
    const int code = int(error);
    if (code >= 1 && code <= 99)
        return true;
    if (code >= 101 && code <= 199 && error != QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

NetResult GuardedTransfers::sendSynchronous(QObject *context, const QString &cacheDirectory,
                                            NetRequestKind kind, const QUrl &url,
                                            const QByteArray &body, const NetLimits &limits) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return {};
    const bool onMain = QThread::currentThread() == app->thread();
    static bool mainThreadBusy = false; // touched on the main thread only
    if (onMain) {
        if (mainThreadBusy)
            return {};
        mainThreadBusy = true;
    }
    auto release = qScopeGuard([onMain] {
        if (onMain)
            mainThreadBusy = false;
    });

    std::unique_ptr<QNetworkAccessManager> own;
    QNetworkAccessManager *manager = nullptr;
    if (onMain) {
        manager = mainThreadManager(context, cacheDirectory);
    } else {
        own.reset(createManager(cacheDirectory));
        manager = own.get();
    }

    QNetworkReply *reply = send(manager, kind, url, body, limits);
    if (!reply)
        return {};
    if (!onMain) {
        QMutexLocker lock(&g_workerRequestsLock);
        if (g_workerRequestsAbandoned)
            reply->abort();
        else
            g_workerRequests.insert(reply);
    }
    QByteArray received;
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Taken as it comes: the transport reads on only once it is.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop,
                         [reply, &limits, &received] { takeArrived(reply, limits, received); });
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    NetResult result;
    takeArrived(reply, limits, received);
    checkWholeBody(reply, limits, received);
    if (!transferFailed(reply)) {
        result.ok = true;
        result.statusCode = statusCode(reply);
        result.body = received;
    }
    settleCache(manager, kind, reply, result.ok && result.statusCode == 200);
    if (!onMain) {
        QMutexLocker lock(&g_workerRequestsLock);
        g_workerRequests.remove(reply);
    }
    reply->disconnect();
    if (onMain)
        reply->deleteLater();
    else
        delete reply;
    return result;
}

void GuardedTransfers::abandonWorkerRequests() {
    QMutexLocker lock(&g_workerRequestsLock);
    g_workerRequestsAbandoned = true;
    // Each on its own thread, whose event loop waits for it; a reply that
    // ends before the call arrives takes the call with it.
    for (QNetworkReply *reply : std::as_const(g_workerRequests))
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace platform
