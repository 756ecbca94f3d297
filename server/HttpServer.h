#pragma once

#include "ServerConfig.h"

#include <QString>

#include <memory>

// The HTTP face of the server: the signed "/api/" messages (answered with
// HTTP 200 and a JSON "Status"; an unknown path keeps its HTTP 404 and an
// overload its HTTP 503, both with the JSON body too), the images and the
// web pages.
//
// Event-driven: a few I/O threads, each running an event loop of its own with
// the connections handed to it, serve every connection, so idle keep-alive
// connections and slow senders cost a socket and a buffer, never a thread.
// Headers and bodies must arrive within their time-outs, a connection serves a
// limited number of requests, and connections past the cap (over all, or from
// one client address) get a 503 at once.
// Sign-ins and registrations (password hashes, database writes) run on a small
// pool of their own; a delayed sign-in waits on a timer.
class HttpServer {
public:
    explicit HttpServer(const ServerConfig &config);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // What the sign-in queue was sized from, for the start-up log.
    QString accountQueueSummary() const;

    // Binds the listen address; returns the bound port, or -1 with `error` set.
    int bind(QString *error);
    // Serves until stop() is called (from any thread).
    bool run();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
