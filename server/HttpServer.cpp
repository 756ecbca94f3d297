#include "HttpServer.h"

#include "Geodesy.h"
#include "RequestParams.h"

#include "Classes/Common/ServerApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// "application/json" alone would be gzip-compressed for clients that accept it,
// and a compressed answer loses the Content-Length the app's progress needs;
// the library compresses only the exact bare type, so the charset keeps it plain.
const char *const kJsonType = "application/json; charset=utf-8";

// Per-request bookkeeping for the log line; the library runs a request's
// handlers and its logger on one pool thread.
thread_local std::chrono::steady_clock::time_point t_start;
thread_local bool t_started = false;
thread_local int t_apiStatus = 0;

QJsonObject status(int code) {
    return QJsonObject{{QStringLiteral("Status"), code}};
}

QJsonObject statusMessage(int code, const QString &message) {
    return QJsonObject{{QStringLiteral("Status"), code}, {QStringLiteral("Message"), message}};
}

void sendJson(httplib::Response &res, const QByteArray &body, int apiStatus) {
    res.status = 200;
    res.set_content(body.constData(), size_t(body.size()), kJsonType);
    t_apiStatus = apiStatus;
}

void sendJson(httplib::Response &res, const QJsonObject &answer) {
    sendJson(res, QJsonDocument(answer).toJson(QJsonDocument::Compact),
             answer.value(QLatin1String("Status")).toInt());
}

bool isApiPath(const std::string &path) {
    return path.rfind(ServerApi::kApiPrefix, 0) == 0;
}

bool parseInt(const QString &text, int *out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return false;
    *out = value;
    return true;
}

// "id,version" as the app writes "civ" and "liv".
bool parsePair(const QString &text, int *id, int *version) {
    const int comma = text.indexOf(QLatin1Char(','));
    return comma > 0 && parseInt(text.left(comma), id) && parseInt(text.mid(comma + 1), version);
}

bool parseCoordinate(const QString &text, double limit, double *out) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return false;
    *out = value;
    return true;
}

QJsonObject badRequest(const QString &what) {
    return statusMessage(400, what);
}

} // namespace

HttpServer::HttpServer(const ServerConfig &config)
    : m_config(config), m_signature(config.applicationSecret),
      m_accounts(config.loginMaxFailures, config.loginWindowSeconds) {
    const int threads = config.threads;
    m_server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_server.set_payload_max_length(size_t(config.maxBodyBytes));
    // Small answers (a 304 is 14 bytes) go out at once instead of waiting on
    // the client's delayed acknowledgement.
    m_server.set_tcp_nodelay(true);
    m_server.set_keep_alive_max_count(100);
    m_server.set_keep_alive_timeout(5);
    m_server.set_read_timeout(10);
    m_server.set_write_timeout(10);

    addApi(ServerApi::kCityList, &HttpServer::cityList);
    addApi(ServerApi::kCityData, &HttpServer::cityData);
    addApi(ServerApi::kLineUpdate, &HttpServer::lineUpdate);
    addApi(ServerApi::kVersionCheck, &HttpServer::versionCheck);
    addApi(ServerApi::kLogin, &HttpServer::login);
    addApi(ServerApi::kRegister, &HttpServer::registration);
    addApi(ServerApi::kPositionCorrection, &HttpServer::positionCorrection);

    // Images under the paths the city records carry, and the web site's pages.
    // Images are looked up per request, so images the generator adds later
    // are served without a restart; names are checked before any file access.
    const QString images = QDir(config.dataDir).filePath(QStringLiteral("images"));
    m_server.Get(R"(/images/((?:[A-Za-z0-9_-]+/)*[A-Za-z0-9_-]+\.(png|jpg)))",
                 [images](const httplib::Request &req, httplib::Response &res) {
                     QFile file(
                         QDir(images).filePath(QString::fromStdString(req.matches[1].str())));
                     if (!file.open(QIODevice::ReadOnly)) {
                         res.status = 404;
                         return;
                     }
                     const QByteArray bytes = file.readAll();
                     res.status = 200;
                     res.set_content(bytes.constData(), size_t(bytes.size()),
                                     req.matches[2].str() == "png" ? "image/png" : "image/jpeg");
                 });
    const QString www = QDir(config.dataDir).filePath(QStringLiteral("www"));
    if (QFileInfo(www).isDir())
        m_server.set_mount_point("/", www.toStdString());
    m_server.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");

    m_server.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_start = std::chrono::steady_clock::now();
        t_started = true;
        t_apiStatus = 0;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Failures the library answers itself (unknown path, body too large,
    // unreadable request) still speak JSON on "/api/" paths; only an unknown
    // path keeps its HTTP 404.
    m_server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &req,
                                                                       httplib::Response &res) {
        if (!isApiPath(req.path)) {
            if (res.body.empty())
                res.set_content(res.status == 404 ? "Not Found\n" : "Bad Request\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        const int code = res.status;
        const QByteArray body = QJsonDocument(status(code)).toJson(QJsonDocument::Compact);
        res.set_content(body.constData(), size_t(body.size()), kJsonType);
        t_apiStatus = code;
        if (code != 404)
            res.status = 200;
        return httplib::Server::HandlerResponse::Handled;
    }));

    m_server.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
            if (isApiPath(req.path))
                sendJson(res, status(500));
            else
                res.status = 500;
        });

    // One line per request; never the query, the body or any header.
    m_server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
        line += ' ';
        line += QByteArray::fromStdString(req.method.empty() ? std::string("-") : req.method);
        line += ' ';
        line += QByteArray::fromStdString(req.path.empty() ? std::string("-") : req.path);
        line += ' ';
        line += QByteArray::number(res.status);
        if (t_apiStatus != 0)
            line += " Status=" + QByteArray::number(t_apiStatus);
        if (t_started) {
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - t_start)
                                  .count();
            line += ' ' + QByteArray::number(ms, 'f', 2) + "ms";
        }
        line += '\n';
        fwrite(line.constData(), 1, size_t(line.size()), stderr);
        t_started = false;
        t_apiStatus = 0;
    });
}

int HttpServer::bind(QString *error) {
    const std::string host = m_config.listenAddress.toStdString();
    const int port = m_config.port == 0
                         ? m_server.bind_to_any_port(host)
                         : (m_server.bind_to_port(host, m_config.port) ? m_config.port : -1);
    if (port < 0)
        *error =
            QStringLiteral("cannot listen on %1:%2").arg(m_config.listenAddress).arg(m_config.port);
    return port;
}

bool HttpServer::run() {
    return m_server.listen_after_bind();
}

void HttpServer::stop() {
    m_server.stop();
}

void HttpServer::addApi(const char *path, Handler handler) {
    auto serve = [this, handler](const httplib::Request &req, httplib::Response &res) {
        serveApi(req, res, handler);
    };
    // The app's transport sends some messages as GET and others as POST; the
    // parameters are read from the query or the form body alike.
    m_server.Get(path, serve);
    m_server.Post(path, serve);
}

void HttpServer::serveApi(const httplib::Request &req, httplib::Response &res, Handler handler) {
    const size_t mark = req.target.find('?');
    const std::string query =
        mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
    const std::string contentType = req.get_header_value("Content-Type");
    const bool formBody =
        contentType.empty() || contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
    RequestParams params;
    if (params.parse(query, formBody ? req.body : std::string(), m_config.maxParameters) !=
        RequestParams::Result::Ok) {
        sendJson(res, badRequest(QStringLiteral("too many parameters")));
        return;
    }
    if (!m_signature.verify(params)) {
        sendJson(res, status(405));
        return;
    }
    const Answer answer = (this->*handler)(params, req);
    if (!answer.prepared.isEmpty())
        sendJson(res, answer.prepared, answer.status);
    else
        sendJson(res, answer.object);
}

// ---- metro ------------------------------------------------------------------

HttpServer::Answer HttpServer::cityList(const RequestParams &params, const httplib::Request &) {
    QSet<int> held;
    for (const QString &text : params.values(QStringLiteral("cityId"))) {
        int id = 0;
        if (!parseInt(text, &id))
            return badRequest(QStringLiteral("bad cityId"));
        held.insert(id);
    }
    QString error;
    const auto snapshot = m_catalogue.current(&error);
    if (!snapshot)
        return status(500);
    QJsonArray cities;
    for (const MetroCatalogue::City &city : snapshot->cities)
        if (!held.contains(city.cityId))
            cities.append(city.keys);
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("MetroCityList"), cities);
    return answer;
}

HttpServer::Answer HttpServer::cityData(const RequestParams &params, const httplib::Request &) {
    int id = 0;
    if (!parseInt(params.value(QStringLiteral("cityId")), &id))
        return badRequest(QStringLiteral("bad cityId"));
    QString error;
    const auto snapshot = m_catalogue.current(&error);
    if (!snapshot)
        return status(500);
    const MetroCatalogue::City *city = snapshot->city(id);
    if (!city)
        return statusMessage(404, QStringLiteral("unknown city"));
    return Answer(city->cityDataAnswer, 200);
}

HttpServer::Answer HttpServer::lineUpdate(const RequestParams &params, const httplib::Request &) {
    int cityId = 0, cityVersion = 0;
    if (!parsePair(params.value(QStringLiteral("civ")), &cityId, &cityVersion))
        return badRequest(QStringLiteral("bad civ"));
    // No "liv" at all is a client that holds the city without lines.
    QHash<int, int> held;
    QList<int> heldOrder;
    for (const QString &text : params.values(QStringLiteral("liv"))) {
        int lineId = 0, version = 0;
        if (!parsePair(text, &lineId, &version))
            return badRequest(QStringLiteral("bad liv"));
        if (!held.contains(lineId))
            heldOrder.append(lineId);
        held.insert(lineId, version);
    }
    QString error;
    const auto snapshot = m_catalogue.current(&error);
    if (!snapshot)
        return status(500);
    const MetroCatalogue::City *city = snapshot->city(cityId);
    if (!city)
        return statusMessage(404, QStringLiteral("unknown city"));

    QJsonArray added, changed, removed;
    for (const MetroCatalogue::Line &line : city->lines) {
        const auto it = held.constFind(line.lineId);
        if (it == held.constEnd())
            added.append(line.object);
        else if (*it != line.version)
            changed.append(line.object);
    }
    for (int lineId : heldOrder)
        if (!city->lineIndex.contains(lineId))
            removed.append(lineId);
    if (cityVersion == city->version && added.isEmpty() && changed.isEmpty() && removed.isEmpty())
        return status(304);

    QJsonObject answer = city->keys;
    answer.insert(QStringLiteral("Status"), 200);
    answer.insert(QStringLiteral("MetrolNewLineList"), added);
    answer.insert(QStringLiteral("MetrolUpdateLineList"), changed);
    answer.insert(QStringLiteral("MetrolDeleteLineIdList"), removed);
    return answer;
}

// ---- version check, accounts, position ----------------------------------------

HttpServer::Answer HttpServer::versionCheck(const RequestParams &, const httplib::Request &) {
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("UpdateStatus"), m_config.updateStatus);
    answer.insert(QStringLiteral("LatestVersion"), m_config.latestVersion);
    answer.insert(QStringLiteral("AppUrl"), m_config.appUrl);
    return answer;
}

namespace {

QJsonObject accountAnswer(const AccountService::Result &result) {
    QJsonObject answer = status(result.status);
    if (result.status == 200) {
        answer.insert(QStringLiteral("Uid"), result.uid);
        answer.insert(QStringLiteral("Nickname"), result.nickname);
    } else if (!result.message.isEmpty()) {
        answer.insert(QStringLiteral("Message"), result.message);
    }
    return answer;
}

} // namespace

HttpServer::Answer HttpServer::login(const RequestParams &params, const httplib::Request &req) {
    return accountAnswer(m_accounts.login(params.value(QStringLiteral("email")),
                                          params.value(QStringLiteral("password")),
                                          QString::fromStdString(req.remote_addr)));
}

HttpServer::Answer HttpServer::registration(const RequestParams &params, const httplib::Request &) {
    return accountAnswer(m_accounts.registerAccount(params.value(QStringLiteral("nickname")),
                                                    params.value(QStringLiteral("password")),
                                                    params.value(QStringLiteral("email"))));
}

HttpServer::Answer HttpServer::positionCorrection(const RequestParams &params,
                                                  const httplib::Request &) {
    double lat = 0, lng = 0;
    if (!parseCoordinate(params.value(QStringLiteral("lat")), 90, &lat) ||
        !parseCoordinate(params.value(QStringLiteral("lng")), 180, &lng))
        return badRequest(QStringLiteral("bad position"));
    if (m_config.datum == ServerConfig::Datum::Gcj02)
        Geodesy::wgs84ToGcj02(lat, lng, &lat, &lng);
    QJsonObject answer = status(200);
    answer.insert(QStringLiteral("Lat"), lat);
    answer.insert(QStringLiteral("Lng"), lng);
    return answer;
}
