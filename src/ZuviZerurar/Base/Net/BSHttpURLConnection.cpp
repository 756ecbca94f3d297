#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"

#include "ZuviZerurar/Base/Net/BSHttpURLResponse.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

using Kind = BSNetworkSession::Kind;

BSHttpURLConnection::BSHttpURLConnection(BSHttpURLConnectionDelegate *delegate, QObject *parent)
    : QObject(parent), m_delegate(delegate) {}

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

QNetworkAccessManager *BSHttpURLConnection::manager() {
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return BSNetworkSession::mainThreadManager();
    if (!m_ownManager) {
        m_ownManager = BSNetworkSession::createManager();
        m_ownManager->setParent(this);
    }
    return m_ownManager;
}

void BSHttpURLConnection::start(int kind, const QString &url, const QByteArray &body) {
    cancelRequest();
    m_statusCode = 0;
    m_headSeen = false;
    m_kind = kind;
    m_receiveData = QByteArray("");
    m_reply = BSNetworkSession::send(manager(), Kind(kind), BSNetworkSession::urlFromEscaped(url),
                                     body, m_answerKind);
    if (!m_reply)
        return;
    connect(m_reply, &QNetworkReply::metaDataChanged, this,
            &BSHttpURLConnection::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &BSHttpURLConnection::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &BSHttpURLConnection::onFinished);
}

void BSHttpURLConnection::cancelRequest() {
    ++m_generation;
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // abort() emits finished at once: disconnect first.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_receiveData = QByteArray();
    m_headSeen = false;
}

bool BSHttpURLConnection::stillCurrent(quint64 generation) const {
    return m_reply && m_generation == generation;
}

void BSHttpURLConnection::onMetaDataChanged() {
    if (!m_reply)
        return;
    const int status = BSNetworkSession::statusCode(m_reply);
    if (status <= 0 || (m_headSeen && status == m_statusCode))
        return;
    m_headSeen = true;
    m_statusCode = status;
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const BSHttpURLResponse response(m_reply->url(), status,
                                     length.isValid() ? length.toLongLong() : -1,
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
    if (!m_headSeen) {
        onMetaDataChanged();
        if (!self || !stillCurrent(generation))
            return;
    }
    const qsizetype before = m_receiveData.size();
    BSNetworkSession::takeArrived(m_reply, m_answerKind, m_receiveData);
    if (m_receiveData.size() == before)
        return;
    emit dataReceived(m_receiveData.size() - before);
    if (!self || !stillCurrent(generation))
        return;
    if (m_delegate)
        m_delegate->connectionDidReceiveData(this, m_receiveData.mid(before));
}

void BSHttpURLConnection::onFinished() {
    QNetworkReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    const quint64 generation = m_generation;
    QPointer<BSHttpURLConnection> self(this);

    if (!BSNetworkSession::transferFailed(reply)) {
        if (!m_headSeen)
            onMetaDataChanged();
        if (!self || !stillCurrent(generation))
            return;
        onReadyRead(); // bytes still unread
        if (!self || !stillCurrent(generation))
            return;
        BSNetworkSession::checkWholeBody(reply, m_answerKind, m_receiveData);
    }
    const bool failed = BSNetworkSession::transferFailed(reply);
    if (failed) {
        // Whatever arrived before the break is no answer.
        m_statusCode = 0;
        m_receiveData = QByteArray("");
    }
    BSNetworkSession::settleCache(reply->manager(), Kind(m_kind), reply,
                                  !failed && m_statusCode == 200);

    deliverFinish(generation);
    if (self && stillCurrent(generation))
        cancelRequest();
}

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
