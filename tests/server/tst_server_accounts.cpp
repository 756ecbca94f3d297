// Registration and sign-in through the running server, and the throttling of
// failed sign-ins.

#include "ServerClient.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

Params registration(const QString &nickname, const QString &password, const QString &email) {
    Params p = signedParams();
    p += {{"nickname", nickname}, {"password", password}, {"email", email}};
    return p;
}

Params credentials(const QString &email, const QString &password) {
    Params p = signedParams();
    p += {{"email", email}, {"password", password}};
    return p;
}

} // namespace

class TestServerAccounts : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;

    HttpAnswer signUp(const QString &nickname, const QString &password, const QString &email) {
        return post(*m_server, "/api/register.jsp", registration(nickname, password, email));
    }
    HttpAnswer signIn(const TestServer &server, const QString &email, const QString &password) {
        return post(server, "/api/login.jsp", credentials(email, password));
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<TestServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    void registrationChecksItsFields_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        const QString at = QStringLiteral("@example.cn");
        QTest::newRow("ordinary") << "小明"
                                  << "secret1"
                                  << "xiaoming" + at << 200;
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
        QTest::newRow("255 characters") << "long"
                                        << "secret1" << QString(255 - at.size(), 'l') + at << 405;
        QTest::newRow("254 characters") << "edge"
                                        << "secret1" << QString(254 - at.size(), 'e') + at << 200;
    }
    void registrationChecksItsFields() {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, email);
        QFETCH(int, status);
        const HttpAnswer a = signUp(nickname, password, email);
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(a.status(), status);
        if (status == 200) {
            QVERIFY(a.json.value("Uid").toInteger() > 0);
            QCOMPARE(a.json.value("Nickname").toString(), nickname);
            QCOMPARE(signIn(*m_server, email, password).json.value("Uid"), a.json.value("Uid"));
        } else {
            // A short Chinese text the app shows as it stands.
            const QString message = a.json.value("Message").toString();
            QVERIFY(!message.isEmpty() && message.size() < 30);
            QVERIFY(message.contains(QRegularExpression("\\p{Han}")));
            QCOMPARE(signIn(*m_server, email, password).status(), 405);
        }
    }

    void takenEmailIgnoresCase() {
        const HttpAnswer first = signUp("甲", "secret1", "Taken@Example.cn");
        QCOMPARE(first.status(), 200);
        const HttpAnswer second = signUp("乙", "secret2", "taken@EXAMPLE.CN");
        QCOMPARE(second.status(), 405);
        QVERIFY(!second.json.value("Message").toString().isEmpty());
        // The first account is untouched and answers to any case.
        const HttpAnswer login = signIn(*m_server, "TAKEN@example.cn", "secret1");
        QCOMPARE(login.status(), 200);
        QCOMPARE(login.json.value("Uid"), first.json.value("Uid"));
        QCOMPARE(login.json.value("Nickname").toString(), QString("甲"));
        QCOMPARE(signIn(*m_server, "taken@example.cn", "secret2").status(), 405);
    }

    void loginAnswers() {
        // Characters that have a meaning in a form body reach the hash intact.
        const QString password = QStringLiteral("a&b=c+d%20e 地铁");
        const HttpAnswer account = signUp("丙", password, "bing@example.cn");
        QCOMPARE(account.status(), 200);
        const HttpAnswer ok = signIn(*m_server, "bing@example.cn", password);
        QCOMPARE(
            ok.json,
            QJsonObject({{"Status", 200}, {"Uid", account.json.value("Uid")}, {"Nickname", "丙"}}));
        QCOMPARE(signIn(*m_server, "bing@example.cn", "a&b=c d%20e 地铁").status(), 405);
        QCOMPARE(signIn(*m_server, "bing@example.cn", "").status(), 405);
        QCOMPARE(signIn(*m_server, "nobody@example.cn", password).status(), 405);
        QCOMPARE(signIn(*m_server, "", "").status(), 405);
        // Distinct accounts get distinct ids.
        const HttpAnswer other = signUp("丁", "secret1", "ding@example.cn");
        QVERIFY(other.json.value("Uid").toInteger() != account.json.value("Uid").toInteger());
    }

    void failedLoginsAreThrottled() {
        // The window is wide enough for three password checks on a busy machine.
        const int windowSeconds = 10;
        TestServer::Options options;
        options.arguments = QStringList{"--login-max-failures", "3", "--login-window",
                                        QString::number(windowSeconds)};
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        for (const char *email : {"one@example.cn", "two@example.cn"})
            QCOMPARE(
                post(server, "/api/register.jsp", registration("x", "secret1", email)).status(),
                200);

        // Three failures, then even the right password is refused.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(signIn(server, "one@example.cn", "wrong-1").status(), 405);
        QCOMPARE(signIn(server, "ONE@example.cn", "secret1").status(), 405);
        // The client address (127.0.0.1) has used its failures too.
        QCOMPARE(signIn(server, "two@example.cn", "secret1").status(), 405);
        QVERIFY2(sinceFirst.elapsed() < windowSeconds * 1000, "too slow to show the block");
        QElapsedTimer sinceLast;
        sinceLast.start();

        // Once the window has passed, both sign in again.
        QThread::msleep(quint64(qMax<qint64>(0, windowSeconds * 1000 + 300 - sinceLast.elapsed())));
        QCOMPARE(signIn(server, "one@example.cn", "secret1").status(), 200);
        QCOMPARE(signIn(server, "two@example.cn", "secret1").status(), 200);
    }
};

QTEST_GUILESS_MAIN(TestServerAccounts)
#include "tst_server_accounts.moc"
