/*
 * Runs an httplib server on background threads and answers each request with the handler
 * registered for its decoded path. The constructor binds and starts listening; each request then
 * passes through State::serve(), which logs it, runs the handler and sends the body whole or as a
 * paced stream. Routes, log and answer counts are shared between the test and the server threads
 * under one mutex. A request is logged before its handler runs but counted as answered later, so
 * the two counts differ while a reply is delayed.
 */
#include "support/HttpPeer.h"

#include <httplib.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// Hidden behind a pointer so that the header does not need httplib. Server threads use it until
// they are joined, so it must outlive them.
struct HttpPeer::State {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    // Atomic because the server threads poll it without taking the mutex.
    std::atomic<bool> stopping{false};

    mutable QMutex mutex;
    QHash<QString, Handler> routes;
    QList<Request> received;
    QHash<QString, int> answered;

    void markAnswered(const QString &path) {
        QMutexLocker lock(&mutex);
        ++answered[path];
    }

    // Sleeps in short steps so that stopping the peer, or the client going
    // away mid-answer, never waits for a delay.
    void pause(int ms, const std::function<bool()> &clientThere = {}) const {
        // The steady clock ignores changes of the system time. A delay of 0 has already expired,
        // so the loop is skipped.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && std::chrono::steady_clock::now() < until) {
            if (clientThere && !clientThere())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void serve(const httplib::Request &req, httplib::Response &res);
};

static QString fromStd(const std::string &s) {
    // Taking the size from the string keeps embedded zero bytes.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Runs on a server thread, and so does the handler it calls; a handler that touches the test's own
// data needs its own locking.
void HttpPeer::State::serve(const httplib::Request &req, httplib::Response &res) {
    Request seen;
    seen.method = QByteArray::fromStdString(req.method);
    seen.target = QByteArray::fromStdString(req.target);
    seen.path = fromStd(req.path);
    // Multi maps keep every value of a repeated parameter or header.
    for (const auto &[k, v] : req.params)
        seen.params.insert(fromStd(k), fromStd(v));
    for (const auto &[k, v] : req.headers)
        seen.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
    seen.body = QByteArray::fromStdString(req.body);

    Handler handler;
    {
        // The handler is copied out and called after the lock is released. It may itself call on()
        // or requests(), which take this same non-recursive mutex and would deadlock.
        QMutexLocker lock(&mutex);
        received.append(seen);
        handler = routes.value(seen.path);
    }
    Reply reply = handler ? handler(seen)
                          : Reply::bytes("<html><body><h1>404 Not Found</h1></body></html>",
                                         "text/html; charset=utf-8");
    if (!handler)
        reply.status = 404;

    if (!reply.compress) {
        // The library compresses whenever the client accepts it; the request object is
        // ours for the length of this exchange, so forgetting the header is safe.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
    }

    pause(reply.delayMs);
    // Stopped during the delay: no reply is filled in, but the exchange still counts as finished.
    if (stopping) {
        markAnswered(seen.path);
        return;
    }

    res.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        res.set_header(name.toStdString(), value.toStdString());

    const std::string type = reply.contentType.toStdString();
    // Pacing, chunking or a cut needs a provider. dropAfterBytes of 0 is a cut too: the head goes
    // out without any body.
    const bool plain = !reply.chunked && reply.chunkSize <= 0 && reply.chunkDelayMs <= 0 &&
                       reply.dropAfterBytes < 0;
    if (plain) {
        // Written by the library as soon as this returns.
        res.set_content(reply.body.toStdString(), type);
        markAnswered(seen.path);
        return;
    }

    // The provider is called after serve() has returned and reply is gone, so the body is shared
    // by the copies of the lambda.
    auto body = std::make_shared<QByteArray>(reply.body);
    // With a body of 10 bytes, chunkSize 4 and dropAfterBytes 6, step is 4 and limit 6: the writes
    // are 4 and 2 bytes, and the next call, at offset 6, cuts the connection.
    const size_t step = reply.chunkSize > 0 ? size_t(reply.chunkSize) : size_t(body->size());
    const qsizetype limit = reply.dropAfterBytes >= 0
                                ? std::min<qsizetype>(reply.dropAfterBytes, body->size())
                                : body->size();
    const int chunkDelay = reply.chunkDelayMs;
    const bool drops = reply.dropAfterBytes >= 0;

    // Writes from offset up to the next step; false cuts the connection.
    // (Only a chunked stream is ended with done(); a sized one ends at its length.)
    const bool chunked = reply.chunked;
    auto writeFrom = [this, body, step, limit, chunkDelay, drops,
                      chunked](size_t offset, httplib::DataSink &sink) {
        // The first write has no pause, since delayMs has already been served. Passing is_writable
        // ends the wait early when the client leaves.
        if (offset > 0)
            pause(chunkDelay, sink.is_writable);
        // Checked after the pause, because the stop or the disconnect may have come during it.
        if (stopping || (sink.is_writable && !sink.is_writable()))
            return false;
        // Reached at once for an empty chunked body, and after the last permitted byte for a reply
        // that drops.
        if (qsizetype(offset) >= limit) {
            if (drops)
                return false;
            if (chunked)
                sink.done();
            return true;
        }
        // The last write is trimmed to what is left: 10 bytes in steps of 4 go out as 4, 4 and 2.
        const size_t n = std::min<size_t>(std::max<size_t>(step, 1), size_t(limit) - offset);
        if (!sink.write(body->constData() + offset, n))
            return false;
        // Ending the stream together with the last write saves a further call, which would first
        // pause again.
        if (qsizetype(offset + n) >= limit && !drops && chunked)
            sink.done();
        return true;
    };

    // The library lets go of a provider when the answer is over, whether it
    // went out whole or the connection broke.
    auto done = [this, path = seen.path](bool) { markAnswered(path); };
    if (reply.chunked) {
        res.set_chunked_content_provider(
            type,
            [writeFrom](size_t offset, httplib::DataSink &sink) { return writeFrom(offset, sink); },
            done);
    } else {
        // The full body size is announced even when the reply drops, so the client can tell that
        // bytes are missing.
        res.set_content_provider(
            size_t(body->size()), type,
            [writeFrom](size_t offset, size_t, httplib::DataSink &sink) {
                return writeFrom(offset, sink);
            },
            done);
    }
}

HttpPeer::Reply HttpPeer::Reply::json(const QByteArray &body, int status) {
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json; charset=utf-8";
    return r;
}

HttpPeer::Reply HttpPeer::Reply::text(const QByteArray &body, int status) {
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

HttpPeer::Reply HttpPeer::Reply::bytes(const QByteArray &body, const QByteArray &contentType) {
    Reply r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

HttpPeer::HttpPeer() : d(std::make_unique<State>()) {
    auto serve = [this](const httplib::Request &req, httplib::Response &res) {
        d->serve(req, res);
    };
    // The pattern matches any path; the choice of answer is left to the routes map, which can
    // change while the server runs.
    d->server.Get(".*", serve);
    d->server.Post(".*", serve);
    d->server.Put(".*", serve);
    d->server.Delete(".*", serve);
    d->server.set_keep_alive_max_count(1);
    // 256 << 20 is 268,435,456 bytes, the largest request body accepted.
    d->server.set_payload_max_length(size_t(256) << 20);

    // Binding here, before the thread starts, makes the port known as soon as the constructor
    // returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits up to 400 x 5 ms = 2 seconds for the listening loop, so that isRunning() holds right
    // after construction.
    for (int i = 0; i < 400 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

HttpPeer::~HttpPeer() {
    // Set before stop() so that delayed answers end their waits promptly; the join then keeps
    // State alive until the server thread is finished.
    d->stopping = true;
    d->server.stop();
    // No thread exists when binding failed, and joining then would throw.
    if (d->thread.joinable())
        d->thread.join();
}

bool HttpPeer::isRunning() const {
    return d->port > 0 && d->server.is_running();
}

quint16 HttpPeer::port() const {
    // An unbound port of -1 would turn into 65535 if cast directly, so it is reported as 0.
    return d->port > 0 ? quint16(d->port) : 0;
}

QString HttpPeer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString HttpPeer::url(const QString &path) const {
    return baseUrl() + path;
}

void HttpPeer::on(const QString &path, const Reply &reply) {
    // The reply is copied into the handler, so the caller's object need not live on.
    on(path, [reply](const Request &) { return reply; });
}

void HttpPeer::on(const QString &path, Handler handler) {
    QMutexLocker lock(&d->mutex);
    // Replaces an earlier handler for the same path; a request that has already fetched the old
    // one finishes with it. Give the path decoded and without a query.
    d->routes.insert(path, std::move(handler));
}

QList<HttpPeer::Request> HttpPeer::requests() const {
    QMutexLocker lock(&d->mutex);
    // Returns a copy made under the lock, so the test can walk it while more requests arrive.
    return d->received;
}

int HttpPeer::requestCount(const QString &path) const {
    QMutexLocker lock(&d->mutex);
    return int(std::count_if(d->received.cbegin(), d->received.cend(),
                             [&](const Request &r) { return r.path == path; }));
}

int HttpPeer::answeredCount(const QString &path) const {
    QMutexLocker lock(&d->mutex);
    // value() gives 0 for an unknown path without inserting it.
    return d->answered.value(path);
}

void HttpPeer::clearRequests() {
    QMutexLocker lock(&d->mutex);
    d->received.clear();
}
