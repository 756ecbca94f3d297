/*
 * Runs BSHttpURLConnection against a local HTTP peer, through its delegate callbacks as well as
 * its blocking requestData. A typical test registers replies by path, starts a request and lets
 * the event loop run until a Recorder has seen finishJson, then compares the recorded events with
 * what the peer counted. Where silence is expected, as after a cancel, the test first waits until
 * the peer has finished answering, because a late callback could still turn up before that. The
 * peer and the application state are built anew for each test, while the time-out override is
 * static and has to be put back by hand.
 */
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSHttpURLResponse.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"

#include "platform/core/Threads.h"
#include "support/AppState.h"
#include "support/HttpPeer.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Writes down every callback, in order, with its arguments.
class Recorder : public BSHttpURLConnectionDelegate {
public:
    // The status starts at -1 because 0 is what a failed transfer reports, so a callback that
    // never ran cannot pass for a failure.
    struct Finish {
        int status = -1;
        QByteArray data;
        QString string;
        QVariant json;
        QString error;
        // Nullness is noted separately because Qt compares a null and an empty QByteArray or
        // QString as equal.
        bool dataNull = true;
        bool stringNull = true;
    };

    QStringList events;
    QList<BSHttpURLResponse> responses;
    QList<QByteArray> chunks;
    Finish data, string, json;
    // Lets a test act on the connection from inside a data callback, for example to cancel or
    // delete it.
    std::function<void(BSHttpURLConnection *)> onChunk;

    // The JSON callback comes last of the three finish callbacks, so once it is seen the data and
    // string slots are filled too.
    bool finished() const { return events.contains("finishJson"); }

    void connectionDidFinishReceiveData(int status, const QByteArray &d,
                                        const QString &error) override {
        events << "finishData";
        data.status = status;
        data.data = d;
        data.dataNull = d.isNull();
        data.error = error;
    }
    void connectionDidFinishReceiveString(int status, const QString &s,
                                          const QString &error) override {
        events << "finishString";
        string.status = status;
        string.string = s;
        string.stringNull = s.isNull();
        string.error = error;
    }
    void connectionDidFinishReceiveJsonObject(int status, const QVariant &j,
                                              const QString &error) override {
        events << "finishJson";
        json.status = status;
        json.json = j;
        json.error = error;
    }
    void connectionDidReceiveData(BSHttpURLConnection *connection, const QByteArray &d) override {
        // A run of data callbacks becomes one entry, so the expected event list does not depend on
        // how the network split the body. The single pieces stay visible in chunks.
        if (events.isEmpty() || events.last() != "data")
            events << "data";
        chunks << d;
        // The hook runs last because it may delete the connection; the pointer must not be used
        // after it.
        if (onChunk)
            onChunk(connection);
    }
    void connectionDidReceiveResponse(BSHttpURLConnection *, const BSHttpURLResponse &r) override {
        events << "response";
        responses << r;
    }
};

// Joins the numbers 0, 1, 2 and so on with commas and cuts the text to exactly size bytes: for 5
// it builds "0,1,2," and keeps "0,1,2". Because the numbers count up, a lost or swapped piece of
// the body shows in a comparison.
QByteArray bigBody(int size) {
    QByteArray body;
    body.reserve(size);
    for (int i = 0; body.size() < size; ++i)
        body += QByteArray::number(i) + ',';
    body.truncate(size);
    return body;
}

} // namespace

class TestHttpConnection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void successDeliversEventsInOrder();
    void errorStatusCarriesBodyAsError();
    void chunkedAnswerWithoutLength();
    void largeAnswerKeepsMainThreadResponsive();
    void transferFailures_data();
    void transferFailures();
    void cancelDuringDownload();
    void secondRequestCancelsFirst();
    void destroyedInsideCallback();
    void reuseAfterSuccessReportsLaterFailure();
    void undecodableBody();
    void getQueryArrivesEscaped();
    void postBodyArrivesIntact();
    void getAnswersComeFromCacheButPostsNever();
    void synchronousRequests_data();
    void synchronousRequests();
    void synchronousOnWorkerThreads();
    void synchronousOnMainThreadIsNotReentered();
    void untrustedCertificateIsRefused();

private:
    std::unique_ptr<HttpPeer> peer;
    std::unique_ptr<AppState> state;
};

// When a check fails here, Qt Test does not run the test function, so the tests can use peer and
// state without looking.
void TestHttpConnection::init() {
    state = std::make_unique<AppState>();
    QVERIFY(state->isValid());
    peer = std::make_unique<HttpPeer>();
    QVERIFY(peer->isRunning());
}

void TestHttpConnection::cleanup() {
    // The override would outlast the test that set it. Putting it back to 0 keeps the 400 used by
    // the failure tests away from the tests that follow.
    BSHttpURLConnection::setTimeoutIntervalOverride(0);
    peer.reset();
    state.reset();
}

void TestHttpConnection::successDeliversEventsInOrder() {
    const QByteArray body = R"({"Status":200,"CityName":"北京"})";
    peer->on("/api/a.jsp", HttpPeer::Reply::json(body));
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.requestPostDataWithURL(peer->url("/api/a.jsp"), QVariantMap{{"cityId", 1}});
    // Starting a request does not wait for its answer: the status is still 0 here and turns 200
    // only after the event loop has run.
    QCOMPARE(connection.statusCode(), 0);
    QTRY_VERIFY(rec.finished());

    QCOMPARE(rec.events,
             QStringList({"response", "data", "finishData", "finishString", "finishJson"}));
    QCOMPARE(rec.responses.first().statusCode(), 200);
    // The length counts bytes, not characters; each of the two Chinese characters takes three
    // bytes in UTF-8.
    QCOMPARE(rec.responses.first().expectedContentLength(), qint64(body.size()));
    QCOMPARE(rec.chunks.join(), body);
    QCOMPARE(rec.data.status, 200);
    QCOMPARE(rec.data.data, body);
    // isNull asks for more than a comparison with an empty string, which an empty but non-null
    // error would pass as well.
    QVERIFY(rec.data.error.isNull());
    QCOMPARE(rec.string.string, QString::fromUtf8(body));
    QVERIFY(rec.string.error.isNull());
    QCOMPARE(rec.json.status, 200);
    QCOMPARE(rec.json.json.toMap().value("CityName").toString(), QStringLiteral("北京"));
    QVERIFY(rec.json.error.isNull());
    QCOMPARE(connection.statusCode(), 200);
    QVERIFY(!connection.isRunning());
}

// An HTTP error is still a completed transfer, so the event order is the same as for a 200 answer
// and the real status is reported. The difference lies in the arguments: the decoded body moves
// into the error text of all three finish callbacks, while data, string and JSON are null.
void TestHttpConnection::errorStatusCarriesBodyAsError() {
    const QByteArray html = "<html><body><h1>404 找不到</h1></body></html>";
    HttpPeer::Reply reply = HttpPeer::Reply::bytes(html, "text/html; charset=utf-8");
    reply.status = 404;
    peer->on("/missing.jsp", reply);
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.startGetRequest(peer->url("/missing.jsp"));
    QTRY_VERIFY(rec.finished());

    QCOMPARE(rec.events,
             QStringList({"response", "data", "finishData", "finishString", "finishJson"}));
    QCOMPARE(rec.json.status, 404);
    QVERIFY(rec.json.json.isNull());
    QCOMPARE(rec.json.error, QString::fromUtf8(html));
    QCOMPARE(rec.data.status, 404);
    QVERIFY(rec.data.dataNull);
    QCOMPARE(rec.data.error, QString::fromUtf8(html));
    QVERIFY(rec.string.stringNull);
    QCOMPARE(rec.string.error, QString::fromUtf8(html));
}

void TestHttpConnection::chunkedAnswerWithoutLength() {
    const QByteArray body = bigBody(200000);
    HttpPeer::Reply reply = HttpPeer::Reply::bytes(body, "application/octet-stream");
    reply.chunked = true;
    // 200000 bytes make twelve full pieces of 16384 and one of 3392. The pauses keep them from
    // reaching the client as one block; the check below asks only for more than one, since
    // neighbouring pieces may still merge.
    reply.chunkSize = 16384;
    reply.chunkDelayMs = 5;
    peer->on("/map.png", reply);
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    // Fetched as an image, whose end (unlike a JSON text's) is not judged
    // when its bytes are of no known image format.
    connection.setAnswerKind(BSNetworkSession::Answer::Image);
    connection.requestGetDataWithURL(peer->url("/map.png"), QString());
    QTRY_VERIFY(rec.finished());

    QCOMPARE(rec.responses.size(), 1);
    // A chunked answer carries no Content-Length, and -1 stands for the unknown length.
    QCOMPARE(rec.responses.first().expectedContentLength(), qint64(-1));
    QVERIFY2(rec.chunks.size() > 1, "progress arrives in several chunks");
    QCOMPARE(rec.chunks.join(), body);
    QCOMPARE(rec.data.status, 200);
    QCOMPARE(rec.data.data, body);
}

void TestHttpConnection::largeAnswerKeepsMainThreadResponsive() {
    const QByteArray body = bigBody(8 << 20);
    HttpPeer::Reply reply = HttpPeer::Reply::bytes(body, "application/octet-stream");
    // 8 MiB in pieces of 256 KiB are 32 pieces, and with 10 ms between them the transfer lasts
    // long enough for a 5 ms ticker to fire many times.
    reply.chunkSize = 256 << 10;
    reply.chunkDelayMs = 10;
    peer->on("/big", reply);
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    int ticksWhileLoading = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Only ticks between the first chunk and the finish count. Ticks while waiting for the
        // head would say nothing about the time in which the body is handled.
        if (!rec.chunks.isEmpty() && !rec.finished())
            ++ticksWhileLoading;
    });
    ticker.start(5);
    connection.startGetRequest(peer->url("/big"));
    QTRY_VERIFY_WITH_TIMEOUT(rec.finished(), 30000);
    QCOMPARE(rec.data.data.size(), body.size());
    QVERIFY(rec.data.data == body);
    QCOMPARE(rec.responses.first().expectedContentLength(), qint64(body.size()));
    QVERIFY2(ticksWhileLoading > 0, "the event loop ran while the body arrived");
}

void TestHttpConnection::transferFailures_data() {
    QTest::addColumn<QString>("path");
    // Tells whether the status line and headers get through before the failure, and with that
    // whether a response event is expected.
    QTest::addColumn<bool>("headArrives");

    QTest::newRow("connection refused") << "refused" << false;
    QTest::newRow("time-out before the head") << "/slow" << false;
    QTest::newRow("cut after a 200 head") << "/cut" << true;
    QTest::newRow("time-out mid-body") << "/stall" << true;
}

void TestHttpConnection::transferFailures() {
    QFETCH(QString, path);
    QFETCH(bool, headArrives);

    // The override lies far below the 3000 ms delays of the peer. An elapsed time under 2900 ms
    // therefore shows that the client gave up by itself and did not simply wait for the late
    // answer.
    BSHttpURLConnection::setTimeoutIntervalOverride(400);
    HttpPeer::Reply slow = HttpPeer::Reply::json(R"({"Status":200})");
    slow.delayMs = 3000;
    peer->on("/slow", slow);
    HttpPeer::Reply cut = HttpPeer::Reply::json(bigBody(50000));
    // The peer hangs up after 20000 of 50000 bytes, so the client has a good 200 head and part of
    // a body when the transfer breaks.
    cut.dropAfterBytes = 20000;
    peer->on("/cut", cut);
    HttpPeer::Reply stall = HttpPeer::Reply::json(bigBody(4000));
    // The body goes out in four pieces of 1000 bytes with 3000 ms between them, so the time-out
    // strikes after the head has arrived.
    stall.chunkSize = 1000;
    stall.chunkDelayMs = 3000;
    peer->on("/stall", stall);

    QString url = peer->url(path);
    if (path == "refused") {
        // This peer serves only to obtain a port. It is gone at the end of the block, so nothing
        // listens at the address when the request starts.
        HttpPeer closed;
        url = closed.url("/api/a.jsp");
    }

    Recorder rec;
    BSHttpURLConnection connection(&rec);
    QElapsedTimer clock;
    clock.start();
    connection.requestPostDataWithURL(url, QStringLiteral("a=1"));
    QTRY_VERIFY_WITH_TIMEOUT(rec.finished(), 10000);
    QVERIFY2(clock.elapsed() < 2900, "the short time-out ended the request");

    QCOMPARE(rec.events.contains("response"), headArrives);
    // Only the last three events are compared, because response and data may come before them,
    // depending on the row.
    QCOMPARE(rec.events.mid(rec.events.size() - 3),
             QStringList({"finishData", "finishString", "finishJson"}));
    // A broken transfer reports 0 even if a 200 head came first, as in the /cut and /stall rows.
    // The status of the head must not survive into the finish callbacks.
    for (const Recorder::Finish &f : {rec.data, rec.string, rec.json})
        QCOMPARE(f.status, 0);
    QVERIFY(rec.data.dataNull);
    QVERIFY(rec.string.stringNull);
    QVERIFY(rec.json.json.isNull());
    QCOMPARE(rec.json.error, QString(""));
    QCOMPARE(connection.statusCode(), 0);
}

void TestHttpConnection::cancelDuringDownload() {
    HttpPeer::Reply reply = HttpPeer::Reply::bytes(bigBody(64000), "application/octet-stream");
    // 64000 bytes make eight pieces 30 ms apart, so cancelling at the first one leaves most of the
    // body still to come.
    reply.chunkSize = 8000;
    reply.chunkDelayMs = 30;
    peer->on("/map.png", reply);
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    rec.onChunk = [](BSHttpURLConnection *c) { c->cancelRequest(); };
    connection.startGetRequest(peer->url("/map.png"));
    QTRY_COMPARE(rec.chunks.size(), 1);
    // The peer is done with the cut answer: anything still coming would be queued.
    QTRY_COMPARE(peer->answeredCount("/map.png"), 1);
    QCoreApplication::processEvents();
    // A cancelled request ends without any finish callback, so the delegate hears neither of a
    // success nor of a failure.
    QCOMPARE(rec.events, QStringList({"response", "data"}));
    QCOMPARE(rec.chunks.size(), 1);
    QVERIFY(!connection.isRunning());
    connection.cancelRequest(); // harmless when idle
}

void TestHttpConnection::secondRequestCancelsFirst() {
    HttpPeer::Reply first = HttpPeer::Reply::json(R"({"which":"first"})");
    first.delayMs = 300;
    peer->on("/first", first);
    peer->on("/second", HttpPeer::Reply::json(R"({"which":"second"})"));
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.startGetRequest(peer->url("/first"));
    // Makes sure that the first request has reached the peer. Otherwise it might be cancelled
    // before it was sent, and the case of a request in flight would go untested.
    QTRY_COMPARE(peer->requestCount("/first"), 1);
    connection.startGetRequest(peer->url("/second"));
    QTRY_VERIFY(rec.finished());
    // The first answer is held back for 300 ms. Checking before it is over could miss a stray
    // callback that it still causes.
    QTRY_COMPARE(peer->answeredCount("/first"), 1);
    QCoreApplication::processEvents();

    // Exactly one set of events may appear; anything delivered for the first request would add to
    // the list.
    QCOMPARE(rec.events,
             QStringList({"response", "data", "finishData", "finishString", "finishJson"}));
    QCOMPARE(rec.json.json.toMap().value("which").toString(), QStringLiteral("second"));
}

void TestHttpConnection::destroyedInsideCallback() {
    HttpPeer::Reply reply = HttpPeer::Reply::bytes(bigBody(64000), "application/octet-stream");
    reply.chunkSize = 8000;
    reply.chunkDelayMs = 20;
    peer->on("/map.png", reply);
    Recorder rec;
    // Allocated with new because the data callback deletes it.
    auto *connection = new BSHttpURLConnection(&rec);
    // The connection is destroyed while it is still calling its delegate, so the code that made
    // the call must not touch the object once the callback returns.
    rec.onChunk = [](BSHttpURLConnection *c) { delete c; };
    connection->startGetRequest(peer->url("/map.png"));
    QTRY_COMPARE(rec.chunks.size(), 1);
    QTRY_COMPARE(peer->answeredCount("/map.png"), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rec.events, QStringList({"response", "data"}));

    // Destroying a running connection from outside is just as quiet.
    Recorder other;
    auto *running = new BSHttpURLConnection(&other);
    running->startGetRequest(peer->url("/map.png"));
    QTRY_VERIFY(!other.chunks.isEmpty());
    delete running;
    // The count is 2 because the first half of the test has already used up one answer on this
    // path.
    QTRY_COMPARE(peer->answeredCount("/map.png"), 2);
    QCoreApplication::processEvents();
    // Response and data events may well have come before the delete, so only a finish is ruled
    // out.
    QVERIFY(!other.events.contains("finishData"));
}

void TestHttpConnection::reuseAfterSuccessReportsLaterFailure() {
    peer->on("/api/a.jsp", HttpPeer::Reply::json(R"({"Status":200})"));
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.requestPostDataWithURL(peer->url("/api/a.jsp"), QVariantMap());
    QTRY_VERIFY(rec.finished());
    QCOMPARE(rec.json.status, 200);

    QString refused;
    {
        HttpPeer closed;
        refused = closed.url("/api/a.jsp");
    }
    // A recorder of its own is needed here: rec still holds finishJson from the first request, so
    // waiting on it would end at once.
    Recorder second;
    connection.setDelegate(&second);
    connection.requestPostDataWithURL(refused, QVariantMap());
    QTRY_VERIFY(second.finished());
    QCOMPARE(second.json.status, 0);
    // A refused connection gives no response event, and neither the status nor the head of the
    // earlier success may show up again.
    QCOMPARE(second.events, QStringList({"finishData", "finishString", "finishJson"}));

    connection.setDelegate(&rec);
    // Emptied so that finished() starts out false again. Assigning keeps the address of rec, so
    // the delegate pointer set above stays valid.
    rec = Recorder();
    connection.requestPostDataWithURL(peer->url("/api/a.jsp"), QVariantMap());
    QTRY_VERIFY(rec.finished());
    QCOMPARE(rec.json.status, 200);
}

void TestHttpConnection::undecodableBody() {
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end: three leading bytes and the seven of {"a":1} make 10.
    const QByteArray bytes("\xff\xfe\x00{\"a\":1}", 10);
    peer->on("/bin", HttpPeer::Reply::bytes(bytes, "application/json"));
    peer->on("/text", HttpPeer::Reply::text("just text"));
    for (const QString path : {"/bin", "/text"}) {
        Recorder rec;
        BSHttpURLConnection connection(&rec);
        connection.requestPostDataWithURL(peer->url(path), QString());
        QTRY_VERIFY(rec.finished());
        QCOMPARE(rec.data.status, 200);
        // The byte 0xff does not occur in UTF-8, so /bin yields no string, while /text decodes
        // well and merely is not JSON. Both transfers succeeded, which is why the status stays 200
        // and the error null; a caller learns of the unusable body only from the null JSON.
        QCOMPARE(rec.string.stringNull, path == "/bin");
        QVERIFY(rec.json.json.isNull());
        QVERIFY(rec.json.error.isNull());
    }
}

void TestHttpConnection::getQueryArrivesEscaped() {
    peer->on("/api/search.jsp", HttpPeer::Reply::json("{}"));
    const QVariantMap parameters{{"name", "西 直门"}, {"note", "a&b=c+d%e"}, {"lat", "39.904202"}};
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.requestGetDataWithURL(peer->url("/api/search.jsp"), parameters);
    QTRY_VERIFY(rec.finished());

    const HttpPeer::Request seen = peer->requests().last();
    QCOMPARE(seen.method, QByteArray("GET"));
    // QVariantMap iterates in key order, hence lat, name, note whatever the order above. Inside a
    // value the characters & = + % are escaped and a space turns into %20, so the value cannot be
    // taken for a separator.
    QCOMPARE(seen.target, QByteArray("/api/search.jsp?lat=39.904202&name=%E8%A5%BF%20%E7%9B%B4%E9%"
                                     "97%A8&note=a%26b%3Dc%2Bd%25e"));
    // Three parameters show that the & inside the note did not split it in two.
    QCOMPARE(seen.params.size(), 3);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        QCOMPARE(seen.params.value(it.key()), it.value().toString());

    // A parameter text written by hand keeps its separators, its Chinese escaped.
    connection.requestGetDataWithURL(peer->url("/api/search.jsp"), QStringLiteral("q=北京 站&x=1"));
    // Waits on the count of the peer, because rec is already finished from the first request.
    QTRY_COMPARE(peer->requests().size(), 2);
    QCOMPARE(peer->requests().last().target,
             QByteArray("/api/search.jsp?q=%E5%8C%97%E4%BA%AC%20%E7%AB%99&x=1"));
    QCOMPARE(peer->requests().last().params.value("q"), QStringLiteral("北京 站"));
}

void TestHttpConnection::postBodyArrivesIntact() {
    peer->on("/api/login.jsp", HttpPeer::Reply::json(R"({"Status":200})"));
    const QVariantMap typed{{"name", "李 雷"}, {"password", "p&a=s+s%w 0rd"}, {"appId", 1}};
    Recorder rec;
    BSHttpURLConnection connection(&rec);
    // A QVariantMap cannot easily hold the same key twice, so the two liv pairs are appended as
    // text behind the escaped parameters.
    connection.requestPostDataWithURL(peer->url("/api/login.jsp"),
                                      BSHttpURLConnection::stringParameter(typed) + "&liv=1,2" +
                                          "&liv=3,4");
    QTRY_VERIFY(rec.finished());

    const HttpPeer::Request seen = peer->requests().last();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(seen.params.value("name"), QStringLiteral("李 雷"));
    QCOMPARE(seen.params.value("password"), QStringLiteral("p&a=s+s%w 0rd"));
    QCOMPARE(seen.params.value("appId"), QStringLiteral("1"));
    QCOMPARE(seen.params.values("liv").size(), 2);
    // Repeated keys count one by one: three typed parameters and two liv entries make 5.
    QCOMPARE(seen.params.size(), 5);
}

void TestHttpConnection::getAnswersComeFromCacheButPostsNever() {
    // The number goes into each answer, so n tells which request produced it and a repeated value
    // betrays a cached answer.
    int served = 0;
    peer->on("/api/appVersionManager.jsp", [&](const HttpPeer::Request &) {
        ++served;
        return HttpPeer::Reply::json(QByteArray(R"({"n":)") + QByteArray::number(served) + "}");
    });
    HttpPeer::Reply busy = HttpPeer::Reply::json(R"({"Status":500})", 500);
    peer->on("/busy", busy);

    // Returns a list with the status at 0 and the JSON at 1. Each call makes a new connection, so
    // an answer that is reused cannot come from the connection object itself.
    auto fetch = [&](bool post, const QString &path) {
        Recorder rec;
        BSHttpURLConnection connection(&rec);
        if (post)
            connection.requestPostDataWithURL(peer->url(path), QStringLiteral("a=1"));
        else
            connection.requestGetDataWithURL(peer->url(path), QStringLiteral("a=1"));
        // The QTRY macros leave the function with a plain return, which does not fit a lambda that
        // returns a value; hence qWaitFor.
        if (!QTest::qWaitFor([&] { return rec.finished(); }, 5000))
            return QVariant();
        return QVariant(QList<QVariant>{rec.json.status, rec.json.json});
    };

    const QString path = "/api/appVersionManager.jsp";
    QCOMPARE(fetch(false, path).toList().at(1).toMap().value("n").toInt(), 1);
    QCOMPARE(fetch(false, path).toList().at(1).toMap().value("n").toInt(), 1);
    QCOMPARE(peer->requestCount(path), 1);
    // Blocking GETs share the cache.
    QCOMPARE(BSHttpURLConnection::requestData(peer->url(path), QStringLiteral("a=1"), 1)
                 .toMap()
                 .value("n")
                 .toInt(),
             1);
    QCOMPARE(peer->requestCount(path), 1);

    // The POST has the same path and parameters as the cached GET and still reaches the peer each
    // time: n goes to 2 and 3, and the count from 1 to 3.
    QCOMPARE(fetch(true, path).toList().at(1).toMap().value("n").toInt(), 2);
    QCOMPARE(fetch(true, path).toList().at(1).toMap().value("n").toInt(), 3);
    QCOMPARE(peer->requestCount(path), 3);

    // An error answer is not kept.
    QCOMPARE(fetch(false, "/busy").toList().at(0).toInt(), 500);
    QCOMPARE(fetch(false, "/busy").toList().at(0).toInt(), 500);
    QCOMPARE(peer->requestCount("/busy"), 2);
}

void TestHttpConnection::synchronousRequests_data() {
    QTest::addColumn<QString>("path");
    // 1 sends a GET and 2 a POST; the last row expects a null result for another number.
    QTest::addColumn<int>("method");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("GET object") << "/ok" << 1 << QVariant(QVariantMap{{"Status", 200}});
    QTest::newRow("POST object") << "/ok" << 2 << QVariant(QVariantMap{{"Status", 200}});
    QTest::newRow("array") << "/list" << 2 << QVariant(QVariantList{1, 2});
    // The reply is a 403, yet its JSON body is handed back. The blocking call has no status to
    // return, so callers see only the Status inside the body.
    QTest::newRow("status ignored") << "/refused" << 2 << QVariant(QVariantMap{{"Status", 405}});
    // No reply is registered for this path.
    QTest::newRow("html 404") << "/nowhere" << 1 << QVariant();
    QTest::newRow("not utf-8") << "/bin" << 2 << QVariant();
    QTest::newRow("cut midway") << "/cut" << 2 << QVariant();
    QTest::newRow("time-out") << "/slow" << 1 << QVariant();
    QTest::newRow("other method") << "/ok" << 3 << QVariant();
}

void TestHttpConnection::synchronousRequests() {
    QFETCH(QString, path);
    QFETCH(int, method);
    QFETCH(QVariant, expected);

    BSHttpURLConnection::setTimeoutIntervalOverride(400);
    peer->on("/ok", HttpPeer::Reply::json(R"({"Status":200})"));
    peer->on("/list", HttpPeer::Reply::json("[1,2]"));
    peer->on("/refused", HttpPeer::Reply::json(R"({"Status":405})", 403));
    // Well-formed JSON apart from the 0xff byte, so a null result comes from the failed decoding
    // and not from the syntax.
    peer->on("/bin", HttpPeer::Reply::bytes("{\"a\":\"\xff\"}", "application/json"));
    // Complete, this body would parse. The null result is thus due to the cut at 15000 bytes,
    // about half way.
    HttpPeer::Reply cut =
        HttpPeer::Reply::json("{\"Status\":200,\"pad\":\"" + bigBody(30000) + "\"}");
    cut.dropAfterBytes = 15000;
    peer->on("/cut", cut);
    HttpPeer::Reply slow = HttpPeer::Reply::json("{}");
    slow.delayMs = 3000;
    peer->on("/slow", slow);

    QCOMPARE(BSHttpURLConnection::requestData(peer->url(path), QVariantMap{{"k", "v w"}}, method),
             expected);
    // Holds for the POST rows with unusable answers too, since the request goes out before the
    // answer fails.
    if (method == 2)
        QCOMPARE(peer->requests().last().body, QByteArray("k=v%20w"));

    // NetworkManager sends the same requests.
    const QVariant again =
        method == 1 ? NetworkManager::requestGetDataWithURL(peer->url(path), QVariantMap{{"k", 1}})
        : method == 2
            ? NetworkManager::requestPostDataWithURL(peer->url(path), QVariantMap{{"k", 1}})
            : expected;
    QCOMPARE(again, expected);
}

void TestHttpConnection::synchronousOnWorkerThreads() {
    peer->on("/api/metro/metroCityList.jsp", [](const HttpPeer::Request &r) {
        HttpPeer::Reply reply = HttpPeer::Reply::json("{\"Status\":200,\"who\":\"" +
                                                      r.params.value("who").toUtf8() + "\"}");
        // The delay makes the four requests overlap, so an answer given to the wrong thread would
        // show up as a doubled or missing number.
        reply.delayMs = 100;
        return reply;
    });
    const int workers = 4;
    QSemaphore done;
    QStringList answers;
    for (int i = 0; i < workers; ++i) {
        // i is captured by value because the loop changes it while the threads run. The other
        // locals are captured by reference and stay alive because the test waits for all workers
        // below.
        platform::detachNewThread([&, i] {
            const QVariant json = BSHttpURLConnection::requestData(
                peer->url("/api/metro/metroCityList.jsp"), QVariantMap{{"who", i}}, 2);
            const QString who = json.toMap().value("who").toString();
            // The list is touched only on the main thread and so needs no lock; who is copied
            // because the worker may end before the append runs.
            platform::performOnMainThread([&answers, who] { answers << who; });
            done.release();
        });
    }
    // The wait keeps processing events, which the appends posted to the main thread depend on.
    QTRY_VERIFY_WITH_TIMEOUT(done.available() == workers, 10000);
    QTRY_COMPARE(answers.size(), workers);
    // The workers finish in no fixed order.
    answers.sort();
    QCOMPARE(answers, QStringList({"0", "1", "2", "3"}));
}

void TestHttpConnection::synchronousOnMainThreadIsNotReentered() {
    HttpPeer::Reply slow = HttpPeer::Reply::json(R"({"Status":200})");
    slow.delayMs = 300;
    peer->on("/api/login.jsp", slow);
    // Starts out non-null, so a null at the end proves that the timer fired during the outer call
    // and that the inner request returned nothing.
    QVariant inner = QVariant(QStringLiteral("not run"));
    // Fires after 50 ms, well inside the 300 ms for which the outer request waits. It can do so
    // only because that request keeps the event loop running.
    QTimer::singleShot(50, this, [&] {
        inner = BSHttpURLConnection::requestData(peer->url("/api/login.jsp"), QVariantMap(), 2);
    });
    const QVariant outer =
        BSHttpURLConnection::requestData(peer->url("/api/login.jsp"), QVariantMap(), 2);
    QCOMPARE(outer.toMap().value("Status").toInt(), 200);
    QVERIFY2(inner.isNull(), "a blocking request inside another one fails at once");
    QCOMPARE(peer->requestCount("/api/login.jsp"), 1);
}

void TestHttpConnection::untrustedCertificateIsRefused() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    const QString cert = state->filePath("cert.pem");
    const QString key = state->filePath("key.pem");
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without openssl skips the test.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        QSKIP("openssl could not make a certificate");

    // A self-signed server: the client must refuse it, never talk to it.
    httplib::SSLServer server(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    // Atomic because the handler runs outside the main thread.
    std::atomic<int> served{0};
    server.Get(".*", [&](const httplib::Request &, httplib::Response &res) {
        ++served;
        res.set_content(R"({"Status":200})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    std::thread thread([&] { server.listen_after_bind(); });
    QTRY_VERIFY(server.is_running());
    const QString url = QStringLiteral("https://127.0.0.1:%1/api/a.jsp").arg(port);

    Recorder rec;
    BSHttpURLConnection connection(&rec);
    connection.startGetRequest(url);
    // The results are stored and checked only after the join. A failing check at this point would
    // return with the thread still joinable, and destroying such a std::thread ends the program.
    const bool finished = QTest::qWaitFor([&] { return rec.finished(); }, 10000);
    const QVariant blocking = BSHttpURLConnection::requestData(url, QString(), 1);
    server.stop();
    thread.join();

    QVERIFY(finished);
    QCOMPARE(rec.json.status, 0);
    QVERIFY(blocking.isNull());
    // The handler never ran, so no request got through the refused connection.
    QCOMPARE(served.load(), 0);
}

// No images or views are used here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestHttpConnection)
#include "tst_httpconnection.moc"
