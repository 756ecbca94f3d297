/*
 * Checks how a translation is requested and how its answer is scanned, with an HttpPeer standing
 * in for the service. initTestCase must come first: it sets the language, starts the peer and
 * points the service URL at it. The tests then register an answer on the peer and call
 * translateOnWorker, which returns what the translation call gave. Wherever no usable translation
 * arrives, the expected result is the input text itself.
 */
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"

#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "support/AppState.h"
#include "support/HttpPeer.h"

#include <QSemaphore>
#include <QTest>

#include <memory>

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerScanning_data();
    void answerScanning();
    void requestCarriesTheWholeText();
    void noAnswerGivesTheText();

private:
    QString translateOnWorker(const QString &text, const QString &from);

    AppState state;
    std::unique_ptr<HttpPeer> peer;
};

void TestTranslation::initTestCase() {
    QVERIFY(state.isValid());
    // The request test expects a langpair ending in "en", the first language of this list.
    platform::UserDefaults::standardUserDefaults().setObject(QStringList{"en", "zh-Hans"},
                                                             "AppleLanguages");
    peer = std::make_unique<HttpPeer>();
    QVERIFY(peer->isRunning());
    QvSettings::setTranslationServiceUrlOverride(peer->baseUrl());
}

void TestTranslation::cleanupTestCase() {
    peer.reset();
}

// The translation blocks its thread, so it runs on a worker as in the app.
QString TestTranslation::translateOnWorker(const QString &text, const QString &from) {
    QString result;
    QSemaphore done;
    platform::detachNewThread([&] {
        result = BSInternationalization::translationResult(text, from);
        done.release();
    });
    // qWaitFor keeps this thread's events running while the worker blocks. The text returned on a
    // timeout differs from the input text, so a timeout cannot pass for the fallback.
    if (!QTest::qWaitFor([&] { return done.available() > 0; }, 15000))
        return QStringLiteral("<no result>");
    // The count is already 1, so this does not block. Acquiring what the worker released also
    // guarantees that its write to result is seen here.
    done.acquire();
    return result;
}

void TestTranslation::answerScanning_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    QTest::newRow("translated")
        << QByteArray(
               R"({"responseData": {"translatedText":"Xizhimen Station"}, "responseStatus": 200})")
        << "Xizhimen Station";
    QTest::newRow("escapes kept as written")
        << QByteArray(R"({"responseData":{"translatedText":"say \"hi\" \u00e9"},"x":1})")
        << R"(say \"hi\" \u00e9)";
    // Blanks, line breaks included, are dropped in front only; the one at the end stays.
    QTest::newRow("blanks after the marker skipped")
        << QByteArray("{\"responseData\":{\"translatedText\":\" \n  spaced out \"}}")
        << "spaced out ";
    QTest::newRow("no terminator: to the end")
        << QByteArray(R"({"responseData":{"translatedText":"cut off)") << "cut off";
    QTest::newRow("no marker") << QByteArray(R"({"responseStatus":400})") << "西直门站";
    QTest::newRow("empty translation")
        << QByteArray(R"({"responseData":{"translatedText":""}})") << "西直门站";
    // Skipping the blanks leaves nothing, which counts as an empty translation.
    QTest::newRow("only blanks") << QByteArray("{\"responseData\":{\"translatedText\":\"   \"}}")
                                 << "西直门站";
    // Finding the marker is not enough: with just a blank in front of it, the translation is not
    // taken.
    QTest::newRow("marker at the very start")
        << QByteArray(" \"translatedText\":\"early\"}") << "西直门站";
    QTest::newRow("not UTF-8") << QByteArray("{\"translatedText\":\"\xff\"}") << "西直门站";
}

void TestTranslation::answerScanning() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    peer->on("/ajax/services/language/translate", HttpPeer::Reply::json(answer));
    QCOMPARE(translateOnWorker(QStringLiteral("西直门站"), "zh-CN"), expected);
}

void TestTranslation::requestCarriesTheWholeText() {
    // Drops the requests that earlier tests left on the peer, so the one examined below belongs to
    // this call.
    peer->clearRequests();
    peer->on("/ajax/services/language/translate",
             HttpPeer::Reply::json(R"({"responseData":{"translatedText":"ok"}})"));
    const QString typed = QStringLiteral("A&B=C+D 100% 北京");
    QCOMPARE(translateOnWorker(typed, "zh-CN"), QStringLiteral("ok"));
    const HttpPeer::Request seen = peer->requests().last();
    // The raw target shows the escaping itself: a bare & would end q after "A". The two literals
    // join inside an escape, giving 100%25%20 for "100% ".
    QCOMPARE(seen.target,
             QByteArray("/ajax/services/language/translate?v=1.0&q=A%26B%3DC%2BD%20100%"
                        "25%20%E5%8C%97%E4%BA%AC&langpair=zh-CN%7Cen"));
    QCOMPARE(seen.params.value("q"), typed);
    QCOMPARE(seen.params.value("langpair"), QStringLiteral("zh-CN|en"));
}

void TestTranslation::noAnswerGivesTheText() {
    {
        // The URL is taken while this peer lives; the end of the block destroys it, so the request
        // goes to an address where it no longer answers.
        HttpPeer closed;
        QvSettings::setTranslationServiceUrlOverride(closed.baseUrl());
    }
    QCOMPARE(translateOnWorker(QStringLiteral("西直门站"), "zh-CN"), QStringLiteral("西直门站"));
    QvSettings::setTranslationServiceUrlOverride(peer->baseUrl());
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
