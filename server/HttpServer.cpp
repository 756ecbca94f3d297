#include "HttpServer.h"

#include "AccountService.h"
#include "ApiSignature.h"
#include "Geodesy.h"
#include "MetroCatalogue.h"
#include "ParamFormat.h"
#include "RequestParams.h"

#include "Classes/Common/ServerApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
// Every connection lives on one event loop, run by one thread alone, so its
// handlers never run at once and need no strand; naming the executor's type
// (rather than a type-erased one) spares each operation an indirection and an
// allocation.
using Executor = net::io_context::executor_type;
using Socket = tcp::socket::rebind_executor<Executor>::other;
using Stream = beast::basic_stream<tcp, Executor>;

namespace {

// "application/json" with the charset, as the app's answers always were.
const char *const kJsonType = "application/json; charset=utf-8";

// Limits of one request. The app's longest request (a line update of a city
// with a hundred lines) is some 3 KB; its headers are a few hundred bytes.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kTargetLimit = 4 * 1024;
constexpr auto kBodyTimeout = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr int kRequestsPerConnection = 1000;
// The read buffer grows to the size of a connection's requests, in steps of
// the granule, up to the maximum (a client sending more is read in parts).
constexpr std::size_t kReadGranule = 1024;
constexpr std::size_t kReadBufferMax = 8192;
// How much of an overlong method is read past to find out whether its target
// is an "/api/" path (within the head's time-out).
constexpr std::size_t kSkimLimit = 1 << 20;
// Account work that waited this long is past the app's 10 s time-out.
constexpr auto kAccountJobDeadline = std::chrono::seconds(9);
// Sign-ins and registrations wait for a worker at most about this long (the
// queue is sized from the hash rate); past it they are refused at once with
// the time to come back, rather than left waiting for the app to give up.
constexpr double kAccountQueueSeconds = 3;

QByteArray jsonBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject status(int code) {
    return QJsonObject{{QStringLiteral("Status"), code}};
}

QJsonObject statusMessage(int code, const QString &message) {
    return QJsonObject{{QStringLiteral("Status"), code}, {QStringLiteral("Message"), message}};
}

bool isApiPath(std::string_view path) {
    const std::string_view prefix(ServerApi::kApiPrefix);
    return path.substr(0, prefix.size()) == prefix;
}

// One answer, whatever produced it. The body is shared, not copied: a
// prepared answer of the catalogue (a city's data is some 150 KB) goes out
// from the snapshot's own bytes, which stay alive until the write is done
// even if a newer catalogue replaces that snapshot meanwhile.
struct Reply {
    http::status httpStatus = http::status::ok;
    QByteArray body;
    const char *contentType = kJsonType;
    int apiStatus = 0;  // the JSON "Status", for the log
    int retryAfter = 0; // seconds; a Retry-After header when set
    bool close = false; // the connection ends after it
    const char *allow = nullptr;

    static Reply json(const QJsonObject &object, http::status code = http::status::ok) {
        Reply r;
        r.httpStatus = code;
        r.body = jsonBytes(object);
        r.apiStatus = object.value(QLatin1String("Status")).toInt();
        return r;
    }
    static Reply prepared(const QByteArray &bytes, int apiStatus) {
        Reply r;
        r.body = bytes;
        r.apiStatus = apiStatus;
        return r;
    }
    static Reply text(http::status code, const char *text) {
        Reply r;
        r.httpStatus = code;
        r.body = QByteArray(text);
        r.contentType = "text/plain";
        return r;
    }
};

// A failure the server answers before any handler: JSON on "/api/" paths
// (HTTP 200 like every message, 404 and 503 keeping their HTTP status).
Reply failure(bool api, int code, bool close) {
    Reply r;
    if (api) {
        const http::status httpStatus = code == 404   ? http::status::not_found
                                        : code == 503 ? http::status::service_unavailable
                                                      : http::status::ok;
        r = Reply::json(status(code), httpStatus);
    } else {
        r = Reply::text(http::int_to_status(unsigned(code)),
                        code == 404 ? "Not Found\n" : "Bad Request\n");
    }
    r.close = close;
    return r;
}

const char *mimeType(const QString &suffix) {
    static const QHash<QString, const char *> types{
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("htm"), "text/html; charset=utf-8"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("js"), "application/javascript"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    return types.value(suffix.toLower(), "application/octet-stream");
}

QJsonObject accountAnswer(const AccountService::Result &result) {
    QJsonObject answer = status(result.status);
    if (result.status == 200) {
        answer.insert(QStringLiteral("Uid"), result.uid);
        answer.insert(QStringLiteral("Nickname"), result.nickname);
    } else if (!result.message.isEmpty()) {
        answer.insert(QStringLiteral("Message"), result.message);
    }
    if (result.retryAfter > 0)
        answer.insert(QStringLiteral("RetryAfter"), result.retryAfter);
    return answer;
}

// Whether the request line at the start of `bytes` asks for an "/api/" path;
// nothing yet when the bytes end before its target shows it.
std::optional<bool> apiTarget(std::string_view bytes) {
    const size_t lineEnd = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, lineEnd);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        if (lineEnd == std::string_view::npos)
            return std::nullopt; // still in the method
        return false;
    }
    const std::string_view target = line.substr(space + 1);
    const size_t end = target.find(' ');
    if (end != std::string_view::npos || lineEnd != std::string_view::npos ||
        target.size() >= std::string_view(ServerApi::kApiPrefix).size())
        return isApiPath(target.substr(0, end));
    return std::nullopt;
}

class Session;

// Closes a connection the way a client can still read the last answer: stop
// sending, then read and drop what the client still sends (a body refused
// unread, a request sent past the cap) until it closes, for a bounded time
// and amount: closing with unread bytes resets the connection, which can
// destroy the answer in flight.
class Linger : public std::enable_shared_from_this<Linger> {
public:
    explicit Linger(Socket socket) : m_stream(std::move(socket)) {}
    Stream &stream() { return m_stream; }

    void start() {
        beast::error_code ignored;
        m_stream.socket().shutdown(Socket::shutdown_send, ignored);
        m_stream.expires_after(std::chrono::seconds(2));
        read();
    }

private:
    void read() {
        m_stream.async_read_some(net::buffer(m_scratch),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec || n >= self->m_budget) {
                                         beast::error_code ignored;
                                         self->m_stream.socket().close(ignored);
                                         return;
                                     }
                                     self->m_budget -= n;
                                     self->read();
                                 });
    }

    Stream m_stream;
    std::array<char, 16384> m_scratch{};
    std::size_t m_budget = 1 << 20;
};

} // namespace

struct HttpServer::Impl {
    explicit Impl(const ServerConfig &config);

    void accept();
    void refuse(Socket socket);

    // Routing: an answer now, or later through `deliver` (on the session's loop).
    using Deliver = std::function<void(Reply)>;
    void route(const http::request<http::string_body> &req, const std::string &client,
               const Deliver &deliver);
    void serveApi(const http::request<http::string_body> &req, std::string_view path,
                  std::string_view query, const std::string &client, const Deliver &deliver);
    Reply serveFile(const http::request<http::string_body> &req, std::string_view path);

    // Account work on its own pool; false when its queue is full.
    bool submitAccountJob(std::function<void()> job);
    // Seconds until the account queue as it stands now is worked off.
    int accountRetryAfter() const;

    // Connections per client address: the key a connection counts against
    // (empty: not capped), taking one of its places, giving it back.
    std::string addressKey(const Socket &socket) const;
    bool admit(const std::string &key);
    void release(const std::string &key);
    // Counts a refused request against its address, on a worker of its own so
    // that a flood of them never delays another address's sign-in; dropped
    // when that is busy.
    void recordRefusal(const QString &address);
    // Called by account work before it reads the address's counters: waits
    // (briefly) until the refusals already answered to that address are
    // counted, so they hold against its next sign-in or registration. Other
    // addresses' refusals never hold it up.
    void awaitRefusals(const QString &address);

    Reply cityList(const RequestParams &params);
    Reply cityData(const RequestParams &params);
    Reply lineUpdate(const RequestParams &params);
    Reply versionCheck();
    Reply positionCorrection(const RequestParams &params);
    void login(const RequestParams &params, const std::string &client, const Deliver &deliver);
    void registration(const RequestParams &params, const std::string &client,
                      const Deliver &deliver);

    std::string clientAddress(const std::string &peer,
                              const http::request<http::string_body> &req) const;

    // One event loop per I/O thread, each with the connections handed to it:
    // like independent worker processes, the threads share no queue and no
    // lock, and a ready connection is always served by the thread that owns it.
    // (Its count outlives its loop: connections still queued there end with it.)
    struct Loop {
        std::atomic<int> connections{0};
        net::io_context ioc{1};
        net::executor_work_guard<Executor> keep{ioc.get_executor()};
    };
    // The loop a new connection goes to: the one with the fewest, in turn on a tie.
    Loop &nextLoop();

    const ServerConfig config;
    const int ioThreads;
    std::atomic<int> connections{0}; // before the loops, for the same reason
    std::vector<std::unique_ptr<Loop>> loops;
    unsigned nextLoopTurn = 0; // the acceptor's, on the first loop
    tcp::acceptor acceptor;
    net::steady_timer acceptPause;
    std::mutex addressMutex;
    std::unordered_map<std::string, int> addressConnections; // under addressMutex
    net::thread_pool accountPool;
    std::atomic<int> accountQueue{0};
    double hashSeconds = 0;     // one password hash, timed at start
    double hashesPerSecond = 1; // with the hashes that run at once, on these cores
    int accountQueueLimit = 0;
    net::thread_pool refusalPool{1};
    std::atomic<int> refusalQueue{0};
    std::mutex refusalMutex;
    std::condition_variable refusalCounted;
    // Under refusalMutex: each address's last queued refusal, the number of
    // the last one queued and of the last one counted (in queue order).
    QHash<QString, quint64> refusalPending;
    quint64 refusalsQueued = 0;
    quint64 refusalsCounted = 0;
    std::atomic<bool> running{false};
    ApiSignature signature;
    MetroCatalogue catalogue;
    AccountService accounts;
    QString imagesDir;
    QString wwwDir;
    QSet<QString> trustedProxies;
};

namespace {

// One connection: reads a request head, then its body, answers, and reads the
// next, each step within its time-out; everything runs on the connection's loop.
class Session : public std::enable_shared_from_this<Session> {
public:
    // `addressKey`: the place taken among its address's connections.
    Session(HttpServer::Impl &server, HttpServer::Impl::Loop &loop, Socket socket,
            std::string addressKey)
        : m_server(server), m_loop(loop), m_stream(std::move(socket)),
          m_addressKey(std::move(addressKey)) {
        m_server.connections.fetch_add(1);
        m_loop.connections.fetch_add(1);
    }
    ~Session() {
        m_server.release(m_addressKey);
        m_loop.connections.fetch_sub(1);
        m_server.connections.fetch_sub(1);
    }

    void start() {
        net::dispatch(m_stream.get_executor(),
                      beast::bind_front_handler(&Session::readHead, shared_from_this()));
    }

private:
    void readHead() {
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(std::uint64_t(m_server.config.maxBodyBytes));
        // The whole head within its time-out, however slowly it dribbles in;
        // an idle keep-alive connection waits a little longer for its next one.
        m_stream.expires_after(std::chrono::seconds(m_served == 0
                                                        ? m_server.config.headerTimeoutSeconds
                                                        : m_server.config.keepAliveTimeoutSeconds));
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                beast::bind_front_handler(&Session::onHead, shared_from_this()));
    }

    void onHead(beast::error_code ec, std::size_t headBytes) {
        if (ec) {
            if (ec == http::error::body_limit) {
                // A Content-Length past the limit: refused before the body comes.
                const auto &head = m_parser->get(); // its request line is parsed
                m_method = std::string(head.method_string());
                m_path = std::string(head.target().substr(0, head.target().find('?')));
                m_started = Clock::now();
                send(failure(isApiPath(m_path), 413, true));
            } else if (ec == http::error::header_limit ||
                       (ec.category() ==
                            http::make_error_code(http::error::bad_target).category() &&
                        ec != http::error::end_of_stream && ec != http::error::partial_message)) {
                // The request line is parsed (and its bytes consumed) before
                // the fields; a line longer than the limit, or one the parser
                // refused, is still in the buffer.
                m_method = "-";
                m_started = Clock::now();
                const auto parsed = m_parser->get().target();
                if (!parsed.empty()) {
                    const bool api = isApiPath(std::string_view(parsed.data(), parsed.size()));
                    m_path = api ? "/api/" : "-";
                    send(failure(api, ec == http::error::header_limit ? 431 : 400, true));
                    return;
                }
                const auto data = m_buffer.data();
                const std::string_view line(static_cast<const char *>(data.data()), data.size());
                const bool lineComplete = line.find_first_of("\r\n") != std::string_view::npos;
                answerBadLine(ec != http::error::header_limit ? 400 : lineComplete ? 431 : 414);
            } else {
                close();
            }
            return;
        }
        m_started = Clock::now();
        m_headBytes = headBytes;
        ++m_served;
        const auto &head = m_parser->get();
        // Assigned in place: the strings keep their room from request to request.
        m_method.assign(head.method_string().data(), head.method_string().size());
        const std::string_view target(head.target().data(), head.target().size());
        m_path.assign(target.substr(0, target.find('?')));
        if (target.size() > kTargetLimit) {
            send(failure(isApiPath(m_path), 414, true));
            return;
        }
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            auto interim = std::make_shared<http::response<http::empty_body>>(
                http::status::continue_, head.version());
            m_stream.expires_after(kWriteTimeout);
            http::async_write(m_stream, *interim,
                              [self = shared_from_this(), interim](beast::error_code e, size_t) {
                                  if (e)
                                      self->close();
                                  else
                                      self->readBody();
                              });
            return;
        }
        readBody();
    }

    // A request line refused before its target was parsed. The answer is
    // JSON when the target is an "/api/" path; when the line was cut off
    // before its target (a method as long as the head limit), read on within
    // the head's time-out, dropping the method's bytes, until the target shows.
    void answerBadLine(int code) {
        const auto data = m_buffer.data();
        const std::string_view bytes(static_cast<const char *>(data.data()), data.size());
        const std::optional<bool> api = apiTarget(bytes);
        if (api || m_skimmed >= kSkimLimit) {
            m_path = api.value_or(false) ? "/api/" : "-";
            send(failure(api.value_or(false), code, true));
            return;
        }
        // Only the bytes from the first space on are still needed.
        const size_t drop = std::min(bytes.find(' '), bytes.size());
        m_buffer.consume(drop);
        m_skimmed += drop;
        m_stream.async_read_some(
            m_buffer.prepare(kReadBufferMax),
            [self = shared_from_this(), code](beast::error_code ec, std::size_t n) {
                if (ec) {
                    // Ended or timed out before the target showed.
                    self->m_path = "-";
                    self->send(failure(false, code, true));
                    return;
                }
                self->m_buffer.commit(n);
                self->answerBadLine(code);
            });
    }

    void readBody() {
        m_stream.expires_after(kBodyTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::onBody, shared_from_this()));
    }

    void onBody(beast::error_code ec, std::size_t bodyBytes) {
        if (ec == http::error::body_limit) {
            send(failure(isApiPath(m_path), 413, true));
            return;
        }
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message)
                send(failure(isApiPath(m_path), 400, true));
            else
                close();
            return;
        }
        m_request = m_parser->release();
        // A reader sized to the requests this client sends takes the next one
        // in one receive instead of several of the parser's first size (512).
        const std::size_t requestBytes = std::min<std::size_t>(
            (m_headBytes + bodyBytes + kReadGranule - 1) / kReadGranule * kReadGranule,
            kReadBufferMax);
        if (m_buffer.capacity() < requestBytes)
            m_buffer.reserve(requestBytes);
        m_keepAlive = m_request.keep_alive() && m_served < kRequestsPerConnection;
        const std::string client = m_server.clientAddress(peer(), m_request);
        m_stream.expires_never(); // the answer may come later (a delayed sign-in)
        // The answer holds the connection until it is sent, however late.
        auto self = shared_from_this();
        auto executor = m_stream.get_executor();
        m_server.route(m_request, client, [self, executor](Reply reply) {
            net::dispatch(executor, [self, reply = std::move(reply)]() mutable {
                self->send(std::move(reply));
            });
        });
    }

    void send(Reply reply) {
        // The head is written here rather than through a response object:
        // the same bytes, in the same order, without a heap node per field.
        // Head and body are members: one answer is in flight at a time, and
        // the body's bytes (shared, not copied) stay alive until written.
        m_body = std::move(reply.body);
        const bool keep = m_keepAlive && !reply.close;
        const unsigned version = m_request.version() ? m_request.version() : 11;
        const auto number = [this](unsigned long long value) {
            char digits[24];
            m_head.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        };
        m_head.assign("HTTP/");
        m_head += char('0' + version / 10);
        m_head += '.';
        m_head += char('0' + version % 10);
        m_head += ' ';
        number(unsigned(reply.httpStatus));
        m_head += ' ';
        const auto reason = http::obsolete_reason(reply.httpStatus);
        m_head.append(reason.data(), reason.size());
        m_head += "\r\nContent-Type: ";
        m_head += reply.contentType;
        if (reply.retryAfter > 0) {
            m_head += "\r\nRetry-After: ";
            number(unsigned(reply.retryAfter));
        }
        if (reply.allow) {
            m_head += "\r\nAllow: ";
            m_head += reply.allow;
        }
        // HTTP/1.1 keeps a connection unless told; HTTP/1.0 closes unless told.
        if (version >= 11 && !keep)
            m_head += "\r\nConnection: close";
        else if (version < 11 && keep)
            m_head += "\r\nConnection: keep-alive";
        m_head += "\r\nContent-Length: ";
        number(unsigned(m_body.size()));
        m_head += "\r\n\r\n";
        const std::array<net::const_buffer, 2> bytes{
            net::buffer(m_head), m_method == "HEAD"
                                     ? net::const_buffer()
                                     : net::buffer(m_body.constData(), size_t(m_body.size()))};
        log(unsigned(reply.httpStatus), reply.apiStatus);
        m_stream.expires_after(kWriteTimeout);
        // All of it in each write the socket takes: Asio's default condition
        // would cut a city's data into writes of 64 KB, each a round through
        // the scheduler.
        const auto whole = [](const beast::error_code &ec, std::size_t) -> std::size_t {
            return ec ? 0 : std::numeric_limits<std::size_t>::max();
        };
        net::async_write(m_stream, bytes, whole,
                         [self = shared_from_this(), keep](beast::error_code ec, size_t) {
                             self->m_body.clear();
                             if (ec)
                                 self->close();
                             else if (!keep)
                                 self->lingerClose();
                             else
                                 self->readHead();
                         });
    }

    void log(unsigned httpStatus, int apiStatus) const {
        // One line per request; never the query, the body or any header:
        // "2026-12-16T07:24:36.538Z POST /api/metro/metroUpdate.jsp 200 Status=304 0.05ms".
        // Built in a buffer of the thread's own, the date formatted once a second.
        thread_local std::string line;
        thread_local qint64 dateSecond = -1;
        thread_local char date[19]; // "2026-12-16T07:24:36"
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now / 1000 != dateSecond) {
            dateSecond = now / 1000;
            const QByteArray text =
                QDateTime::fromSecsSinceEpoch(dateSecond, Qt::UTC).toString(Qt::ISODate).toLatin1();
            std::memcpy(date, text.constData(), std::min(sizeof date, std::size_t(text.size())));
        }
        const auto number = [](qint64 value, int minDigits = 1) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            line.append(std::size_t(std::max<std::ptrdiff_t>(0, minDigits - (end - digits))), '0');
            line.append(digits, end);
        };
        line.assign(date, sizeof date);
        line += '.';
        number(now % 1000, 3);
        line += "Z ";
        line += m_method.empty() ? std::string_view("-") : std::string_view(m_method);
        line += ' ';
        line += m_path.empty() ? std::string_view("-") : std::string_view(m_path);
        line += ' ';
        number(httpStatus);
        if (apiStatus != 0) {
            line += " Status=";
            number(apiStatus);
        }
        // Milliseconds with two decimals.
        const auto hundredths =
            (std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_started)
                 .count() +
             5000) /
            10000;
        line += ' ';
        number(hundredths / 100);
        line += '.';
        number(hundredths % 100, 2);
        line += "ms\n";
        // Straight to the descriptor, one write per line as before: stdio's
        // lock on stderr would be held across the write, so an I/O thread
        // preempted while writing would stall the other threads' answers.
        for (std::size_t written = 0; written < line.size();) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // a log that cannot be written never holds up an answer
            written += std::size_t(n);
        }
    }

    // The peer's address, looked up once per connection.
    const std::string &peer() {
        if (m_peer.empty()) {
            beast::error_code ec;
            const auto remote = m_stream.socket().remote_endpoint(ec);
            m_peer = ec ? std::string("-") : remote.address().to_string();
        }
        return m_peer;
    }

    void lingerClose() { std::make_shared<Linger>(m_stream.release_socket())->start(); }

    void close() {
        beast::error_code ec;
        m_stream.socket().shutdown(Socket::shutdown_send, ec);
        m_stream.socket().close(ec);
    }

    HttpServer::Impl &m_server;
    HttpServer::Impl::Loop &m_loop;
    Stream m_stream;
    const std::string m_addressKey;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::request<http::string_body> m_request;
    std::string m_method;
    std::string m_path;
    std::string m_head; // of the answer being written
    QByteArray m_body;  // of the answer being written
    std::string m_peer;
    Clock::time_point m_started = Clock::now();
    std::size_t m_headBytes = 0;
    std::size_t m_skimmed = 0; // bytes of an overlong method dropped
    int m_served = 0;
    bool m_keepAlive = false;
};

int ioThreadCount(int configured) {
    if (configured > 0)
        return configured;
    return int(std::max(2u, std::thread::hardware_concurrency()));
}

} // namespace

HttpServer::Impl::Impl(const ServerConfig &config)
    : config(config), ioThreads(ioThreadCount(config.threads)), loops([this] {
          std::vector<std::unique_ptr<Loop>> made;
          for (int i = 0; i < ioThreads; ++i)
              made.push_back(std::make_unique<Loop>());
          return made;
      }()),
      acceptor(loops.front()->ioc), acceptPause(loops.front()->ioc),
      // More workers than hash slots, so a sign-in waiting on the database does
      // not keep the others from hashing.
      accountPool(size_t(config.hashConcurrency) * 2),
      signature(config.applicationSecret, config.applicationId, config.timestampWindowSeconds),
      catalogue(config.catalogueRefreshMs), accounts(config) {
    // Size the sign-in queue from what this machine hashes: more hashes at
    // once than cores only share them.
    hashSeconds = std::max(AccountService::measureHashSeconds(), 1e-3);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    hashesPerSecond = std::min(config.hashConcurrency, cores) / hashSeconds;
    accountQueueLimit =
        config.accountQueueMax > 0
            ? config.accountQueueMax
            : std::max(config.hashConcurrency * 2, int(hashesPerSecond * kAccountQueueSeconds));
    imagesDir = QDir(config.dataDir).filePath(QStringLiteral("images"));
    wwwDir = QDir(config.dataDir).filePath(QStringLiteral("www"));
    for (const QString &proxy : config.trustedProxies)
        trustedProxies.insert(proxy);
}

HttpServer::Impl::Loop &HttpServer::Impl::nextLoop() {
    Loop *best = nullptr;
    for (size_t i = 0; i < loops.size(); ++i) {
        Loop &loop = *loops[(nextLoopTurn + i) % loops.size()];
        if (!best || loop.connections.load() < best->connections.load())
            best = &loop;
    }
    ++nextLoopTurn;
    return *best;
}

void HttpServer::Impl::accept() {
    Loop &loop = nextLoop();
    acceptor.async_accept(
        loop.ioc.get_executor(), [this, &loop](beast::error_code ec, Socket socket) {
            if (!running.load())
                return;
            if (ec) {
                // Out of descriptors, typically: wait a little instead of spinning.
                acceptPause.expires_after(std::chrono::milliseconds(50));
                acceptPause.async_wait([this](beast::error_code) {
                    if (running.load())
                        accept();
                });
                return;
            }
            std::string key = addressKey(socket);
            if (connections.load() >= config.maxConnections || !admit(key))
                refuse(std::move(socket));
            else
                std::make_shared<Session>(*this, loop, std::move(socket), std::move(key))->start();
            accept();
        });
}

void HttpServer::Impl::refuse(Socket socket) {
    // Past the cap: a JSON 503 at once, without reading the request.
    static const std::string answer = [] {
        const std::string body = "{\"Status\":503}";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + std::string(kJsonType) +
               "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    }();
    auto linger = std::make_shared<Linger>(std::move(socket));
    // On the connection's own loop, like everything done with it.
    net::dispatch(linger->stream().get_executor(), [linger] {
        linger->stream().expires_after(std::chrono::seconds(2));
        net::async_write(linger->stream(), net::buffer(answer),
                         [linger](beast::error_code ec, size_t) {
                             if (ec) {
                                 beast::error_code ignored;
                                 linger->stream().socket().close(ignored);
                             } else {
                                 linger->start();
                             }
                         });
    });
}

std::string HttpServer::Impl::clientAddress(const std::string &peer,
                                            const http::request<http::string_body> &req) const {
    // Behind nginx the peer is the proxy; it names the client in X-Real-IP.
    if (!trustedProxies.isEmpty() && trustedProxies.contains(QString::fromStdString(peer))) {
        const auto forwarded = req["X-Real-IP"];
        if (!forwarded.empty()) {
            beast::error_code ec;
            const auto address =
                net::ip::make_address(std::string(forwarded.data(), forwarded.size()), ec);
            if (!ec)
                return address.to_string();
        }
    }
    return peer;
}

bool HttpServer::Impl::submitAccountJob(std::function<void()> job) {
    // A queue longer than the pool can work off within the app's time-out
    // only makes every rider wait in vain.
    if (accountQueue.fetch_add(1) >= accountQueueLimit) {
        accountQueue.fetch_sub(1);
        return false;
    }
    net::post(accountPool, [this, job = std::move(job)] {
        accountQueue.fetch_sub(1);
        job();
    });
    return true;
}

int HttpServer::Impl::accountRetryAfter() const {
    const double seconds = std::ceil(double(accountQueue.load()) / hashesPerSecond);
    return int(std::clamp(seconds, 1.0, 60.0));
}

std::string HttpServer::Impl::addressKey(const Socket &socket) const {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return {}; // gone already: the session ends at its first read
    net::ip::address address = remote.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    // The proxy in front carries every rider's connections.
    if (!trustedProxies.isEmpty() &&
        trustedProxies.contains(QString::fromStdString(address.to_string())))
        return {};
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return std::string(1, '4') + std::string(bytes.begin(), bytes.end());
    }
    // One subscriber is given a whole /64.
    const auto bytes = address.to_v6().to_bytes();
    return std::string(1, '6') + std::string(bytes.begin(), bytes.begin() + 8);
}

bool HttpServer::Impl::admit(const std::string &key) {
    if (key.empty())
        return true;
    const std::lock_guard<std::mutex> lock(addressMutex);
    int &count = addressConnections[key];
    if (count >= config.maxConnectionsPerAddress)
        return false;
    ++count;
    return true;
}

void HttpServer::Impl::release(const std::string &key) {
    if (key.empty())
        return;
    const std::lock_guard<std::mutex> lock(addressMutex);
    const auto it = addressConnections.find(key);
    if (it != addressConnections.end() && --it->second <= 0)
        addressConnections.erase(it);
}

void HttpServer::Impl::recordRefusal(const QString &address) {
    if (refusalQueue.fetch_add(1) >= 256) {
        refusalQueue.fetch_sub(1);
        return;
    }
    // Numbered and queued under the lock, so the pool counts them in number order.
    const std::lock_guard<std::mutex> queued(refusalMutex);
    const quint64 number = ++refusalsQueued;
    refusalPending.insert(address, number);
    net::post(refusalPool, [this, address, number] {
        refusalQueue.fetch_sub(1);
        accounts.recordRefusal(address);
        {
            const std::lock_guard<std::mutex> lock(refusalMutex);
            refusalsCounted = number;
            const auto it = refusalPending.constFind(address);
            if (it != refusalPending.cend() && it.value() == number)
                refusalPending.erase(it);
        }
        refusalCounted.notify_all();
    });
}

void HttpServer::Impl::awaitRefusals(const QString &address) {
    std::unique_lock<std::mutex> lock(refusalMutex);
    const auto it = refusalPending.constFind(address);
    if (it == refusalPending.cend())
        return;
    const quint64 number = it.value();
    refusalCounted.wait_for(lock, std::chrono::seconds(2),
                            [this, number] { return refusalsCounted >= number; });
}

void HttpServer::Impl::route(const http::request<http::string_body> &req, const std::string &client,
                             const Deliver &deliver) {
    const std::string_view target(req.target().data(), req.target().size());
    const size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    try {
        if (isApiPath(path)) {
            serveApi(req, path, query, client, deliver);
            return;
        }
        deliver(serveFile(req, path));
    } catch (...) {
        deliver(isApiPath(path) ? Reply::json(status(500))
                                : Reply::text(http::status::internal_server_error, "Error\n"));
    }
}

void HttpServer::Impl::serveApi(const http::request<http::string_body> &req, std::string_view path,
                                std::string_view query, const std::string &client,
                                const Deliver &deliver) {
    enum class Api { CityList, CityData, LineUpdate, Version, Login, Register, Position };
    static const std::pair<std::string_view, Api> routes[] = {
        {ServerApi::kCityList, Api::CityList},
        {ServerApi::kCityData, Api::CityData},
        {ServerApi::kLineUpdate, Api::LineUpdate},
        {ServerApi::kVersionCheck, Api::Version},
        {ServerApi::kLogin, Api::Login},
        {ServerApi::kRegister, Api::Register},
        {ServerApi::kPositionCorrection, Api::Position},
    };
    const auto it = std::find_if(std::begin(routes), std::end(routes),
                                 [path](const auto &route) { return route.first == path; });
    if (it == std::end(routes)) {
        deliver(failure(true, 404, false));
        return;
    }
    // The app's transport sends some messages as GET and others as POST; the
    // parameters are read from the query or the form body alike.
    if (req.method() != http::verb::get && req.method() != http::verb::post) {
        Reply r = Reply::json(status(405));
        r.allow = "GET, POST";
        deliver(r);
        return;
    }
    const auto contentType = req[http::field::content_type];
    const bool formBody =
        contentType.empty() ||
        beast::iequals(contentType.substr(0, 33), "application/x-www-form-urlencoded");
    RequestParams params;
    if (params.parse(query, formBody ? std::string_view(req.body()) : std::string_view(),
                     config.maxParameters) != RequestParams::Result::Ok) {
        deliver(Reply::json(statusMessage(400, QStringLiteral("too many parameters"))));
        return;
    }
    const ApiSignature::Verdict verdict = signature.check(params);
    if (!verdict.ok()) {
        // A refused request counts towards its address's failures, like a wrong
        // password; recorded off the I/O threads, and dropped when that pool is full.
        recordRefusal(QString::fromStdString(client));
        deliver(Reply::json(verdict.status == 405 ? status(405)
                                                  : statusMessage(verdict.status, verdict.reason)));
        return;
    }
    switch (it->second) {
    case Api::CityList:
        deliver(cityList(params));
        return;
    case Api::CityData:
        deliver(cityData(params));
        return;
    case Api::LineUpdate:
        deliver(lineUpdate(params));
        return;
    case Api::Version:
        deliver(versionCheck());
        return;
    case Api::Position:
        deliver(positionCorrection(params));
        return;
    case Api::Login:
        login(params, client, deliver);
        return;
    case Api::Register:
        registration(params, client, deliver);
        return;
    }
}

Reply HttpServer::Impl::serveFile(const http::request<http::string_body> &req,
                                  std::string_view path) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        Reply r = Reply::text(http::status::method_not_allowed, "Method Not Allowed\n");
        r.allow = "GET, HEAD";
        return r;
    }
    // Images under the paths the city records carry, and the web site's pages.
    // Files are looked up per request, so images the generator adds later are
    // served without a restart; names are checked before any file access.
    static const QRegularExpression image(
        QStringLiteral("^/images/((?:[A-Za-z0-9_-]+/)*[A-Za-z0-9_-]+\\.(png|jpg))$"));
    static const QRegularExpression page(
        QStringLiteral("^/((?:[A-Za-z0-9_-][A-Za-z0-9_.-]*/)*)([A-Za-z0-9_-][A-Za-z0-9_.-]*)?$"));
    const QString p = QString::fromUtf8(path.data(), qsizetype(path.size()));
    QString file;
    if (const auto m = image.match(p); m.hasMatch()) {
        file = QDir(imagesDir).filePath(m.captured(1));
    } else if (const auto m = page.match(p);
               m.hasMatch() && !p.startsWith(QLatin1String("/images/"))) {
        const QString name = m.captured(2).isEmpty() ? QStringLiteral("index.html") : m.captured(2);
        file = QDir(wwwDir).filePath(m.captured(1) + name);
    }
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return failure(false, 404, false);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return failure(false, 404, false);
    Reply r;
    r.body = in.readAll();
    r.contentType = mimeType(QFileInfo(file).suffix());
    return r;
}

// ---- metro ------------------------------------------------------------------

Reply HttpServer::Impl::cityList(const RequestParams &params) {
    QSet<int> held;
    if (!params.eachRaw("cityId", [&held](std::string_view text) {
            int id = 0;
            if (!ParamFormat::id(text, &id))
                return false;
            held.insert(id);
            return true;
        }))
        return Reply::json(statusMessage(400, QStringLiteral("bad cityId")));
    QString error;
    const auto snapshot = catalogue.current(&error);
    if (!snapshot)
        return Reply::json(status(500));
    QJsonArray cities;
    for (const MetroCatalogue::City &city : snapshot->cities)
        if (!held.contains(city.cityId))
            cities.append(city.keys);
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("MetroCityList"), cities);
    return Reply::json(answer);
}

Reply HttpServer::Impl::cityData(const RequestParams &params) {
    int id = 0;
    std::string_view text;
    if (!params.raw("cityId", &text) || !ParamFormat::id(text, &id))
        return Reply::json(statusMessage(400, QStringLiteral("bad cityId")));
    QString error;
    const auto snapshot = catalogue.current(&error);
    if (!snapshot)
        return Reply::json(status(500));
    const MetroCatalogue::City *city = snapshot->city(id);
    if (!city)
        return Reply::json(statusMessage(404, QStringLiteral("unknown city")));
    return Reply::prepared(city->cityDataAnswer, 200);
}

Reply HttpServer::Impl::lineUpdate(const RequestParams &params) {
    int cityId = 0, cityVersion = 0;
    std::string_view civ;
    if (!params.raw("civ", &civ) || !ParamFormat::idPair(civ, &cityId, &cityVersion))
        return Reply::json(statusMessage(400, QStringLiteral("bad civ")));
    // The lines the client holds, as sent (an id sent twice: its last version
    // counts). No "liv" at all is a client that holds the city without lines.
    struct Held {
        int lineId, version;
    };
    QVarLengthArray<Held, 128> held;
    if (!params.eachRaw("liv", [&held](std::string_view text) {
            Held line{};
            if (!ParamFormat::idPair(text, &line.lineId, &line.version))
                return false;
            held.append(line);
            return true;
        }))
        return Reply::json(statusMessage(400, QStringLiteral("bad liv")));
    QString error;
    const auto snapshot = catalogue.current(&error);
    if (!snapshot)
        return Reply::json(status(500));
    const MetroCatalogue::City *city = snapshot->city(cityId);
    if (!city)
        return Reply::json(statusMessage(404, QStringLiteral("unknown city")));

    // Each of the city's lines: whether the client holds it, and which version.
    struct Mine {
        bool held = false;
        int version = 0;
    };
    QVarLengthArray<Mine, 128> mine(city->lines.size());
    QVarLengthArray<int, 16> gone; // held but no longer in the city, first mention first
    for (const Held &line : held) {
        const int index = city->lineIndex.value(line.lineId, -1);
        if (index >= 0)
            mine[index] = {true, line.version};
        else if (!gone.contains(line.lineId))
            gone.append(line.lineId);
    }
    bool current = cityVersion == city->version && gone.isEmpty();
    for (qsizetype i = 0; current && i < city->lines.size(); ++i)
        current = mine[i].held && mine[i].version == city->lines[i].version;
    if (current)
        return Reply::prepared(QByteArrayLiteral("{\"Status\":304}"), 304);

    QJsonArray added, changed, removed;
    for (qsizetype i = 0; i < city->lines.size(); ++i) {
        if (!mine[i].held)
            added.append(city->lines[i].object);
        else if (mine[i].version != city->lines[i].version)
            changed.append(city->lines[i].object);
    }
    for (int lineId : gone)
        removed.append(lineId);

    QJsonObject answer = city->keys;
    answer.insert(QStringLiteral("Status"), 200);
    answer.insert(QStringLiteral("MetrolNewLineList"), added);
    answer.insert(QStringLiteral("MetrolUpdateLineList"), changed);
    answer.insert(QStringLiteral("MetrolDeleteLineIdList"), removed);
    return Reply::json(answer);
}

// ---- version check, accounts, position ----------------------------------------

Reply HttpServer::Impl::versionCheck() {
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("UpdateStatus"), config.updateStatus);
    answer.insert(QStringLiteral("LatestVersion"), config.latestVersion);
    answer.insert(QStringLiteral("AppUrl"), config.appUrl);
    return Reply::json(answer);
}

Reply HttpServer::Impl::positionCorrection(const RequestParams &params) {
    double lat = 0, lng = 0;
    std::string_view latText, lngText;
    if (!params.raw("lat", &latText) || !params.raw("lng", &lngText) ||
        !ParamFormat::coordinate(latText, 90, &lat) || !ParamFormat::coordinate(lngText, 180, &lng))
        return Reply::json(statusMessage(400, QStringLiteral("bad position")));
    if (config.datum == ServerConfig::Datum::Gcj02)
        Geodesy::wgs84ToGcj02(lat, lng, &lat, &lng);
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("Lat"), lat);
    answer.insert(QStringLiteral("Lng"), lng);
    return Reply::json(answer);
}

namespace {

// No worker free in time: when to come back, in the header and in the answer.
Reply busy(int retryAfter) {
    QJsonObject answer = status(503);
    answer.insert(QStringLiteral("RetryAfter"), retryAfter);
    Reply r = Reply::json(answer, http::status::service_unavailable);
    r.retryAfter = retryAfter;
    return r;
}

Reply accountReply(const AccountService::Result &result) {
    Reply r = Reply::json(accountAnswer(result));
    r.retryAfter = result.retryAfter;
    return r;
}

} // namespace

void HttpServer::Impl::login(const RequestParams &params, const std::string &client,
                             const Deliver &deliver) {
    auto executor = loops.front()->ioc.get_executor();
    const QString email = params.value(QStringLiteral("email"));
    const QString password = params.value(QStringLiteral("password"));
    const QString address = QString::fromStdString(client);
    const auto queued = Clock::now();
    const bool accepted =
        submitAccountJob([this, email, password, address, deliver, executor, queued] {
            if (Clock::now() - queued > kAccountJobDeadline) {
                deliver(busy(accountRetryAfter()));
                return;
            }
            awaitRefusals(address);
            const AccountService::LoginTicket ticket = accounts.beginLogin(email, address);
            if (!ticket.proceed || ticket.delayMs <= 0) {
                deliver(accountReply(accounts.finishLogin(ticket, password)));
                return;
            }
            // The delay waits on a timer; no thread is held meanwhile.
            auto timer = std::make_shared<net::steady_timer>(
                executor, std::chrono::milliseconds(ticket.delayMs));
            timer->async_wait([this, timer, ticket, password, deliver](beast::error_code ec) {
                if (ec) {
                    deliver(busy(accountRetryAfter()));
                    return;
                }
                const auto queuedAgain = Clock::now();
                if (!submitAccountJob([this, ticket, password, deliver, queuedAgain] {
                        if (Clock::now() - queuedAgain > kAccountJobDeadline)
                            deliver(busy(accountRetryAfter()));
                        else
                            deliver(accountReply(accounts.finishLogin(ticket, password)));
                    }))
                    deliver(busy(accountRetryAfter()));
            });
        });
    if (!accepted)
        deliver(busy(accountRetryAfter()));
}

void HttpServer::Impl::registration(const RequestParams &params, const std::string &client,
                                    const Deliver &deliver) {
    const QString nickname = params.value(QStringLiteral("nickname"));
    const QString password = params.value(QStringLiteral("password"));
    const QString email = params.value(QStringLiteral("email"));
    const QString address = QString::fromStdString(client);
    const auto queued = Clock::now();
    if (!submitAccountJob([this, nickname, password, email, address, deliver, queued] {
            if (Clock::now() - queued > kAccountJobDeadline) {
                deliver(busy(accountRetryAfter()));
                return;
            }
            awaitRefusals(address);
            deliver(accountReply(accounts.registerAccount(nickname, password, email, address)));
        }))
        deliver(busy(accountRetryAfter()));
}

// ---------------------------------------------------------------------------

HttpServer::HttpServer(const ServerConfig &config) : d(std::make_unique<Impl>(config)) {}

HttpServer::~HttpServer() {
    stop();
    d->accountPool.join();
    d->refusalPool.join();
}

QString HttpServer::accountQueueSummary() const {
    return QStringLiteral("a password hash takes %1 ms here; %2 at once on %3 cores: %4 a "
                          "second; sign-ins and registrations queued at most %5")
        .arg(qRound(d->hashSeconds * 1000))
        .arg(d->config.hashConcurrency)
        .arg(std::max(1u, std::thread::hardware_concurrency()))
        .arg(d->hashesPerSecond, 0, 'f', 1)
        .arg(d->accountQueueLimit);
}

int HttpServer::bind(QString *error) {
    beast::error_code ec;
    const auto address = net::ip::make_address(d->config.listenAddress.toStdString(), ec);
    if (ec) {
        *error = QStringLiteral("bad listen address %1").arg(d->config.listenAddress);
        return -1;
    }
    const tcp::endpoint endpoint(address, quint16(d->config.port < 0 ? 0 : d->config.port));
    d->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    // A deep backlog: bursts of new connections wait in the kernel, not reset.
    if (!ec)
        d->acceptor.listen(4096, ec);
    if (ec) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(d->config.listenAddress)
                     .arg(d->config.port)
                     .arg(QString::fromStdString(ec.message()));
        return -1;
    }
    return d->acceptor.local_endpoint().port();
}

bool HttpServer::run() {
    d->running.store(true);
    d->accept();
    std::vector<std::thread> threads;
    for (size_t i = 1; i < d->loops.size(); ++i)
        threads.emplace_back([loop = d->loops[i].get()] { loop->ioc.run(); });
    d->loops.front()->ioc.run();
    for (std::thread &t : threads)
        t.join();
    return true;
}

void HttpServer::stop() {
    d->running.store(false);
    for (const auto &loop : d->loops)
        loop->ioc.stop();
}
