// Registration and sign-in through the running server, and the throttling of
// failed sign-ins.

#include "ServerClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The form is signed anew on each call, so its timestamp is current. The three account fields are
// appended afterwards and are not part of the signature.
Params registration(const QString &nickname, const QString &password, const QString &email) {
    Params p = signedParams();
    p += {{"nickname", nickname}, {"password", password}, {"email", email}};
    return p;
}

// The email goes out exactly as given, which lets a test vary its case.
Params credentials(const QString &email, const QString &password) {
    Params p = signedParams();
    p += {{"email", email}, {"password", password}};
    return p;
}

} // namespace

// Cases that need no special limits share m_server, and so its accounts, which is why each
// registers emails of its own. Cases about limits start a TestServer with their own options.
// Refusals are told apart by the body: Status 405 alone means the request was looked at and turned
// down, while RetryAfter beside it means a limit stopped it. status() is -1 when no JSON came
// back, so a lost answer can't pass for a refusal.
class TestServerAccounts : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;

    // Uses the shared server; cases with a server of their own call the overload below.
    HttpAnswer signUp(const QString &nickname, const QString &password, const QString &email) {
        return signUp(*m_server, nickname, password, email);
    }
    HttpAnswer signUp(const TestServer &server, const QString &nickname, const QString &password,
                      const QString &email) {
        return post(server, "/api/register.jsp", registration(nickname, password, email));
    }
    HttpAnswer signIn(const TestServer &server, const QString &email, const QString &password) {
        return post(server, "/api/login.jsp", credentials(email, password));
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<TestServer>();
        // A failure here keeps the other cases from running, so they can use m_server without
        // checking it again.
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    void registrationChecksItsFields_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        // Eleven characters long, which the two rows on the length of an email subtract to hit
        // their totals exactly.
        const QString at = QStringLiteral("@example.cn");
        // The rows run against one database, so each accepted row needs a new email: a taken one
        // would also give 405 and hide the reason under test.
        QTest::newRow("ordinary") << "小明"
                                  << "secret1"
                                  << "xiaoming" + at << 200;
        // The limit counts characters, not bytes: these 32 take 96 bytes in UTF-8 and are still
        // accepted.
        QTest::newRow("32 Chinese characters") << QString(32, QChar(0x5730)) << "secret1"
                                               << "long-nick" + at << 200;
        QTest::newRow("33 characters") << QString(33, QLatin1Char('n')) << "secret1"
                                       << "n33" + at << 405;
        QTest::newRow("empty nickname") << ""
                                        << "secret1"
                                        << "nonick" + at << 405;
        QTest::newRow("password of 5") << "five"
                                       << "12345"
                                       << "five" + at << 405;
        // The shortest password accepted; the rows around it test both sides of the limits of 6
        // and 64.
        QTest::newRow("password of 6") << "six"
                                       << "123456"
                                       << "six" + at << 200;
        QTest::newRow("password of 64")
            << "max" << QString(64, QLatin1Char('p')) << "p64" + at << 200;
        QTest::newRow("password of 65")
            << "over" << QString(65, QLatin1Char('p')) << "p65" + at << 405;
        QTest::newRow("no at sign") << "noat"
                                    << "secret1"
                                    << "noat.example.cn" << 405;
        QTest::newRow("no dot in domain") << "nodot"
                                          << "secret1"
                                          << "nodot@localhost" << 405;
        QTest::newRow("two at signs") << "twoat"
                                      << "secret1"
                                      << "a@b@example.cn" << 405;
        QTest::newRow("blank inside") << "blank"
                                      << "secret1"
                                      << "bl ank" + at << 405;
        // 244 letters and the 11 of the domain part make 255, one more than is accepted.
        QTest::newRow("255 characters") << "long"
                                        << "secret1" << QString(255 - at.size(), 'l') + at << 405;
        // 243 + 11 = 254, the longest email accepted.
        QTest::newRow("254 characters") << "edge"
                                        << "secret1" << QString(254 - at.size(), 'e') + at << 200;
    }
    void registrationChecksItsFields() {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, email);
        QFETCH(int, status);
        const HttpAnswer a = signUp(nickname, password, email);
        // A refused registration is still HTTP 200; the outcome is in the Status field of the
        // body.
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
        if (status == 200) {
            // A missing Uid reads as 0, so this also checks that the field is there.
            QVERIFY(a.json.value("Uid").toInteger() > 0);
            QCOMPARE(a.json.value("Nickname").toString(), nickname);
            // Signing in with the same values shows that the account was stored and that both
            // answers name the same one.
            QCOMPARE(signIn(*m_server, email, password).json.value("Uid"), a.json.value("Uid"));
        } else {
            // A short Chinese text the app shows as it stands.
            const QString message = a.json.value("Message").toString();
            QVERIFY(!message.isEmpty() && message.size() < 30);
            QVERIFY(message.contains(QRegularExpression("\\p{Han}")));
            // A refused registration must leave no account behind, so the same values can't sign
            // in.
            QCOMPARE(signIn(*m_server, email, password).status(), 405);
        }
    }

    void takenEmailIgnoresCase() {
        const HttpAnswer first = signUp("甲", "secret1", "Taken@Example.cn");
        QCOMPARE(first.status(), 200);
        // The email differs from the first only in case, but the password is another one, so the
        // sign-ins below can tell which of the two was kept.
        const HttpAnswer second = signUp("乙", "secret2", "taken@EXAMPLE.CN");
        QCOMPARE(second.status(), 405);
        QVERIFY(!second.json.value("Message").toString().isEmpty());
        // The first account is untouched and answers to any case.
        const HttpAnswer login = signIn(*m_server, "TAKEN@example.cn", "secret1");
        QCOMPARE(login.status(), 200);
        QCOMPARE(login.json.value("Uid"), first.json.value("Uid"));
        QCOMPARE(login.json.value("Nickname").toString(), QString("甲"));
        // The refused registration must not have replaced the stored password.
        QCOMPARE(signIn(*m_server, "taken@example.cn", "secret2").status(), 405);
    }

    void loginAnswers() {
        // Characters that have a meaning in a form body reach the hash intact.
        const QString password = QStringLiteral("a&b=c+d%20e 地铁");
        const HttpAnswer account = signUp("丙", password, "bing@example.cn");
        QCOMPARE(account.status(), 200);
        const HttpAnswer ok = signIn(*m_server, "bing@example.cn", password);
        // Comparing the whole object means that an additional field in the answer fails the test
        // too.
        QCOMPARE(
            ok.json,
            QJsonObject({{"Status", 200}, {"Uid", account.json.value("Uid")}, {"Nickname", "丙"}}));
        // The same password with its plus turned into a space, as form decoding does to a bare
        // plus. encode() sends the plus as %2B and the percent sign as %25, so a server that
        // decoded twice would mix up the two passwords.
        QCOMPARE(signIn(*m_server, "bing@example.cn", "a&b=c d%20e 地铁").status(), 405);
        QCOMPARE(signIn(*m_server, "bing@example.cn", "").status(), 405);
        // An unknown email gets the same status as a wrong password.
        QCOMPARE(signIn(*m_server, "nobody@example.cn", password).status(), 405);
        QCOMPARE(signIn(*m_server, "", "").status(), 405);
        // Distinct accounts get distinct ids.
        const HttpAnswer other = signUp("丁", "secret1", "ding@example.cn");
        QVERIFY(other.json.value("Uid").toInteger() != account.json.value("Uid").toInteger());
    }

    // Locks one account for one address, shows that neither the account elsewhere nor the address
    // with another account is affected, then restarts the server on the same database file.
    void lockOutIsPerAccountAndAddressAndSurvivesARestart() {
        TestServer::Options options;
        // The window of 600 seconds is far longer than the test, so the lock can't run out during
        // the restart.
        options.arguments = QStringList{"--login-max-failures", "3", "--login-window", "600"};
        // Makes the server take the client address from the X-Real-IP header, so one machine can
        // play several clients.
        options.settings = QStringList{"trusted_proxies=127.0.0.1"};
        // Declared before the server and therefore destroyed after it: the directory goes only
        // once no server uses the file.
        QTemporaryDir keep; // the database outlives the first server
        options.databaseFile = keep.filePath("server.sqlite");
        auto server = std::make_unique<TestServer>(options);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        // Both accounts exist before the first failure, so the later sign-ins differ only in
        // address, email and password.
        for (const char *email : {"one@example.cn", "two@example.cn"})
            QCOMPARE(
                post(*server, "/api/register.jsp", registration("x", "secret1", email)).status(),
                200);
        const QByteArray attacker = "198.51.100.7", owner = "203.0.113.5";
        auto signInFrom = [&](const QByteArray &address, const char *email, const char *password) {
            return post(*server, "/api/login.jsp", credentials(email, password), address);
        };

        // Three failures from one address, then even the right password is
        // refused there, with the time to wait.
        for (int i = 0; i < 3; ++i) {
            const HttpAnswer a = signInFrom(attacker, "one@example.cn", "wrong-1");
            QCOMPARE(a.status(), 405);
            // No RetryAfter: each of the three was refused for its password, the third included.
            // The lock shows from the fourth try on.
            QVERIFY(!a.json.contains("RetryAfter"));
        }
        // The email in another case still meets the lock, so the failures are counted for the
        // account and not for the spelling.
        const HttpAnswer locked = signInFrom(attacker, "ONE@example.cn", "secret1");
        QCOMPARE(locked.status(), 405);
        QVERIFY(locked.json.value("RetryAfter").toInt() >= 1);
        // httpRequest stores header names in lower case, hence the spelling of the key.
        QVERIFY(!locked.headers.value("retry-after").isEmpty());
        // Another account from that address, and the owner from elsewhere, sign in.
        QCOMPARE(signInFrom(attacker, "two@example.cn", "secret1").status(), 200);
        // The correct password works from here although the account is locked for the other
        // address: the lock belongs to the pair.
        QCOMPARE(signInFrom(owner, "one@example.cn", "secret1").status(), 200);

        // The lock-out lives in the database: a restart keeps it.
        server.reset();
        // The old server is destroyed before this line. A plain assignment would start the new one
        // while the old one still held the same database.
        server = std::make_unique<TestServer>(options);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        QVERIFY(
            signInFrom(attacker, "one@example.cn", "secret1").json.value("RetryAfter").toInt() >=
            1);
    }

    // With a limit of one, a single wrong password locks the account, and the correct one must
    // work again after the three-second window.
    void lockOutEndsWithItsWindow() {
        const int windowSeconds = 3;
        TestServer::Options options;
        options.arguments = QStringList{"--login-max-failures", "1", "--login-window",
                                        QString::number(windowSeconds)};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(signUp(server, "w", "secret1", "w@example.cn").status(), 200);
        QElapsedTimer sinceFailure;
        // Started before the failing request, so the elapsed time is never shorter than the age of
        // the lock. Below 2500 ms the window can't have ended, with half a second to spare.
        sinceFailure.start();
        QCOMPARE(signIn(server, "w@example.cn", "wrong-1").status(), 405);
        const HttpAnswer locked = signIn(server, "w@example.cn", "secret1");
        // (A machine slower than the window has already seen it end.)
        if (sinceFailure.elapsed() < windowSeconds * 1000 - 500)
            QVERIFY(locked.json.contains("RetryAfter"));
        // The macro evaluates its expression again and again, so each round is a new sign-in. The
        // rounds follow one another much faster than the window is long, so the test passes only
        // if refused tries don't prolong the lock. It gives up after 18 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(signIn(server, "w@example.cn", "secret1").status(), 200,
                                  (windowSeconds + 15) * 1000);
    }

    // Registers through one server, signs in through the other, then sends wrong passwords to both
    // at once and counts how many were checked in total.
    void twoInstancesShareAccountsAndLimits() {
        // Two servers on one database, as behind nginx.
        QTemporaryDir shared;
        TestServer::Options options;
        options.arguments = QStringList{"--login-max-failures", "4"};
        options.databaseFile = shared.filePath("server.sqlite");
        // Both open the same file. They are declared after the temporary directory, so they are
        // gone before it is removed.
        TestServer first(options), second(options);
        QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
        QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
        const HttpAnswer account =
            post(first, "/api/register.jsp", registration("两地", "secret1", "both@example.cn"));
        QCOMPARE(account.status(), 200);
        // This success must not use up a try, as four wrong passwords are still expected to be
        // checked below.
        const HttpAnswer signedIn = signIn(second, "both@example.cn", "secret1");
        QCOMPARE(signedIn.status(), 200);
        QCOMPARE(signedIn.json.value("Uid"), account.json.value("Uid"));

        // Guesses spread over both count once: the limit of four holds in all.
        QNetworkAccessManager manager;
        // The requests go out without waiting for answers. The post() helper waits for each one,
        // so the guesses would arrive one by one and never overlap.
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 20; ++i) {
            // Even guesses go to the first server and odd ones to the second, ten each. If each
            // server kept a count of its own, eight would be checked instead of four.
            const TestServer &server = i % 2 ? second : first;
            QNetworkRequest request(QUrl(server.baseUrl() + "/api/login.jsp"));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            replies.append(manager.post(
                request, encode(credentials("both@example.cn", QStringLiteral("no-%1").arg(i)))));
        }
        int checked = 0;
        for (QNetworkReply *reply : replies) {
            // Waiting runs the event loop, which moves the other replies forward as well.
            if (!reply->isFinished())
                QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            QCOMPARE(answer.value("Status").toInt(), 405);
            // An answer without RetryAfter is one whose password was really checked.
            checked += answer.contains("RetryAfter") ? 0 : 1;
            delete reply;
        }
        QCOMPARE(checked, 4);
        // Even the correct password is now refused, and by both servers, since they read the same
        // count.
        QVERIFY(signIn(first, "both@example.cn", "secret1").json.contains("RetryAfter"));
        QVERIFY(signIn(second, "both@example.cn", "secret1").json.contains("RetryAfter"));
    }

    // The limit has to hold when the requests overlap: a server that checked first and counted
    // afterwards would let more than five through.
    void parallelGuessesGetAtMostTheLimitOfChecks() {
        TestServer::Options options;
        options.arguments = QStringList{"--login-max-failures", "5"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(post(server, "/api/register.jsp", registration("x", "secret1", "p@example.cn"))
                     .status(),
                 200);
        // 40 guesses at once: each takes a try of the limit before its password
        // is checked, so only five are ever checked.
        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        // Each guess is different and none is the registered password, so 405 is the only right
        // status for all 40.
        for (int i = 0; i < 40; ++i) {
            QNetworkRequest request(QUrl(server.baseUrl() + "/api/login.jsp"));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            replies.append(manager.post(
                request, encode(credentials("p@example.cn", QStringLiteral("guess-%1").arg(i)))));
        }
        int checked = 0, locked = 0;
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished())
                QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            QCOMPARE(answer.value("Status").toInt(), 405);
            // Sorts the answers into two groups: with RetryAfter the limit stopped the request,
            // without it the password was checked.
            ++(answer.contains("RetryAfter") ? locked : checked);
            delete reply;
        }
        QCOMPARE(checked, 5);
        // Together with the five above this accounts for all 40 requests, so none was lost.
        QCOMPARE(locked, 35);
    }

    // Wrong guesses at one account from many addresses at once each count
    // against the account, as many as one after another do: the database
    // holds every one of them afterwards (on both engines).
    void parallelFailuresFromManyAddressesAllCount() {
        TestServer::Options options;
        // This limit is for one account from one address. Each address below guesses once, so none
        // reaches five and all the guesses get checked.
        options.arguments = QStringList{"--login-max-failures", "5"};
        // (A queue for all of them: this test is about counting, not a full queue.)
        options.settings = QStringList{"trusted_proxies=127.0.0.1", "login_delay_max_ms=500",
                                       "account_queue_max=64"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(post(server, "/api/register.jsp", registration("x", "secret1", "many@example.cn"))
                     .status(),
                 200);
        const int guesses = 12;
        QList<Params> forms;
        QList<QByteArray> addresses;
        for (int i = 0; i < guesses; ++i) {
            forms.append(credentials("many@example.cn", QStringLiteral("guess-%1").arg(i)));
            // Addresses ending in 1 to 12, in step with the forms: postAllAtOnce pairs them by
            // index.
            addresses.append(QStringLiteral("198.51.100.%1").arg(i + 1).toLatin1());
        }
        // Uses one connection per guess, so all twelve are on their way before the first answer is
        // read.
        for (const HttpAnswer &answer : postAllAtOnce(server, "/api/login.jsp", forms, addresses)) {
            QCOMPARE(answer.status(), 405);
            QVERIFY(!answer.json.contains("RetryAfter")); // every guess was checked
        }
        QString error;
        // Reads the count from the database itself and not through the server. Two sign-ins that
        // overwrote each other's update would leave fewer than twelve here.
        const QString held = queryServerDatabase(
            server, "SELECT failures FROM throttle WHERE key = 'e:many@example.cn'", &error);
        // Null means the database client failed. A missing row gives an empty text instead, which
        // reads as 0 and fails the comparison below.
        QVERIFY2(!held.isNull(), qPrintable(error));
        QCOMPARE(held.toInt(), guesses);
        // The owner, from an address of its own, still gets in (after the delay).
        QCOMPARE(post(server, "/api/login.jsp", credentials("many@example.cn", "secret1"),
                      "203.0.113.77")
                     .status(),
                 200);
    }

    // More sign-ins at once than the hashes can work off soon: those past the
    // queue are refused at once with the time to come back, and the others are
    // all checked (none waits in the queue until it is too late).
    void fullHashQueueRefusesAtOnceWithRetryAfter() {
        TestServer::Options options;
        // One hash at a time and three places in the queue, so 30 sign-ins at once are far more
        // than the server takes on.
        options.settings = QStringList{"hash_concurrency=1", "account_queue_max=3"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(post(server, "/api/register.jsp", registration("q", "secret1", "q@example.cn"))
                     .status(),
                 200);
        QList<Params> forms;
        // The last form carries the correct password; the other 29 are wrong.
        for (int i = 0; i < 30; ++i)
            forms.append(credentials("q@example.cn", i == 29 ? QStringLiteral("secret1")
                                                             : QStringLiteral("no-%1").arg(i)));
        int checked = 0, refused = 0;
        // The answers come back in the order of the forms, so index 29 is still the correct
        // password.
        const QList<HttpAnswer> answers = postAllAtOnce(server, "/api/login.jsp", forms);
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const HttpAnswer &a = answers.at(i);
            if (a.status() == 503) {
                ++refused;
                // A full queue is reported in the HTTP status as well, unlike a wrong password,
                // which is 405 in the body of an HTTP 200.
                QCOMPARE(a.httpStatus, 503);
                const int retryAfter = a.json.value("RetryAfter").toInt();
                QVERIFY2(retryAfter >= 1 && retryAfter <= 60, a.body.constData());
                // Header and body must name the same number of seconds.
                QCOMPARE(a.headers.value("retry-after"), QByteArray::number(retryAfter));
            } else {
                ++checked;
                // Whether the correct password gets a place depends on the order of arrival, so
                // its 200 is expected only if it was checked.
                QCOMPARE(a.status(), i == 29 ? 200 : 405);
            }
        }
        // How many hashes finish while requests still arrive depends on the machine, so both
        // counts are lower bounds: 10 refused and 3 checked leave room for the other 17 to go
        // either way.
        QVERIFY2(refused >= 10, qPrintable(QString::number(refused)));
        QVERIFY(checked >= 3);
        // Once the queue is worked off, the right password gets in.
        QCOMPARE(signIn(server, "q@example.cn", "secret1").status(), 200);
    }

    // Tests two limits that belong to an address: how many accounts it may register, and how many
    // refused requests it may send before sign-in and registration are closed to it.
    void addressesThatMisbehaveAreThrottled() {
        TestServer::Options options;
        // Three refused requests and two registrations per address, with the address again taken
        // from X-Real-IP.
        options.settings = QStringList{"trusted_proxies=127.0.0.1", "address_max_failures=3",
                                       "register_max_per_address=2"};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // One address uses up its registrations, one its refused requests, and the third has done
        // nothing before.
        const QByteArray rider = "203.0.113.9", prober = "198.51.100.8", other = "192.0.2.4";

        // Registrations per address.
        for (const char *email : {"r1@example.cn", "r2@example.cn"})
            QCOMPARE(post(server, "/api/register.jsp", registration("r", "secret1", email), rider)
                         .status(),
                     200);
        // The fields are valid and the email is new, so only the count of two earlier
        // registrations can refuse it.
        const HttpAnswer third =
            post(server, "/api/register.jsp", registration("r", "secret1", "r3@example.cn"), rider);
        QCOMPARE(third.status(), 405);
        QVERIFY(third.json.value("Message").toString().contains(QRegularExpression("\\p{Han}")));
        QVERIFY(third.json.value("RetryAfter").toInt() >= 1);
        // The same email succeeds from another address, which shows that the refusal was about the
        // address and had not taken the email.
        QCOMPARE(
            post(server, "/api/register.jsp", registration("r", "secret1", "r3@example.cn"), other)
                .status(),
            200);

        // Refused requests count like failed sign-ins: past the limit the
        // address may neither sign in nor register; others are untouched.
        Params stale = signedParams("39.904202", "116.407394", "0", "20000101120000");
        // The signature matches the old timestamp, so it is the age that gets these refused. They
        // go to another path than sign-in, yet count toward the same limit of the address.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(post(server, "/api/appVersionManager.jsp", stale, prober).status(), 405);
        // The password is correct and the account has no failed sign-in, so the refusal can only
        // come from the address.
        const HttpAnswer login =
            post(server, "/api/login.jsp", credentials("r1@example.cn", "secret1"), prober);
        QCOMPARE(login.status(), 405);
        QVERIFY(login.json.value("RetryAfter").toInt() >= 1);
        // This address has registered nothing yet, so it is the refused requests that stop it
        // here, not the registration limit.
        QCOMPARE(
            post(server, "/api/register.jsp", registration("p", "secret1", "p9@example.cn"), prober)
                .status(),
            405);
        // The address that used up its registrations can still sign in: the two limits are counted
        // apart.
        QCOMPARE(
            post(server, "/api/login.jsp", credentials("r1@example.cn", "secret1"), rider).status(),
            200);
        // Without the proxy's word the peer itself is the client.
        QCOMPARE(post(server, "/api/login.jsp", credentials("r1@example.cn", "secret1")).status(),
                 200);
    }
};

// Runs without a display, but still with the application object that the network classes and their
// event loops need.
QTEST_GUILESS_MAIN(TestServerAccounts)
#include "tst_server_accounts.moc"
