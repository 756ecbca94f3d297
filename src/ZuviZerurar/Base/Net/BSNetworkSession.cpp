/*
 * Percent-encodes addresses and parameters, works out the time and size limits of a request from
 * its answer kind, and passes requests on to the network module. For a GET, parameterString
 * encodes the values, getURLString joins and escapes the whole, and urlFromEscaped turns that text
 * into the QUrl that is sent. The functions that use the module ask module() at each call and
 * accept null, so without it a send gives null or a Result whose ok is false. The only state held
 * here is the time-out override, which also scales the deadlines.
 */
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include "platform/core/Bundle.h"
#include "platform/core/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <atomic>

namespace {

// 0 stands for no override. Atomic, so a worker thread may read it while another thread sets it.
std::atomic<int> g_timeoutOverride{0};
constexpr int kDefaultTimeoutMs = 10000;
bool keptInValue(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == ',';
}

// Characters that may stand in a URL as they are (unreserved and reserved).
bool legalInURL(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // "%" is not in the list: whether it may stay depends on the two characters after it, which
    // escapeURLString looks at.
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

// Takes the byte as unsigned because a negative char would give a negative index after the shift.
// 0xE5 takes hex[14] and hex[5] and becomes "%E5".
void appendEscaped(QByteArray &out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out.append('%');
    out.append(hex[c >> 4]);
    out.append(hex[c & 0xF]);
}

// Booleans get a case of their own because QVariant would spell them "true" and "false".
// Floating-point values are written with the fewest digits that read back as the same double.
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

} // namespace

// Works on UTF-8 bytes, so one character can become several escapes: "中" gives "%E4%B8%AD". A "%"
// is escaped as well, so text encoded twice changes: "%20" would become "%2520".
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

// QVariantMap iterates in key order, so equal parameters give equal text whatever the order of
// insertion: b=2 and a=true give "a=1&b=2". An empty map gives an empty text.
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
        // The bound keeps both look-ahead reads inside the array, so a "%" among the last two
        // bytes counts as a bare one: "50%" becomes "50%25", while "a%20b" stays. Escaping the
        // result again changes nothing, as each "%" left in it starts a full escape.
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
    // The "?" is added without looking for one in url, so url must not carry a query of its own
    // when there are parameters.
    if (!parameters.isEmpty())
        text = url + u'?' + parameters;
    return escapeURLString(text);
}

QUrl BSNetworkSession::urlFromEscaped(const QString &escaped) {
    // The tolerant parse, which may repair the text, is tried only when the strict one refuses it.
    // The result can still be invalid.
    QUrl url = QUrl::fromEncoded(escaped.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(escaped, QUrl::TolerantMode);
    return url;
}

int BSNetworkSession::timeoutInterval() {
    // Loaded once, so the test and the returned value agree even if another thread changes the
    // override in between.
    const int ms = g_timeoutOverride.load();
    return ms > 0 ? ms : kDefaultTimeoutMs;
}

void BSNetworkSession::setTimeoutIntervalOverride(int ms) {
    g_timeoutOverride.store(ms > 0 ? ms : 0);
}

int BSNetworkSession::deadlineInterval(Answer answer) {
    // 64-bit, because 60000 times an override above 35791 ms no longer fits a 32-bit int. With an
    // override of 500 ms a small JSON answer gets 15000 * 500 / 10000 = 750 ms, the other kinds
    // 3000 ms.
    const qint64 base = answer == Answer::SmallJson ? 15000 : 60000;
    return int(base * timeoutInterval() / kDefaultTimeoutMs);
}

qint64 BSNetworkSession::sizeLimit(Answer answer) {
    switch (answer) {
    case Answer::SmallJson:
        return qint64(64) << 10;
    case Answer::MetroData:
        return qint64(16) << 20;
    case Answer::Image:
        return qint64(8) << 20;
    }
    return 0;
}

QString BSNetworkSession::diskCacheDirectory() {
    return QDir(platform::documentsDirectory()).filePath(QStringLiteral("URLCache"));
}

platform::NetLimits BSNetworkSession::limits(Answer answer, int timeoutMs) {
    platform::NetLimits limits;
    // Only a negative value selects the default; 0 is passed on as 0. The deadline follows the
    // override and not this argument.
    limits.timeoutMs = timeoutMs < 0 ? timeoutInterval() : timeoutMs;
    limits.deadlineMs = deadlineInterval(answer);
    limits.sizeLimit = sizeLimit(answer);
    limits.imageBody = answer == Answer::Image;
    return limits;
}

platform::NetworkModule *BSNetworkSession::module() {
    return platform::networkModule();
}

QObject *BSNetworkSession::mainThreadManager() {
    platform::NetworkModule *net = module();
    return net ? net->mainThreadManager(platform::mainThreadContext(), diskCacheDirectory())
               : nullptr;
}

QObject *BSNetworkSession::createManager(QObject *parent) {
    platform::NetworkModule *net = module();
    return net ? net->createManager(diskCacheDirectory(), parent) : nullptr;
}

void BSNetworkSession::forgetCachedAnswer(const QUrl &url) {
    // A manager comes back only when the module is there, so module() needs no second null test.
    if (QObject *manager = mainThreadManager())
        module()->removeFromCache(manager, url);
}

platform::NetTransfer *BSNetworkSession::send(QObject *manager, Kind kind, const QUrl &url,
                                              const QByteArray &body, Answer answer,
                                              int timeoutMs) {
    platform::NetworkModule *net = module();
    return net && manager ? net->send(manager, kind, url, body, limits(answer, timeoutMs))
                          : nullptr;
}

BSNetworkSession::Result BSNetworkSession::sendSynchronous(Kind kind, const QString &escapedUrl,
                                                           const QByteArray &body, Answer answer) {
    // Without an application object the call ends here, with ok false and status code 0, before
    // the module is asked for.
    if (!QCoreApplication::instance())
        return {};
    platform::NetworkModule *net = module();
    if (!net)
        return {};
    const platform::NetResult answered =
        net->sendSynchronous(platform::mainThreadContext(), diskCacheDirectory(), kind,
                             urlFromEscaped(escapedUrl), body, limits(answer));
    Result result;
    result.ok = answered.ok;
    result.statusCode = answered.statusCode;
    result.body = answered.body;
    return result;
}

void BSNetworkSession::abandonWorkerRequests() {
    // Loads the module if no request has yet: a worker may be about to send
    // its first one, which must then fail at once.
    if (platform::NetworkModule *net = module())
        net->abandonWorkerRequests();
}
