#pragma once

#include "AccountService.h"
#include "ApiSignature.h"
#include "MetroCatalogue.h"
#include "ServerConfig.h"

#include <QJsonObject>

#include <httplib.h>

class RequestParams;

// The HTTP face of the server: the signed "/api/" messages (answered with
// HTTP 200 and a JSON "Status"), the images and the web pages.
class HttpServer {
public:
    explicit HttpServer(const ServerConfig &config);

    // Binds the listen address; returns the bound port, or -1 with `error` set.
    int bind(QString *error);
    // Serves until stop() is called (from any thread).
    bool run();
    void stop();
    bool isRunning() const { return m_server.is_running(); }

private:
    // A handler's answer: a JSON object, or a body prepared beforehand.
    struct Answer {
        Answer(const QJsonObject &object) : object(object) {}
        Answer(const QByteArray &prepared, int status) : prepared(prepared), status(status) {}
        QJsonObject object;
        QByteArray prepared;
        int status = 0;
    };
    using Handler = Answer (HttpServer::*)(const RequestParams &, const httplib::Request &);

    void addApi(const char *path, Handler handler);
    void serveApi(const httplib::Request &req, httplib::Response &res, Handler handler);

    Answer cityList(const RequestParams &params, const httplib::Request &req);
    Answer cityData(const RequestParams &params, const httplib::Request &req);
    Answer lineUpdate(const RequestParams &params, const httplib::Request &req);
    Answer versionCheck(const RequestParams &params, const httplib::Request &req);
    Answer login(const RequestParams &params, const httplib::Request &req);
    Answer registration(const RequestParams &params, const httplib::Request &req);
    Answer positionCorrection(const RequestParams &params, const httplib::Request &req);

    const ServerConfig m_config;
    httplib::Server m_server;
    ApiSignature m_signature;
    MetroCatalogue m_catalogue;
    AccountService m_accounts;
};
