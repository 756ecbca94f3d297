// What every message shares: the signature, how parameters are read, the form
// of the answers and of the failures; plus the version check, the position
// correction, images and pages.

#include "ServerClient.h"

#include <QHostAddress>
#include <QImage>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A raw HTTP/1.1 exchange, to see the headers exactly as sent.
QByteArray rawExchange(quint16 port, const QByteArray &request) {
    // Sends the bytes unchanged and collects the reply until the server closes the connection or
    // stays silent for five seconds. A request that leaves the connection open therefore costs
    // that wait, which is why many callers send "Connection: close". An empty result means no
    // connection or no answer.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

// Finds a header whatever the case of its name and returns the first match, trimmed. A missing
// header and an empty one both give an empty result.
QByteArray header(const QByteArray &reply, const QByteArray &name) {
    const QByteArray head = reply.left(reply.indexOf("\r\n\r\n"));
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() takes off below.
    for (const QByteArray &line : head.split('\n')) {
        // The first colon divides name from value, so a value with colons of its own, such as a
        // date, stays whole. The status line has no colon and is passed over.
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Works on its own copy and does not sign again, so the old apikey stays beside the new value. A
// key that is not present is not added.
Params withValue(Params params, const QString &key, const QString &value) {
    for (auto &pair : params)
        if (pair.first == key)
            pair.second = value;
    return params;
}

// Removes every pair with that key and keeps the order of the rest; like withValue it leaves the
// apikey as it was.
Params without(Params params, const QString &key) {
    params.removeIf([&key](const auto &pair) { return pair.first == key; });
    return params;
}

} // namespace

// The tests share one server, kept in m_server, so accounts and log lines left by one test are
// there for the next. Tests that need other settings start a server of their own.
class TestServerProtocol : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;

private slots:
    // Qt Test runs this once before the tests, and if the server does not start none of them is
    // run.
    void initTestCase() {
        m_server = std::make_unique<TestServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    // Checks the client's own signing helper against fixed digests, with no server involved. The
    // other tests sign with that helper, so an error it had in common with the server would not
    // show there.
    void signatureMatchesTheAgreedVectors() {
        const QString secret = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        QCOMPARE(signatureOf("1", "0", "20261215120000", "1.0", "39.904202", "116.407394", secret),
                 QString("A87904E84CA19AC3E67277B7E7BB90AD"));
        // The second vector adds minus signs and a user id of several digits.
        QCOMPARE(
            signatureOf("1", "123", "20261215120000", "1.0", "-33.868820", "151.209290", secret),
            QString("31DB5DA7BDC7B12A957730B6127D6E61"));
    }

    void signedRequestIsAnswered_data() {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lng");
        QTest::addColumn<QString>("userId");
        QTest::newRow("Beijing, no user") << "39.904202"
                                          << "116.407394"
                                          << "0";
        QTest::newRow("negative position, signed in") << "-33.868820"
                                                      << "151.209290"
                                                      << "123";
    }
    void signedRequestIsAnswered() {
        QFETCH(QString, lat);
        QFETCH(QString, lng);
        QFETCH(QString, userId);
        const HttpAnswer a =
            get(*m_server, "/api/appVersionManager.jsp", signedParams(lat, lng, userId));
        // Two results are told apart throughout: httpStatus is that of the HTTP line, status() the
        // one inside the JSON answer.
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), 200);
    }

    void tamperedRequestIsRefused_data() {
        QTest::addColumn<Params>("params");
        // Signed once; the rows then change or drop a value without signing again, so the key no
        // longer fits what is sent.
        const Params good = signedParams();
        QTest::newRow("appId changed") << withValue(good, "appId", "2");
        QTest::newRow("userId changed") << withValue(good, "userId", "7");
        QTest::newRow("timestamp changed") << withValue(good, "timestamp", "20261215120001");
        QTest::newRow("version changed") << withValue(good, "appVersion", "1.1");
        QTest::newRow("lat changed") << withValue(good, "lat", "39.904203");
        // The signature was made over "-116.4". Losing the sign gives a position that is valid in
        // itself, so the signature has to notice it.
        QTest::newRow("lng sign dropped")
            << withValue(signedParams("39.9", "-116.4"), "lng", "116.4");
        // last() is taken to be the apikey, so signedParams() must keep putting it at the end.
        QTest::newRow("apikey lower case")
            << withValue(good, "apikey", good.last().second.toLower());
        QTest::newRow("apikey truncated") << withValue(good, "apikey", good.last().second.left(31));
        QTest::newRow("apikey missing") << without(good, "apikey");
        QTest::newRow("lng missing") << without(good, "lng");
        QTest::newRow("signed with another secret")
            << withValue(good, "apikey",
                         signatureOf("1", "0", "20261215120000", "1.0", "39.904202", "116.407394",
                                     "0123456789ABCDEF0123456789ABCDEF"));
        // No parameters of the signature at all: refused like a wrong key, with the same answer.
        QTest::newRow("nothing") << Params{};
    }
    // First tries to register with the bad signature, then logs in with the same credentials and a
    // good one. The second step would succeed if the refused request had left an account behind.
    void tamperedRequestIsRefused() {
        QFETCH(Params, params);
        // A refused registration must not create the account.
        Params p = params;
        p += {{"nickname", "mallory"}, {"password", "secret-1"}, {"email", "mallory@example.cn"}};
        const HttpAnswer a = post(*m_server, "/api/register.jsp", p);
        QCOMPARE(a.httpStatus, 200);
        // Comparing the whole object also proves that the refusal carries no further field.
        QCOMPARE(a.json, QJsonObject({{"Status", 405}}));
        Params login = signedParams();
        login += {{"email", "mallory@example.cn"}, {"password", "secret-1"}};
        // This request is signed properly, so the 405 now stands for an account that does not
        // exist.
        QCOMPARE(post(*m_server, "/api/login.jsp", login).status(), 405);
    }

    // Correctly signed requests whose values are not what the app sends: each
    // refused with its answer, and the forms every rider's phone does send
    // (any time zone, either hemisphere) still answered.
    void signedValuesAreCheckedStrictly_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Params>("params");
        QTest::addColumn<int>("status");
        const QString version = QStringLiteral("/api/appVersionManager.jsp");
        const QString cityData = QStringLiteral("/api/metro/metroCityAdd.jsp");
        const QString update = QStringLiteral("/api/metro/metroUpdate.jsp");
        // The position used where a row is about some other value, so that just one thing is wrong
        // at a time.
        const QString ll[] = {QStringLiteral("39.904202"), QStringLiteral("116.407394")};
        // Signs the usual position with the given time stamp, so the signature is right and the
        // stamp alone decides.
        auto at = [&](const QString &timestamp) {
            return signedParams(ll[0], ll[1], "0", timestamp);
        };
        const int hour = 3600;
        QTest::newRow("now") << version << at(timestampNow()) << 200;
        // The app's stamp carries no zone, so a phone's local time looks up to 14 hours ahead or
        // 12 behind. These rows must pass and the 16-hour ones below must fail, which leaves the
        // tests an hour or more of margin.
        QTest::newRow("a phone at UTC+14") << version << at(timestampNow(14 * hour)) << 200;
        QTest::newRow("a phone at UTC-12") << version << at(timestampNow(-12 * hour)) << 200;
        // 2147483647 is the largest id that fits a signed 32-bit integer; the row "user id past 32
        // bits" sends the next number.
        QTest::newRow("southern, western, signed in")
            << version << signedParams("-33.868820", "-70.648270", "2147483647") << 200;
        // Zero for both is an ordinary position to the server, not a missing one.
        QTest::newRow("position never fixed")
            << version << signedParams("0.000000", "0.000000") << 200;
        // The ends of both ranges belong to them.
        QTest::newRow("poles and date line")
            << version << signedParams("-90.000000", "180.000000") << 200;
        // A well-formed stamp outside the window gets 405, the answer of a wrong signature, while
        // one that is no date and time gets 400.
        QTest::newRow("time stamp from 2000") << version << at("20000101120000") << 405;
        QTest::newRow("time stamp 16 h ahead") << version << at(timestampNow(16 * hour)) << 405;
        QTest::newRow("time stamp 16 h behind") << version << at(timestampNow(-16 * hour)) << 405;
        QTest::newRow("time stamp month 13") << version << at("20261301120000") << 400;
        // The day is in the range 1 to 31, so it takes a calendar check and not just a range check
        // to refuse it.
        QTest::newRow("time stamp 30 February") << version << at("20260230120000") << 400;
        QTest::newRow("time stamp 13 digits") << version << at(timestampNow().left(13)) << 400;
        QTest::newRow("time stamp with a zone") << version << at(timestampNow() + "Z") << 400;
        // The null string leaves the time stamp at its default, the current time. The signature is
        // correct for app id 2, so it is the id itself that is refused.
        QTest::newRow("another app id")
            << version << signedParams(ll[0], ll[1], "0", QString(), "2") << 405;
        QTest::newRow("user id negative") << version << signedParams(ll[0], ll[1], "-1") << 400;
        // The NUL is joined on as a QChar because a C string would end there. A reader that stops
        // at a NUL would take this for user 3.
        QTest::newRow("user id with NUL")
            << version << signedParams(ll[0], ll[1], QStringLiteral("3") + QChar(0)) << 400;
        QTest::newRow("user id past 32 bits")
            << version << signedParams(ll[0], ll[1], "2147483648") << 400;
        // An empty version is signed correctly but has fewer characters than the one that is
        // required.
        QTest::newRow("version empty")
            << version << signedParams(ll[0], ll[1], "0", QString(), "1", "") << 400;
        // Three digits before the point fit the form of a coordinate, so this row depends on the
        // range check.
        QTest::newRow("latitude 999") << version << signedParams("999.000000", ll[1]) << 400;
        QTest::newRow("longitude 180.5") << version << signedParams(ll[0], "180.500000") << 400;
        // 4e1 is 40, a possible latitude, so it is refused for how it is written and not for its
        // value.
        QTest::newRow("latitude exponent") << version << signedParams("4e1", ll[1]) << 400;
        QTest::newRow("latitude not a number") << version << signedParams("nan", ll[1]) << 400;
        // The city id is not among the signed values, so it can be appended after signing and the
        // apikey still holds.
        auto withCity = [](const QString &id) {
            return signedParams() + Params{{QStringLiteral("cityId"), id}};
        };
        // Shows that the path answers 200 for a plain id, so the 400s below come from the form of
        // the id.
        QTest::newRow("city id 1") << cityData << withCity("1") << 200;
        QTest::newRow("city id with NUL")
            << cityData << withCity(QStringLiteral("1") + QChar(0)) << 400;
        // Common number parsers accept a leading plus or blank, and some read hex; the ids here
        // are digits and nothing else.
        QTest::newRow("city id with a plus") << cityData << withCity("+1") << 400;
        QTest::newRow("city id with a blank") << cityData << withCity(" 1") << 400;
        QTest::newRow("city id negative") << cityData << withCity("-1") << 400;
        QTest::newRow("city id in hex") << cityData << withCity("0x1") << 400;
        // A pair of ids with a NUL after it: both numbers are fine, so the rest of the string must
        // be looked at too.
        QTest::newRow("civ with NUL")
            << update << signedParams() + Params{{"civ", QStringLiteral("1,1") + QChar(0)}} << 400;
        // The civ value is well formed, which leaves the minus in liv as the reason for the
        // refusal.
        QTest::newRow("liv with a sign")
            << update << signedParams() + Params{{"civ", "1,1"}, {"liv", "101,-1"}} << 400;
    }
    void signedValuesAreCheckedStrictly() {
        QFETCH(QString, path);
        QFETCH(Params, params);
        QFETCH(int, status);
        const HttpAnswer a = post(*m_server, path, params);
        // The refusals too travel as HTTP 200; the verdict is in the JSON.
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
    }

    // Form decoding as the app's requests need it: escapes in either case, in
    // keys as in values, '+' for a space and %2B for a plus, a cut-off escape
    // kept as it stands. The signature covers the decoded values, so a value
    // decoded wrongly is refused as unsigned (405); one decoded right but not
    // a version is refused as such (400).
    void formBodyIsDecodedAsSigned_data() {
        // signedVersion goes into the signature as text, sentVersion into the body byte for byte,
        // so a row can set one against the other.
        QTest::addColumn<QString>("signedVersion");
        QTest::addColumn<QByteArray>("sentVersion");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << "1.0" << QByteArray("1.0") << 200;
        // %31 is "1" and %2e, in lower-case hex, is the point, so the server must arrive at "1.0".
        QTest::newRow("escapes in either case") << "1.0" << QByteArray("%31%2e0") << 200;
        // Decoded to "1 0" the signature fits, and the blank then fails the version's form, giving
        // 400. Left as a plus, the value would not match the signature and the answer would be
        // 405.
        QTest::newRow("plus is a space") << "1 0" << QByteArray("1+0") << 400;
        QTest::newRow("escaped plus") << "1+0" << QByteArray("1%2B0") << 400;
        // The escape is cut short by the '&' that follows. Kept as "1.0%2" it matches what was
        // signed, and the '%' is then refused in a version.
        QTest::newRow("cut-off escape") << "1.0%2" << QByteArray("1.0%2") << 400;
        // %2F decodes to a slash, so "1/0" is neither what was signed nor a version. The 405 shows
        // that the signature is judged first.
        QTest::newRow("another value than signed") << "1.0" << QByteArray("1%2F0") << 405;
    }
    void formBodyIsDecodedAsSigned() {
        QFETCH(QString, signedVersion);
        QFETCH(QByteArray, sentVersion);
        QFETCH(int, status);
        const Params params =
            signedParams("39.904202", "116.407394", "0", QString(), "1", signedVersion);
        QByteArray body;
        // The body is put together by hand, since the usual encoding would replace the very
        // escapes under test.
        for (const auto &[key, value] : params) {
            if (!body.isEmpty())
                body += '&';
            // %61 is "a" and %49 is "I", so each row also needs the key decoded to appId before
            // the signature can be checked.
            body += key == "appId" ? QByteArray("%61pp%49d") : key.toLatin1();
            body += '=';
            body += key == "appVersion" ? sentVersion : QUrl::toPercentEncoding(value);
        }
        const HttpAnswer a =
            httpRequest(m_server->baseUrl() + "/api/appVersionManager.jsp", "POST", body);
        QCOMPARE(a.status(), status);
    }

    // Requests the server cannot take: each answered in JSON on "/api/", and
    // the server goes on.
    void malformedRequestsGetJsonStatus_data() {
        // httpStatus is what the status line must say, status what the JSON must say.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("status");
        const QByteArray longQuery(6000, 'a');
        // The path stands at the front of the overlong target, so the server can still tell that a
        // JSON answer is due.
        QTest::newRow("target too long")
            << "GET /api/appVersionManager.jsp?x=" + longQuery + " HTTP/1.1\r\nHost: h\r\n\r\n"
            << 200 << 414;
        QTest::newRow("head too large")
            << "GET /api/appVersionManager.jsp HTTP/1.1\r\nHost: h\r\nX-Pad: " +
                   QByteArray(9000, 'p') + "\r\n\r\n"
            << 200 << 431;
        // "Connection: close" ends the exchange as soon as the answer is sent; otherwise
        // rawExchange would wait out its five seconds.
        QTest::newRow("method not allowed")
            << QByteArray("DELETE /api/login.jsp HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
            << 200 << 405;
        // The one row here where the HTTP status itself is an error: an unknown message is 404 in
        // both places.
        QTest::newRow("unknown message")
            << QByteArray("GET /api/nothing.jsp HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
            << 404 << 404;
        // The body really has the announced 100000 bytes, so the refusal is about its size and not
        // about missing data.
        QTest::newRow("body too large")
            << "POST /api/login.jsp HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n" +
                   QByteArray(100000, 'x')
            << 200 << 413;
        // The Host line lacks its colon, so the head cannot be read as HTTP.
        QTest::newRow("not HTTP") << QByteArray("GET /api/login.jsp HTTP/1.1\r\nHost h\r\n\r\n")
                                  << 200 << 400;
        // The line is cut off before its target: the server reads on to see it.
        QTest::newRow("method of 10 KB")
            << QByteArray(10 * 1024, 'G') + " /api/login.jsp HTTP/1.1\r\nHost: h\r\n\r\n"
            << 200 << 414;
        // The path comes after 300 KB of method, and the answer must still be JSON, as for any
        // other fault under "/api/".
        QTest::newRow("method of 300 KB")
            << QByteArray(300 * 1024, 'P') + " /api/metro/metroUpdate.jsp HTTP/1.1\r\n\r\n"
            << 200 << 414;
        // '{' is not allowed in an HTTP method, so this one is refused as malformed (400) and not
        // as too long (414).
        QTest::newRow("method of bad characters")
            << QByteArray(4000, '{') + " /api/login.jsp HTTP/1.1\r\nHost: h\r\n\r\n"
            << 200 << 400;
    }
    void malformedRequestsGetJsonStatus() {
        QFETCH(QByteArray, request);
        QFETCH(int, httpStatus);
        QFETCH(int, status);
        const QByteArray reply = rawExchange(m_server->port(), request);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + QByteArray::number(httpStatus)),
                 reply.left(200).constData());
        QVERIFY(header(reply, "Content-Type").startsWith("application/json"));
        // The body starts four bytes on, after the blank line that ends the head.
        const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
        QCOMPARE(QJsonDocument::fromJson(body).object().value("Status").toInt(), status);
        // A normal request on a new connection shows that the bad one did no harm to the server.
        QCOMPARE(get(*m_server, "/api/appVersionManager.jsp", signedParams()).status(), 200);
    }

    // Off "/api/" the same faults stay plain text for browsers.
    void malformedPageRequestsGetText_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("httpStatus");
        // The same faults as in the table above but on a page's path, so here the HTTP status
        // itself is 414.
        QTest::newRow("method of 10 KB")
            << QByteArray(10 * 1024, 'G') + " /index.html HTTP/1.1\r\nHost: h\r\n\r\n"
            << 414;
        QTest::newRow("target too long")
            << "GET /index.html?x=" + QByteArray(6000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n"
            << 414;
    }
    void malformedPageRequestsGetText() {
        QFETCH(QByteArray, request);
        QFETCH(int, httpStatus);
        const QByteArray reply = rawExchange(m_server->port(), request);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + QByteArray::number(httpStatus)),
                 reply.left(200).constData());
        QVERIFY(header(reply, "Content-Type").startsWith("text/plain"));
    }

    void idleAndHalfSentConnectionsDoNotStallRiders() {
        // What many phones on a poor network do: connections held open, and
        // heads that stop half-way. None of them holds a worker.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // Half of the 150 sockets stay silent and the other half, those with odd i, send a head
        // without its closing blank line. The vector keeps them open while the requests below are
        // made.
        for (int i = 0; i < 150; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
            QVERIFY(socket->waitForConnected(5000));
            if (i % 2)
                socket->write("POST /api/login.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            // No event loop runs here to write the buffered bytes, so they are pushed out
            // explicitly.
            socket->flush();
            sockets.push_back(std::move(socket));
        }
        for (int i = 0; i < 5; ++i)
            QCOMPARE(get(*m_server, "/api/appVersionManager.jsp", signedParams()).status(), 200);
    }

    // Fills a small server to its limit, checks the refusal of one connection more, then frees the
    // places and checks that service returns.
    void connectionsPastTheCapGet503() {
        TestServer::Options options;
        // The long keep-alive time stops the server from closing the held connections during the
        // test, which would free places too early.
        options.settings = QStringList{"max_connections=16", "keep_alive_timeout_seconds=600"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // Sixteen kept-alive connections, each answered once, fill the cap.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 16; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
            QVERIFY(socket->waitForConnected(5000));
            // HEAD gives an answer without a body, and HTTP/1.1 keeps the connection open unless
            // told otherwise.
            socket->write("HEAD / HTTP/1.1\r\nHost: h\r\n\r\n");
            // Waiting for the answer makes sure that the server has taken in this connection
            // before the next one is opened.
            QVERIFY(socket->waitForReadyRead(10000));
            held.push_back(std::move(socket));
        }
        // The seventeenth connection. It must get a complete answer, with Retry-After and a JSON
        // body, and not simply be dropped.
        const QByteArray reply = rawExchange(
            server.port(),
            "GET /api/appVersionManager.jsp HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        QVERIFY(reply.startsWith("HTTP/1.1 503"));
        QVERIFY(!header(reply, "Retry-After").isEmpty());
        QCOMPARE(QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4))
                     .object()
                     .value("Status")
                     .toInt(),
                 503);
        held.clear();
        // The server notices the closed sockets in its own time, so the request is repeated for up
        // to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            get(server, "/api/appVersionManager.jsp", signedParams()).status(), 200, 10000);
    }

    // One address holding a few hundred idle connections gets 503 past its
    // own cap and leaves the rest of the server to everyone else.
    void oneAddressCannotTakeEveryConnection() {
        TestServer::Options options;
        // The total of 250 is well above the 100 for one address, so the crowd meets its own cap
        // first and places remain for others. The long header timeout keeps the silent connections
        // from being ended during the test.
        options.settings = QStringList{"max_connections=250", "max_connections_per_address=100",
                                       "header_timeout_seconds=600"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 300; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
            QVERIFY(socket->waitForConnected(5000));
            crowd.push_back(std::move(socket));
        }
        // Those past the address's cap are answered at once, and only those.
        const auto answered = [&crowd] {
            int count = 0;
            for (const auto &socket : crowd)
                count += socket->bytesAvailable() > 0 ? 1 : 0;
            return count;
        };
        // 300 connections less the 100 allowed leaves 200 refusals. The macro runs the event loop
        // between tries, which is what lets the sockets receive their bytes.
        QTRY_COMPARE_WITH_TIMEOUT(answered(), 200, 10000);
        for (const auto &socket : crowd) {
            const QByteArray reply = socket->readAll();
            // Nothing received means that this is one of the connections being held, which the
            // server rightly leaves waiting.
            if (reply.isEmpty())
                continue;
            QVERIFY2(reply.startsWith("HTTP/1.1 503"), reply.constData());
            QCOMPARE(QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4))
                         .object()
                         .value("Status")
                         .toInt(),
                     503);
        }
        // Riders from elsewhere are served as before.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(get(server, "/api/appVersionManager.jsp", signedParams()).status(), 200);
        // The address gets its places back as its connections close.
        crowd.resize(50);
        // The crowd was just cut to 50, below the cap of 100, so the address may connect again.
        // Each try opens a new socket, because the server may need a moment to see the others
        // close.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QTcpSocket socket;
                socket.bind(QHostAddress(QStringLiteral("127.0.0.2")));
                socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
                socket.waitForConnected(5000);
                // The signed values go into the query, and closing after the answer ends the read
                // loop without a timeout.
                socket.write("GET /api/appVersionManager.jsp?" + encode(signedParams()) +
                             " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
                QByteArray reply;
                while (socket.waitForReadyRead(5000))
                    reply += socket.readAll();
                // Twelve characters cover "HTTP/1.1 200", which is all that is compared.
                return reply.left(12);
            }(),
            QByteArray("HTTP/1.1 200"), 10000);
    }

    // The signature arrives in the query and the ids in the body, so the server must gather
    // parameters from both. The key cityId comes twice, once with its value escaped, and both
    // values must count.
    void parametersComeFromQueryOrBody() {
        // Signed values in the query, the city ids in the body, percent-encoded.
        const QByteArray query = encode(signedParams());
        const HttpAnswer a =
            httpRequest(m_server->baseUrl() + "/api/metro/metroCityList.jsp?" + query, "POST",
                        "cityId=%31&cityId=2");
        QCOMPARE(a.status(), 200);
        // The cities named in the request, 1 and 2, must be left out of the list. An entry without
        // CityId reads as 0 and fails as well.
        for (const QJsonValue &v : a.json.value("MetroCityList").toArray())
            QVERIFY(v.toObject().value("CityId").toInt() > 2);
        // GET works for a POST message and the other way round.
        QCOMPARE(get(*m_server, "/api/metro/metroCityList.jsp", signedParams()).status(), 200);
        QCOMPARE(post(*m_server, "/api/appVersionManager.jsp", signedParams()).status(), 200);
    }

    void badRequestsGetJsonStatus_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        Params many = signedParams();
        // The signature stays right, as city ids are not part of it; the sheer number of pairs
        // brings the 400.
        for (int i = 0; i < 400; ++i)
            many.append({QStringLiteral("cityId"), QString::number(i)});
        QTest::newRow("too many parameters") << encode(many) << 400;
        Params big = signedParams();
        // One value of 200000 digits: few parameters, but too many bytes, hence 413 and not 400.
        big.append({QStringLiteral("cityId"), QString(200000, QLatin1Char('1'))});
        QTest::newRow("body over the limit") << encode(big) << 413;
        // Signed as it stands, so the word in place of a latitude is what gets refused.
        QTest::newRow("refused with a message") << encode(signedParams("north", "116.4")) << 400;
        // None of these bytes form a signed value, so the request counts as unsigned and not as
        // malformed.
        QTest::newRow("not a form") << QByteArray("\x01\x02\xff&&==&") << 405;
    }
    void badRequestsGetJsonStatus() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const HttpAnswer a =
            httpRequest(m_server->baseUrl() + "/api/metro/metroCityList.jsp", "POST", body);
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
        // A 400 must come with a message; the other refusals are not held to that.
        if (status == 400)
            QVERIFY(!a.json.value("Message").toString().isEmpty());
        // The server is still there.
        QCOMPARE(get(*m_server, "/api/appVersionManager.jsp", signedParams()).status(), 200);
    }

    // Under "/api/" the JSON repeats the 404, while for pages and images the HTTP status is the
    // one checked. A path that climbs out of its directory with ".." must be 404 as well.
    void unknownPathIs404() {
        const HttpAnswer api = get(*m_server, "/api/nothing.jsp", signedParams());
        QCOMPARE(api.httpStatus, 404);
        QCOMPARE(api.status(), 404);
        QCOMPARE(get(*m_server, "/iphone/none.html").httpStatus, 404);
        QCOMPARE(get(*m_server, "/images/../catalogue.json").httpStatus, 404);
        QCOMPARE(get(*m_server, "/images/metro/logo/999.png").httpStatus, 404);
    }

    // The parameters are encoded twice, once for the length and once for the body. Time stamp and
    // key have a fixed number of characters, so the length holds even if the clock moves on
    // between the two.
    void answersAreUncompressedWithLength() {
        // Even for a client that accepts every encoding, as Qt does.
        const QByteArray reply = rawExchange(
            m_server->port(),
            "POST /api/metro/metroCityAdd.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Accept-Encoding: gzip, deflate, br\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                QByteArray::number(encode(signedParams() + Params{{"cityId", "1"}}).size()) +
                "\r\n\r\n" + encode(signedParams() + Params{{"cityId", "1"}}));
        QVERIFY(reply.startsWith("HTTP/1.1 200"));
        QVERIFY(header(reply, "Content-Encoding").isEmpty());
        QVERIFY(header(reply, "Content-Type").startsWith("application/json"));
        const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
        // The announced length must be that of the bytes received, or a client would wait for more
        // or cut the answer short.
        QCOMPARE(header(reply, "Content-Length").toLongLong(), qint64(body.size()));
        // The size shows that this is a full city record, one that compression would have
        // shortened noticeably.
        QVERIFY(body.size() > 10000);
        QCOMPARE(QJsonDocument::fromJson(body).object().value("Status").toInt(), 200);
    }

    void versionCheckDefaults() {
        const HttpAnswer a = get(*m_server, "/api/appVersionManager.jsp", signedParams());
        QCOMPARE(a.status(), 200);
        // The default of -1 keeps a missing field from passing as 0.
        QCOMPARE(a.json.value("UpdateStatus").toInt(-1), 0);
        QCOMPARE(a.json.value("LatestVersion").toString(), QString("1.0"));
        QVERIFY(a.json.value("AppUrl").isString());
    }

    void versionCheckFromSettings() {
        TestServer::Options options;
        // The three values are given when the server starts, so this test runs one of its own.
        options.arguments = QStringList{"--update-status",  "2",
                                        "--latest-version", "1.1",
                                        "--app-url",        "https://example.cn/quorvane"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const HttpAnswer a = get(server, "/api/appVersionManager.jsp", signedParams());
        // The whole object is compared, so a field too many fails just as a wrong value does.
        QCOMPARE(a.json, QJsonObject({{"Status", 200},
                                      {"UpdateStatus", 2},
                                      {"LatestVersion", "1.1"},
                                      {"AppUrl", "https://example.cn/quorvane"}}));
    }

    // The last four columns bound the shift in degrees between the position sent and the one
    // returned. For Beijing they allow roughly 90 to 220 m north and 430 to 640 m east.
    void positionCorrection_data() {
        QTest::addColumn<QString>("datum");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lng");
        QTest::addColumn<double>("minDLat");
        QTest::addColumn<double>("maxDLat");
        QTest::addColumn<double>("minDLng");
        QTest::addColumn<double>("maxDLng");
        // Zero for all four bounds means that the position must come back as it was sent.
        QTest::newRow("WGS-84 data: unchanged") << "WGS-84"
                                                << "39.904202"
                                                << "116.407394" << 0.0 << 0.0 << 0.0 << 0.0;
        // Beijing moves some 130 m north and 600 m east in GCJ-02.
        QTest::newRow("GCJ-02 data: Beijing")
            << "GCJ-02"
            << "39.904202"
            << "116.407394" << 0.0008 << 0.0020 << 0.0050 << 0.0075;
        // GCJ-02 shifts positions in China and not elsewhere, so the same setting must leave
        // Sydney alone.
        QTest::newRow("GCJ-02 data: Sydney unchanged") << "GCJ-02"
                                                       << "-33.868820"
                                                       << "151.209290" << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void positionCorrection() {
        QFETCH(QString, datum);
        QFETCH(QString, lat);
        QFETCH(QString, lng);
        QFETCH(double, minDLat);
        QFETCH(double, maxDLat);
        QFETCH(double, minDLng);
        QFETCH(double, maxDLng);
        TestServer::Options options;
        // The datum is chosen at the start of the server, hence one server per row.
        options.arguments = QStringList{"--datum", datum};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const HttpAnswer a = get(server, "/api/geocoding.jsp", signedParams(lat, lng));
        QCOMPARE(a.status(), 200);
        QVERIFY(a.json.value("Lat").isDouble() && a.json.value("Lng").isDouble());
        const double dLat = a.json.value("Lat").toDouble() - lat.toDouble();
        const double dLng = a.json.value("Lng").toDouble() - lng.toDouble();
        // The tolerance of 1e-9 degrees, about a tenth of a millimetre, absorbs rounding where the
        // bounds are both zero.
        QVERIFY2(dLat >= minDLat - 1e-9 && dLat <= maxDLat + 1e-9,
                 qPrintable(QString::number(dLat)));
        QVERIFY2(dLng >= minDLng - 1e-9 && dLng <= maxDLng + 1e-9,
                 qPrintable(QString::number(dLng)));
    }

    // The bad values are signed as they stand, so the 400 comes from reading the numbers and not
    // from the signature.
    void positionCorrectionRefusesBadNumbers_data() {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lng");
        QTest::newRow("text") << "north"
                              << "116.4";
        // One degree beyond the pole, in a form that is otherwise correct.
        QTest::newRow("out of range") << "91.000000"
                                      << "116.4";
        // Qt's number parser accepts "nan", so a conversion that succeeds is not proof of a usable
        // coordinate.
        QTest::newRow("not finite") << "nan"
                                    << "116.4";
        QTest::newRow("empty") << ""
                               << "";
    }
    void positionCorrectionRefusesBadNumbers() {
        QFETCH(QString, lat);
        QFETCH(QString, lng);
        const HttpAnswer a = get(*m_server, "/api/geocoding.jsp", signedParams(lat, lng));
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), 400);
    }

    // Takes the image addresses from the city's own record, so the record and the files it points
    // to are checked together.
    void imagesOfTheCityRecords() {
        Params p = signedParams();
        p.append({QStringLiteral("cityId"), QStringLiteral("1")});
        const HttpAnswer city = post(*m_server, "/api/metro/metroCityAdd.jsp", p);
        QCOMPARE(city.status(), 200);
        const HttpAnswer logo = get(*m_server, city.json.value("MetroLogoUrl").toString());
        QCOMPARE(logo.httpStatus, 200);
        QCOMPARE(logo.headers.value("content-type"), QByteArray("image/png"));
        QCOMPARE(logo.headers.value("content-length").toLongLong(), qint64(logo.body.size()));
        // Decoding the bytes as PNG proves that the content is what the header claims.
        QVERIFY(!QImage::fromData(logo.body, "PNG").isNull());
        const HttpAnswer map = get(*m_server, city.json.value("MetroLineMapUrl").toString());
        QCOMPARE(map.httpStatus, 200);
        // An image that fails to decode has width 0, so this line also catches a broken file.
        QVERIFY(QImage::fromData(map.body, "PNG").width() >= 2000);
    }

    // The second column is a word that the page must contain. It is in Chinese, so a page in an
    // encoding other than UTF-8 fails too.
    void webPages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("help") << "/iphone/help/index.html"
                              << "帮助";
        QTest::newRow("news") << "/iphone/news/index.html"
                              << "新闻";
    }
    void webPages() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        const HttpAnswer a = get(*m_server, path);
        QCOMPARE(a.httpStatus, 200);
        // Just the start is compared, since a charset may follow.
        QVERIFY(a.headers.value("content-type").startsWith("text/html"));
        QVERIFY(QString::fromUtf8(a.body).contains(text));
    }

    void logHasOneLinePerRequestAndNoSecrets() {
        Params p = signedParams();
        // A distinctive address and password, so that finding them in the log could not be chance.
        // No such account exists, hence the 405 below.
        p += {{"email", "log-check@example.cn"}, {"password", "Pa55word-in-the-log"}};
        QCOMPARE(post(*m_server, "/api/login.jsp", p).status(), 405);
        const QString log = m_server->serverLog();
        // The line must give the method, the path, the HTTP status, the JSON status and the time
        // taken.
        QVERIFY(log.contains(QRegularExpression("POST /api/login.jsp 200 Status=405 [0-9.]+ms")));
        QVERIFY(!log.contains("Pa55word"));
        // Only the part before the '@' is searched for, because that sign may appear escaped in a
        // logged body.
        QVERIFY(!log.contains("log-check"));
        // The secret that signs the requests must not reach the log either.
        QVERIFY(!log.contains(QvSettings::applicationSecret()));
    }
};

QTEST_GUILESS_MAIN(TestServerProtocol)
#include "tst_server_protocol.moc"
