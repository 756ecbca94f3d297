#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include "platform/core/Bundle.h"
#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_timeoutOverride{0};
constexpr int kDefaultTimeoutMs = 10000;
constexpr char kCacheDirProperty[] = "qvDiskCacheDirectory";

bool keptInValue(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == ',';
}

// Characters that may stand in a URL as they are (unreserved and reserved).
bool legalInURL(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '*':
    case '\'':
    case '(':
    case ')':
    case ';':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case '/':
    case '?':
    case '#':
        return true;
    default:
        return false;
    }
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void appendEscaped(QByteArray &out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out.append('%');
    out.append(hex[c >> 4]);
    out.append(hex[c & 0xF]);
}

QString valueText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

void attachDiskCache(QNetworkAccessManager *manager) {
    const QString dir = BSNetworkSession::diskCacheDirectory();
    if (manager->property(kCacheDirProperty).toString() == dir && manager->cache())
        return;
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(dir);
    manager->setCache(cache); // deletes the previous one
    manager->setProperty(kCacheDirProperty, dir);
}

} // namespace

QString BSNetworkSession::encodeValue(const QString &value) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (keptInValue(c))
            out.append(c);
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return QString::fromLatin1(out);
}

QString BSNetworkSession::parameterString(const QVariantMap &parameters) {
    QString text = QStringLiteral("");
    bool first = true;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!first)
            text += u'&';
        first = false;
        text += encodeValue(it.key());
        text += u'=';
        text += encodeValue(valueText(it.value()));
    }
    return text;
}

QString BSNetworkSession::escapeURLString(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c == '%' && i + 2 < utf8.size() && isHex(utf8.at(i + 1)) && isHex(utf8.at(i + 2)))
            out.append(c);
        else if (c != '%' && legalInURL(c))
            out.append(c);
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return QString::fromLatin1(out);
}

QString BSNetworkSession::getURLString(const QString &url, const QString &parameters) {
    QString text = url;
    if (!parameters.isEmpty())
        text = url + u'?' + parameters;
    return escapeURLString(text);
}

QUrl BSNetworkSession::urlFromEscaped(const QString &escaped) {
    QUrl url = QUrl::fromEncoded(escaped.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(escaped, QUrl::TolerantMode);
    return url;
}

int BSNetworkSession::timeoutInterval() {
    const int ms = g_timeoutOverride.load();
    return ms > 0 ? ms : kDefaultTimeoutMs;
}

void BSNetworkSession::setTimeoutIntervalOverride(int ms) {
    g_timeoutOverride.store(ms > 0 ? ms : 0);
}

QString BSNetworkSession::diskCacheDirectory() {
    return QDir(platform::documentsDirectory()).filePath(QStringLiteral("URLCache"));
}

QNetworkAccessManager *BSNetworkSession::mainThreadManager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(platform::mainThreadContext());
        shared->setAutoDeleteReplies(false);
    }
    attachDiskCache(shared);
    return shared;
}

QNetworkAccessManager *BSNetworkSession::createManager() {
    auto *manager = new QNetworkAccessManager;
    attachDiskCache(manager);
    return manager;
}

QNetworkReply *BSNetworkSession::send(QNetworkAccessManager *manager, Kind kind, const QUrl &url,
                                      const QByteArray &body, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs < 0 ? timeoutInterval() : timeoutMs);
    switch (kind) {
    case Kind::CachedGet: {
        const bool held = manager->cache() && manager->cache()->metaData(url).isValid();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             held ? QNetworkRequest::AlwaysCache : QNetworkRequest::AlwaysNetwork);
        return manager->get(request);
    }
    case Kind::FreshGet:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        return manager->get(request);
    case Kind::FormPost:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        return manager->post(request, body);
    }
    return nullptr;
}

void BSNetworkSession::settleCache(QNetworkAccessManager *manager, Kind kind, QNetworkReply *reply,
                                   bool usable) {
    if (kind != Kind::CachedGet || usable || !manager || !manager->cache() || !reply)
        return;
    manager->cache()->remove(reply->request().url());
}

int BSNetworkSession::statusCode(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

bool BSNetworkSession::transferFailed(QNetworkReply *reply) {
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

BSNetworkSession::Result BSNetworkSession::sendSynchronous(Kind kind, const QString &escapedUrl,
                                                           const QByteArray &body) {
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
        manager = mainThreadManager();
    } else {
        own.reset(createManager());
        manager = own.get();
    }

    QNetworkReply *reply = send(manager, kind, urlFromEscaped(escapedUrl), body);
    if (!reply)
        return {};
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    Result result;
    if (!transferFailed(reply)) {
        result.ok = true;
        result.statusCode = statusCode(reply);
        result.body = reply->readAll();
    }
    settleCache(manager, kind, reply, result.ok && result.statusCode == 200);
    reply->disconnect();
    if (onMain)
        reply->deleteLater();
    else
        delete reply;
    return result;
}
