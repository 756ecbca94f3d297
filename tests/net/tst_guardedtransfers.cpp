// What a misbehaving server cannot do to a request: hold it past its deadline,
// flood it past its size limit, send it to another host, or pass half a body
// off as a whole one. Every fault is served by a separate server process, with
// a body that would be accepted if the fault went unnoticed.

#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Threads.h"
#include "platform/netmodule/GuardedTransfers.h"

#include "support/AppState.h"
#include "support/FakeServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

// Lets the fault travel through a test data column and QFETCH. It has to stand at global scope,
// before the first use of the type there.
Q_DECLARE_METATYPE(FakeServer::Answer)

using Answer = BSNetworkSession::Answer;
using Kind = BSNetworkSession::Kind;

namespace {

// Gives deadlines of 600 ms for small answers and 2400 ms for metro data, as
// limitsFollowTheTimeoutOverride() checks.
constexpr int kTimeoutMs = 400;

// A sound small answer of the given size.
QByteArray answerOf(int size) {
    // The head has 35 bytes and the closing quote and brace 2, so a size of 4000 takes 3963
    // letters. Sizes under 37 cannot be met.
    const QByteArray head = R"({"Status":200,"Uid":42,"Nickname":")";
    return head + QByteArray(size - head.size() - 2, 'n') + "\"}";
}

// The defaults describe a request that never ended: not failed, but without a status either.
// Neither the fault tests nor the sound ones accept that.
struct Outcome {
    bool failed = false;
    int status = 0;
    QByteArray body;
    // The guard's own word for why it stopped the transfer, such as "deadline" or "size"; empty
    // when it did not step in.
    QString guard;
    bool transportError = false; // Qt itself reported the failure
    qint64 elapsedMs = 0;
};

// Runs one request through the guarded send on the main thread's manager.
Outcome run(Kind kind, const QString &url, Answer answer) {
    QElapsedTimer clock;
    clock.start();
    using platform::GuardedTransfers;
    // The limits are taken at this moment, so a time-out override has to be set before run() is
    // called.
    const platform::NetLimits limits = BSNetworkSession::limits(answer);
    QNetworkAccessManager *manager = GuardedTransfers::mainThreadManager(
        platform::mainThreadContext(), BSNetworkSession::diskCacheDirectory());
    QNetworkReply *reply = GuardedTransfers::send(
        manager, kind, QUrl(url), kind == Kind::FormPost ? "a=1" : QByteArray(), limits);
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        // A reply that was aborted is closed, and reading from it would only bring a warning.
        if (reply->isOpen())
            body += reply->readAll();
    });
    // Spins the event loop, without which the reply could not progress. The 30 seconds lie beyond
    // the longest deadline used here, 15 seconds, so running into them means the guard did not end
    // the request.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return {};
    // Picks up bytes that no readyRead has delivered by the time the reply finishes.
    if (reply->isOpen())
        body += reply->readAll();
    // Needs the complete body and has to come before the results are read: a chunked body that was
    // cut can look like a success to Qt, and this check is what turns it into a failure with the
    // guard "cut".
    GuardedTransfers::checkWholeBody(reply, limits, body);
    Outcome out;
    out.elapsedMs = clock.elapsed();
    out.failed = GuardedTransfers::transferFailed(reply);
    out.status = GuardedTransfers::statusCode(reply);
    out.body = body;
    out.guard = GuardedTransfers::guardFailure(reply);
    out.transportError = reply->error() != QNetworkReply::NoError;
    // The lambda above refers to local variables, and the reply is deleted only later, so the
    // connection must go before this function returns.
    reply->disconnect();
    reply->deleteLater();
    return out;
}

} // namespace

class TestGuardedTransfers : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<AppState> state;

private slots:
    // State and server are made anew for each row, the state first; cleanup() takes them down in
    // the opposite order.
    void init() {
        state = std::make_unique<AppState>();
        QVERIFY(state->isValid());
        server = std::make_unique<FakeServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    }
    void cleanup() {
        BSNetworkSession::setTimeoutIntervalOverride(0);
        server.reset();
        state.reset();
    }

    // Pins the numbers the other tests build on. Deadlines scale with the time-out: one and a half
    // times for small JSON (10000 gives 15000, 400 gives 600) and six times for metro data (400
    // gives 2400). The size limits are 65536 bytes, 16 MiB and 8 MiB.
    void limitsFollowTheTimeoutOverride() {
        BSNetworkSession::setTimeoutIntervalOverride(0);
        QCOMPARE(BSNetworkSession::timeoutInterval(), 10000);
        QCOMPARE(BSNetworkSession::deadlineInterval(Answer::SmallJson), 15000);
        QCOMPARE(BSNetworkSession::deadlineInterval(Answer::MetroData), 60000);
        QCOMPARE(BSNetworkSession::deadlineInterval(Answer::Image), 60000);
        QCOMPARE(BSNetworkSession::sizeLimit(Answer::SmallJson), qint64(64) << 10);
        QCOMPARE(BSNetworkSession::sizeLimit(Answer::MetroData), qint64(16) << 20);
        QCOMPARE(BSNetworkSession::sizeLimit(Answer::Image), qint64(8) << 20);
        BSNetworkSession::setTimeoutIntervalOverride(kTimeoutMs);
        QCOMPARE(BSNetworkSession::deadlineInterval(Answer::SmallJson), 600);
        QCOMPARE(BSNetworkSession::deadlineInterval(Answer::MetroData), 2400);
    }

    void faultsFail_data() {
        QTest::addColumn<FakeServer::Answer>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("guard");  // "" when the transport itself reports it
        QTest::addColumn<bool>("shortened"); // deadlines shortened (the time-out override)

        // Far below the 65536 byte limit, so in the rows that use it the size cannot be the reason
        // for a failure.
        const QByteArray body = answerOf(4000);
        const int get = int(Kind::FreshGet);
        const int post = int(Kind::FormPost);
        const int json = int(Answer::SmallJson);
        const int data = int(Answer::MetroData);
        // Every byte within the idle time-out, the whole well past the deadline.
        QTest::newRow("drip") << FakeServer::drip(body, 50) << post << json << "deadline" << true;
        QTest::newRow("drip, metro data")
            << FakeServer::drip(body, 50) << post << data << "deadline" << true;
        QTest::newRow("302 elsewhere, GET")
            << FakeServer::redirect(302) << get << json << "redirect" << false;
        QTest::newRow("307 elsewhere, POST")
            << FakeServer::redirect(307) << post << json << "redirect" << false;
        // A POST may not be redirected even within the same server. The GET counterpart, which is
        // allowed, is in soundAnswersPass_data().
        FakeServer::Answer home = FakeServer::redirect(307);
        home.location = "/ok";
        QTest::newRow("307 on the same server, POST")
            << home << post << json << "redirect" << false;
        QTest::newRow("announced over the limit")
            << FakeServer::padding((64 << 10) + 1, true) << post << json << "size" << false;
        QTest::newRow("streamed over the limit")
            << FakeServer::padding((64 << 10) + 1, false) << post << json << "size" << false;
        QTest::newRow("streamed over the metro data limit")
            << FakeServer::padding((16 << 20) + 1, false) << post << data << "size" << false;
        // Qt reports a short body itself. A chunked body cut by the close it
        // mostly takes for whole (then the guard's check speaks), unless its
        // socket error comes first.
        QTest::newRow("short body") << FakeServer::shortBody(body) << get << json << "" << false;
        QTest::newRow("chunk cut inside")
            << FakeServer::cutChunk(body) << post << json << "cut" << false;
        QTest::newRow("no last chunk")
            << FakeServer::unterminated(body) << post << json << "cut" << false;
    }
    void faultsFail() {
        QFETCH(FakeServer::Answer, fault);
        QFETCH(int, kind);
        QFETCH(int, answer);
        QFETCH(QString, guard);
        QFETCH(bool, shortened);
        QVERIFY(server->answer("/api/x.jsp", fault));
        // The target of the redirect at home is sound, so a POST that followed it would come back
        // as a success. The request count at the end shows that it was not even asked for.
        QVERIFY(server->answer("/ok", FakeServer::plain(answerOf(100))));

        BSNetworkSession::setTimeoutIntervalOverride(shortened ? kTimeoutMs : 0);
        const Outcome out = run(Kind(kind), server->url("/api/x.jsp"), Answer(answer));
        QVERIFY2(out.failed, out.body.left(60).constData());
        // For a cut chunked body either witness will do: the guard's "cut", or an error from Qt
        // when the guard is silent. A row with an empty guard, the short body, asks only that the
        // transfer failed.
        if (guard == QLatin1String("cut") && out.guard.isEmpty())
            QVERIFY(out.transportError);
        else if (!guard.isEmpty())
            QCOMPARE(out.guard, guard);
        // The small drip has to end within 600 + 1000 ms and the metro drip within 2400 + 1000.
        // The other rows run with the real limits.
        QVERIFY2(out.elapsedMs <= BSNetworkSession::deadlineInterval(Answer(answer)) + 1000,
                 qPrintable(QString::number(out.elapsedMs)));
        QCOMPARE(server->elsewhereConnections(), 0);
        QCOMPARE(server->elsewhereBytes(), qint64(0));
        QCOMPARE(server->requestCount("/ok"), 0);
    }

    // The blocking requests and the connection object report those faults
    // as failed transfers too.
    void faultsFailEveryEntryPoint_data() {
        QTest::addColumn<FakeServer::Answer>("fault");
        const QByteArray body = answerOf(4000);
        QTest::newRow("drip") << FakeServer::drip(body, 50);
        QTest::newRow("redirect") << FakeServer::redirect(307);
        QTest::newRow("over the limit") << FakeServer::padding((64 << 10) + 1, false);
        QTest::newRow("short body") << FakeServer::shortBody(body);
        QTest::newRow("chunk cut inside") << FakeServer::cutChunk(body);
        QTest::newRow("no last chunk") << FakeServer::unterminated(body);
    }
    void faultsFailEveryEntryPoint() {
        QFETCH(FakeServer::Answer, fault);
        QVERIFY(server->answer("/api/x.jsp", fault));
        const QString url = server->url("/api/x.jsp");
        // Shortened for all these rows, as the drip among them has to run into its deadline three
        // times over.
        BSNetworkSession::setTimeoutIntervalOverride(kTimeoutMs);
        // An invalid QVariant is how a blocking request reports failure. It is asked once with a
        // form body and once without.
        QCOMPARE(BSHttpURLConnection::requestData(url, QString("a=1"), 2), QVariant());
        QCOMPARE(BSHttpURLConnection::requestData(url, QString(), 1), QVariant());

        struct Finish : BSHttpURLConnectionDelegate {
            // Stands for "not called back yet". The connection reports a failed transfer as 0, so
            // the wait below can tell the two apart.
            int status = -1;
            QByteArray data;
            void connectionDidFinishReceiveData(int s, const QByteArray &d,
                                                const QString &) override {
                status = s;
                data = d;
            }
        } finish;
        BSHttpURLConnection connection(&finish);
        // Puts the 64 KiB limit in force, which the answer of 65537 bytes is meant to break.
        connection.setAnswerKind(Answer::SmallJson);
        connection.startPostRequest(url, "a=1");
        QTRY_VERIFY_WITH_TIMEOUT(finish.status >= 0, 30000);
        QCOMPARE(finish.status, 0);
        // Null and not just empty: the part of the body that did arrive is not handed on.
        QVERIFY(finish.data.isNull());
        QCOMPARE(server->elsewhereBytes(), qint64(0));
    }

    void soundAnswersPass_data() {
        QTest::addColumn<FakeServer::Answer>("sound");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray body = answerOf(4000);
        QTest::newRow("with a length") << FakeServer::plain(body) << int(Kind::FormPost) << body;
        QTest::newRow("chunked") << FakeServer::chunked(body) << int(Kind::FormPost) << body;
        // Exactly 65536 bytes must pass. Together with the 65537 refused in faultsFail() this
        // fixes the limit to the byte.
        QTest::newRow("at the size limit")
            << FakeServer::plain(answerOf(64 << 10)) << int(Kind::FormPost) << answerOf(64 << 10);
        FakeServer::Answer home = FakeServer::redirect(302);
        home.location = "/ok";
        // What is expected is the 100 byte answer behind the redirect, not the body of the 302
        // itself.
        QTest::newRow("GET redirected on the same server")
            << home << int(Kind::FreshGet) << answerOf(100);
    }
    void soundAnswersPass() {
        QFETCH(FakeServer::Answer, sound);
        QFETCH(int, kind);
        QFETCH(QByteArray, expected);
        QVERIFY(server->answer("/api/x.jsp", sound));
        QVERIFY(server->answer("/ok", FakeServer::plain(answerOf(100))));
        const Outcome out = run(Kind(kind), server->url("/api/x.jsp"), Answer::SmallJson);
        QVERIFY(!out.failed);
        QCOMPARE(out.guard, QString());
        // The status of the last answer: for the redirected GET this is the 200 from its target,
        // not the 302.
        QCOMPARE(out.status, 200);
        QCOMPARE(out.body, expected);
    }
};

QTEST_MAIN(TestGuardedTransfers)
#include "tst_guardedtransfers.moc"
