/*
 * Turns GET and POST calls into one transfer at a time and passes its progress and result on to
 * signals and a delegate. The request methods of an instance end in start(), which sends through
 * BSNetworkSession; the transfer then reports back through the three listener methods, and
 * deliverFinish() hands out the result. Handlers may cancel, restart or delete the object, so
 * after calling out the code checks a QPointer and then stillCurrent() with the generation it
 * noted earlier before it touches members again. requestData() shares none of this state and
 * blocks instead.
 */
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"

#include "ZuviZerurar/Base/Net/BSHttpURLResponse.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

using Kind = BSNetworkSession::Kind;

BSHttpURLConnection::BSHttpURLConnection(BSHttpURLConnectionDelegate *delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate) {}

// The transfer holds this object as its listener, so it has to be released before the object goes
// away.
BSHttpURLConnection::~BSHttpURLConnection() {
    cancelRequest();
}

QString BSHttpURLConnection::stringParameter(const QVariantMap &parameters) {
    return BSNetworkSession::parameterString(parameters);
}

void BSHttpURLConnection::requestGetDataWithURL(const QString &url, const QString &parameter) {
    startGetRequest(BSNetworkSession::getURLString(url, parameter));
}

void BSHttpURLConnection::requestGetDataWithURL(const QString &url, const QVariantMap &parameters) {
    requestGetDataWithURL(url, stringParameter(parameters));
}

void BSHttpURLConnection::requestPostDataWithURL(const QString &url, const QString &parameter) {
    startPostRequest(url, parameter);
}

void BSHttpURLConnection::requestPostDataWithURL(const QString &url,
                                                 const QVariantMap &parameters) {
    requestPostDataWithURL(url, stringParameter(parameters));
}

void BSHttpURLConnection::startGetRequest(const QString &url) {
    // Escaping leaves an already escaped URL as it is.
    start(int(Kind::CachedGet), BSNetworkSession::escapeURLString(url), QByteArray());
}

void BSHttpURLConnection::startPostRequest(const QString &url, const QString &parameter) {
    start(int(Kind::FormPost), url, parameter.toUtf8());
}

// Only the application's own thread uses the shared manager. Elsewhere, or without an application
// object, one is made on first use and kept for later requests.
QObject *BSHttpURLConnection::manager() {
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return BSNetworkSession::mainThreadManager();
    if (!m_ownManager)
        m_ownManager = BSNetworkSession::createManager(this);
    return m_ownManager;
}

void BSHttpURLConnection::start(int kind, const QString &url, const QByteArray &body) {
    // Releases the old transfer and raises the generation first, so a call still queued for the
    // earlier request no longer matches.
    cancelRequest();
    m_statusCode = 0;
    m_headSeen = false;
    m_kind = kind;
    m_receiveData = QByteArray("");
    m_reply = BSNetworkSession::send(manager(), Kind(kind), BSNetworkSession::urlFromEscaped(url),
                                     body, m_answerKind);
    if (m_reply) {
        m_reply->setListener(this);
        return;
    }
    // No network module: the request fails like one that finds no network,
    // from the event loop as a real failure would.
    m_running = true;
    // Read after cancelRequest() raised it: a later start or cancel makes the queued call return
    // without reporting anything.
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (!self || !self->stillCurrent(generation))
                return;
            self->m_statusCode = 0;
            self->m_receiveData = QByteArray("");
            self->deliverFinish(generation);
            if (self && self->stillCurrent(generation))
                self->cancelRequest();
        },
        Qt::QueuedConnection);
}

void BSHttpURLConnection::transferHeadChanged(platform::NetTransfer *transfer) {
    if (transfer == m_reply)
        onMetaDataChanged();
}

void BSHttpURLConnection::transferReadyRead(platform::NetTransfer *transfer) {
    if (transfer == m_reply)
        onReadyRead();
}

// Also runs at the end of a normal request. The status code is kept, so statusCode() still tells
// the outcome afterwards, while receiveData() becomes null.
void BSHttpURLConnection::cancelRequest() {
    ++m_generation;
    m_running = false;
    if (m_reply) {
        platform::NetTransfer *reply = m_reply;
        m_reply = nullptr;
        reply->release(); // no callback follows
    }
    m_receiveData = QByteArray();
    m_headSeen = false;
}

// A running request alone is not enough: if a callback starts another one, m_reply is set again
// but the generation has moved on, say from 4 to 5.
bool BSHttpURLConnection::stillCurrent(quint64 generation) const {
    return (m_reply || m_running) && m_generation == generation;
}

void BSHttpURLConnection::onMetaDataChanged() {
    if (!m_reply)
        return;
    const int status = m_reply->statusCode();
    // No status yet means no head to report. A repeat of the same status is dropped, while a
    // different one is reported as a new response.
    if (status <= 0 || (m_headSeen && status == m_statusCode))
        return;
    m_headSeen = true;
    m_statusCode = status;
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);
    // Filled from the transfer before the signal, as a handler may cancel and so release it.
    const BSHttpURLResponse response(m_reply->url(), status, m_reply->announcedLength(),
                                     m_reply->rawHeaderPairs());
    emit responseReceived(response.expectedContentLength());
    if (!self || !stillCurrent(generation))
        return;
    if (m_delegate)
        m_delegate->connectionDidReceiveResponse(this, response);
}

void BSHttpURLConnection::onReadyRead() {
    if (!m_reply)
        return;
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);
    // Reporting a head not yet seen here keeps the response ahead of its data for the delegate.
    if (!m_headSeen) {
        onMetaDataChanged();
        if (!self || !stillCurrent(generation))
            return;
    }
    // The growth of the buffer is the new chunk: from 100 to 140 bytes, the signal reports 40 and
    // the delegate gets the bytes from offset 100.
    const qsizetype before = m_receiveData.size();
    m_reply->takeArrived(m_receiveData);
    if (m_receiveData.size() == before)
        return;
    emit dataReceived(m_receiveData.size() - before);
    if (!self || !stillCurrent(generation))
        return;
    if (m_delegate)
        m_delegate->connectionDidReceiveData(this, m_receiveData.mid(before));
}

void BSHttpURLConnection::transferFinished(platform::NetTransfer *transfer) {
    platform::NetTransfer *reply = m_reply;
    if (!reply || transfer != reply)
        return;
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);

    if (!reply->transferFailed()) {
        if (!m_headSeen)
            onMetaDataChanged();
        if (!self || !stillCurrent(generation))
            return;
        onReadyRead(); // bytes still unread
        if (!self || !stillCurrent(generation))
            return;
        // Needs the complete buffer, hence after the last read. It can turn the transfer into a
        // failed one, which is why transferFailed() is asked again below.
        reply->checkWholeBody(m_receiveData);
    }
    const bool failed = reply->transferFailed();
    if (failed) {
        // Whatever arrived before the break is no answer.
        m_statusCode = 0;
        m_receiveData = QByteArray("");
    }
    // Comes before the delegate is called, since a callback may release the transfer. Only a
    // complete answer with status 200 passes true.
    reply->settleCache(!failed && m_statusCode == 200);

    deliverFinish(generation);
    // Skipped when a callback has started another request, which this would otherwise cancel.
    if (self && stillCurrent(generation))
        cancelRequest();
}

// Only 200 counts as success; a 204, for example, takes the error path with null objects.
// m_delegate is read anew before each call, so a callback may replace or clear it, and a cancel in
// one callback suppresses the rest.
void BSHttpURLConnection::deliverFinish(quint64 generation) {
    QPointer<BSHttpURLConnection> self(this);
    auto current = [&] { return self && stillCurrent(generation); };
    const int status = m_statusCode;

    if (status == 200) {
        if (m_delegate)
            m_delegate->connectionDidFinishReceiveData(status, m_receiveData, QString());
        if (current() && m_delegate)
            m_delegate->connectionDidFinishReceiveString(status, string(), QString());
        if (current() && m_delegate)
            m_delegate->connectionDidFinishReceiveJsonObject(status, jsonObject(), QString());
        return;
    }
    const QString error = string();
    if (m_delegate)
        m_delegate->connectionDidFinishReceiveData(status, QByteArray(), error);
    if (current() && m_delegate)
        m_delegate->connectionDidFinishReceiveString(status, QString(), error);
    if (current() && m_delegate)
        m_delegate->connectionDidFinishReceiveJsonObject(status, QVariant(), error);
}

QString BSHttpURLConnection::string() const {
    return NetworkManager::formatResponseData(m_receiveData);
}

QVariant BSHttpURLConnection::jsonObject() const {
    return BSJSON::objectWithString(string());
}

QVariant BSHttpURLConnection::requestData(const QString &url, const QString &parameter, int method,
                                          BSNetworkSession::Answer answer) {
    BSNetworkSession::Result result;
    if (method == MethodGet)
        result = BSNetworkSession::sendSynchronous(
            Kind::CachedGet, BSNetworkSession::getURLString(url, parameter), QByteArray(), answer);
    else if (method == MethodPost)
        result = BSNetworkSession::sendSynchronous(Kind::FormPost, url, parameter.toUtf8(), answer);
    else
        return {};
    if (!result.ok)
        return {};
    return BSJSON::objectWithString(NetworkManager::formatResponseData(result.body));
}

QVariant BSHttpURLConnection::requestData(const QString &url, const QVariantMap &parameters,
                                          int method, BSNetworkSession::Answer answer) {
    return requestData(url, stringParameter(parameters), method, answer);
}

void BSHttpURLConnection::setTimeoutIntervalOverride(int ms) {
    BSNetworkSession::setTimeoutIntervalOverride(ms);
}
