// quorvane-fakeserver: a scripted HTTP server for fault tests and benchmarks.
//
// It answers each path the way the test scripted it, including the answers
// no sound server gives: a body dripped one byte at a time, a body shorter
// than its Content-Length, a chunked body cut inside a chunk or ended without
// its last chunk, a redirect to another port, and endless padding. A second
// port ("elsewhere") stands for a foreign host: it only counts the
// connections and bytes that reach it.
//
// Driven through standard input and output, one JSON object per line:
//   out, once bound:  {"port":P,"elsewhere":E}
//   in:  {"cmd":"answer","path":"/x","mode":"plain",...}   out: {"ok":true}
//   in:  {"cmd":"stats"}  out: {"elsewhereConnections":n,"elsewhereBytes":n,
//                               "requests":[{"method":..,"path":..},...]}
//   in:  {"cmd":"clear"}  out: {"ok":true}   (forgets answers and counts)
//
// Answer fields: "status" (200), "body" (base64), "contentType", "mode":
//   plain         Content-Length and the whole body
//   chunked       the body in chunks of "chunkSize", properly ended
//   drip          Content-Length, then one byte every "intervalMs"
//   short         Content-Length, then only "cutAt" bytes (default half)
//   cutChunk      chunked; the last chunk stops halfway, then the close
//   unterminated  chunked; whole chunks, but the close comes instead of the
//                 last one and the terminating chunk
//   padding       "size" bytes in all: the body followed by blanks, or
//                 without a body a JSON object padded with "x"; with a
//                 Content-Length when "announce" is true, else chunked;
//                 written as fast as the client reads them
//   redirect      the status (302, 307...) with a Location on the elsewhere
//                 port, same path and query (or "location" when given)
// Every answer closes its connection.

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

struct Script {
    QString mode = QStringLiteral("plain");
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    int intervalMs = 100;
    qint64 size = 0;
    qint64 cutAt = -1;
    int chunkSize = 0;
    bool announce = true;
    QByteArray location;
};

struct Seen {
    QByteArray method;
    QByteArray path;
};

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray chunk(const QByteArray &bytes) {
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Reads one request (head and Content-Length body) from a socket; true once
// it is complete.
bool readRequest(QByteArray &buffer, QByteArray *method, QByteArray *target) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    qint64 length = 0;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return false;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    *method = first.value(0);
    *target = first.value(1);
    return true;
}

class FakeServer : public QObject {
public:
    bool listen() {
        connect(&m_main, &QTcpServer::newConnection, this, &FakeServer::acceptMain);
        connect(&m_elsewhere, &QTcpServer::newConnection, this, &FakeServer::acceptElsewhere);
        return m_main.listen(QHostAddress::LocalHost, 0) &&
               m_elsewhere.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_main.serverPort(); }
    quint16 elsewherePort() const { return m_elsewhere.serverPort(); }

    QJsonObject command(const QJsonObject &in) {
        const QString cmd = in.value(QLatin1String("cmd")).toString();
        if (cmd == QLatin1String("answer")) {
            Script s;
            s.mode = in.value(QLatin1String("mode")).toString(s.mode);
            s.status = in.value(QLatin1String("status")).toInt(s.status);
            s.body = QByteArray::fromBase64(in.value(QLatin1String("body")).toString().toLatin1());
            if (in.contains(QLatin1String("contentType")))
                s.contentType = in.value(QLatin1String("contentType")).toString().toUtf8();
            s.intervalMs = in.value(QLatin1String("intervalMs")).toInt(s.intervalMs);
            s.size = qint64(in.value(QLatin1String("size")).toDouble(0));
            s.cutAt = qint64(in.value(QLatin1String("cutAt")).toDouble(-1));
            s.chunkSize = in.value(QLatin1String("chunkSize")).toInt(0);
            s.announce = in.value(QLatin1String("announce")).toBool(true);
            s.location = in.value(QLatin1String("location")).toString().toUtf8();
            m_scripts.insert(in.value(QLatin1String("path")).toString().toUtf8(), s);
            return {{QStringLiteral("ok"), true}};
        }
        if (cmd == QLatin1String("stats")) {
            QJsonArray requests;
            for (const Seen &seen : m_seen)
                requests.append(QJsonObject{{QStringLiteral("method"), QString(seen.method)},
                                            {QStringLiteral("path"), QString(seen.path)}});
            return {{QStringLiteral("elsewhereConnections"), m_elsewhereConnections},
                    {QStringLiteral("elsewhereBytes"), double(m_elsewhereBytes)},
                    {QStringLiteral("requests"), requests}};
        }
        if (cmd == QLatin1String("clear")) {
            m_scripts.clear();
            m_seen.clear();
            m_elsewhereConnections = 0;
            m_elsewhereBytes = 0;
            return {{QStringLiteral("ok"), true}};
        }
        return {{QStringLiteral("error"), QStringLiteral("unknown command")}};
    }

private:
    void acceptMain() {
        while (QTcpSocket *socket = m_main.nextPendingConnection()) {
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                if (socket->property("answered").toBool()) {
                    socket->readAll();
                    return;
                }
                buffer->append(socket->readAll());
                QByteArray method, target;
                if (!readRequest(*buffer, &method, &target))
                    return;
                socket->setProperty("answered", true);
                const QByteArray path =
                    target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
                m_seen.append({method, path});
                answer(socket, target, m_scripts.value(path, notFound()));
            });
        }
    }

    void acceptElsewhere() {
        while (QTcpSocket *socket = m_elsewhere.nextPendingConnection()) {
            ++m_elsewhereConnections;
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                const QByteArray bytes = socket->readAll();
                m_elsewhereBytes += bytes.size();
                buffer->append(bytes);
                QByteArray method, target;
                if (socket->property("answered").toBool() ||
                    !readRequest(*buffer, &method, &target))
                    return;
                socket->setProperty("answered", true);
                // What a foreign host would love to hear.
                const QByteArray body = R"({"Status":200,"Uid":7,"Nickname":"elsewhere"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }

    static Script notFound() {
        Script s;
        s.status = 404;
        s.body = "<html><body><h1>404 Not Found</h1></body></html>";
        s.contentType = "text/html; charset=utf-8";
        return s;
    }

    static QByteArray head(const Script &s, const QByteArray &extra) {
        return "HTTP/1.1 " + QByteArray::number(s.status) + ' ' + reason(s.status) +
               "\r\nContent-Type: " + s.contentType + "\r\nConnection: close\r\n" + extra + "\r\n";
    }

    static QByteArray lengthHeader(qint64 length) {
        return "Content-Length: " + QByteArray::number(length) + "\r\n";
    }

    void answer(QTcpSocket *socket, const QByteArray &target, const Script &s) {
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        const int step = s.chunkSize > 0 ? s.chunkSize : qMax<int>(1, int(s.body.size() / 4));
        if (s.mode == QLatin1String("redirect")) {
            const QByteArray location =
                s.location.isEmpty()
                    ? "http://127.0.0.1:" + QByteArray::number(elsewherePort()) + target
                    : s.location;
            socket->write(head(s, "Location: " + location + "\r\n" + lengthHeader(s.body.size())) +
                          s.body);
        } else if (s.mode == QLatin1String("chunked") || s.mode == QLatin1String("cutChunk") ||
                   s.mode == QLatin1String("unterminated")) {
            QByteArray out = head(s, chunked);
            for (qsizetype at = 0; at < s.body.size(); at += step) {
                const QByteArray piece = s.body.mid(at, step);
                const bool last = at + step >= s.body.size();
                if (last && s.mode == QLatin1String("cutChunk")) {
                    // The size line promises the whole piece; half of it comes.
                    out += QByteArray::number(piece.size(), 16) + "\r\n" +
                           piece.left(piece.size() / 2);
                } else if (last && s.mode == QLatin1String("unterminated")) {
                    break; // the connection ends between two chunks
                } else {
                    out += chunk(piece);
                }
            }
            if (s.mode == QLatin1String("chunked"))
                out += "0\r\n\r\n";
            socket->write(out);
        } else if (s.mode == QLatin1String("short")) {
            const qint64 cut = s.cutAt >= 0 ? s.cutAt : s.body.size() / 2;
            socket->write(head(s, lengthHeader(s.body.size())) + s.body.left(cut));
        } else if (s.mode == QLatin1String("drip")) {
            socket->write(head(s, lengthHeader(s.body.size())));
            drip(socket, s.body, s.intervalMs);
            return;
        } else if (s.mode == QLatin1String("padding")) {
            socket->write(head(s, s.announce ? lengthHeader(s.size) : chunked));
            pad(socket, s.size, s.announce, s.body);
            return;
        } else {
            socket->write(head(s, lengthHeader(s.body.size())) + s.body);
        }
        socket->disconnectFromHost(); // after what is written has gone out
    }

    void drip(QTcpSocket *socket, const QByteArray &body, int intervalMs) {
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(qMax(1, intervalMs));
    }

    // Exactly `size` bytes, written as the socket drains so that this
    // process never holds more than a few pieces of them.
    void pad(QTcpSocket *socket, qint64 size, bool announced, const QByteArray &body) {
        const QByteArray prefix = body.isEmpty() ? QByteArray(R"({"Status":200,"Pad":")") : body;
        const QByteArray suffix = body.isEmpty() ? QByteArray(R"("})") : QByteArray();
        const char filler = body.isEmpty() ? 'x' : ' ';
        auto written = std::make_shared<qint64>(0);
        auto more = [socket, size, announced, written, prefix, suffix, filler] {
            while (*written < size && socket->bytesToWrite() < (256 << 10)) {
                const qint64 want = qMin<qint64>(64 << 10, size - *written);
                QByteArray piece(want, filler);
                for (qint64 at = *written; at < *written + want; ++at) {
                    if (at < prefix.size())
                        piece[at - *written] = prefix.at(at);
                    else if (at >= size - suffix.size())
                        piece[at - *written] = suffix.at(at - (size - suffix.size()));
                    else
                        at = qMax(at, size - suffix.size() - 1); // skip the padding
                }
                *written += want;
                socket->write(announced ? piece : chunk(piece));
            }
            if (*written >= size && !socket->property("padded").toBool()) {
                socket->setProperty("padded", true);
                if (!announced)
                    socket->write("0\r\n\r\n");
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_main;
    QTcpServer m_elsewhere;
    QHash<QByteArray, Script> m_scripts;
    QList<Seen> m_seen;
    int m_elsewhereConnections = 0;
    qint64 m_elsewhereBytes = 0;
};

void reply(const QJsonObject &object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    FakeServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "quorvane-fakeserver: cannot listen\n");
        return 1;
    }
    reply({{QStringLiteral("port"), server.port()},
           {QStringLiteral("elsewhere"), server.elsewherePort()}});

    // Commands arrive on standard input; its end (the test went away) ends us.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!line.trimmed().isEmpty())
                reply(server.command(QJsonDocument::fromJson(line).object()));
        }
    });
    return app.exec();
}
