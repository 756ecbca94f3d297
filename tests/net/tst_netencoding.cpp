/*
 * Table-driven tests pin the exact text and values these functions give. Each slot ending in _data
 * fills a table, and Qt Test runs the slot of the same base name once per row, fetching the
 * columns by name. The order follows a request and its reply: a parameter map becomes text, the
 * text joins a URL, reply text becomes a QVariant, and its values are narrowed to C++ numbers; the
 * decoding of reply bytes comes last. The slots share no state, so each can run alone.
 */
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"

#include <QTest>

// Query and form encoding, URL escaping, the JSON reader and its number
// conversions: everything of the transport that needs no network.
class TestNetEncoding : public QObject {
    Q_OBJECT
private slots:
    void parameterText_data();
    void parameterText();
    void getURL_data();
    void getURL();
    void jsonReader_data();
    void jsonReader();
    void numberConversions_data();
    void numberConversions();
    void utf8Decoding();
};

void TestNetEncoding::parameterText_data() {
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QVariantMap() << "";
    // Digits, dots, minus signs and commas pass unescaped. The pairs come out in key order because
    // QVariantMap sorts its keys, so the expected text is stable.
    QTest::newRow("plain values stay")
        << QVariantMap{{"lat", "39.904202"}, {"liv", "1,2"}, {"lng", "-116.407394"}}
        << "lat=39.904202&liv=1,2&lng=-116.407394";
    // A bool has to become 1: QVariant's own text for it would be "true". The value 1 << 40 is
    // 1099511627776, which an int could not hold.
    QTest::newRow("numbers as decimal text")
        << QVariantMap{{"appId", 1}, {"big", qint64(1) << 40}, {"f", 0.5}, {"ok", true}}
        << "appId=1&big=1099511627776&f=0.5&ok=1";
    // Characters with a meaning in a query must be escaped inside a value, or "a&b=c" would read
    // as two parameters. A space becomes %20, and a typed plus becomes %2B, so the two stay apart.
    QTest::newRow("typed text") << QVariantMap{{"password", "a&b=c+d%e f"}}
                                << "password=a%26b%3Dc%2Bd%25e%20f";
    // Keys are escaped like values, byte by byte from UTF-8: 名 is the three bytes E5 90 8D.
    QTest::newRow("chinese key and value")
        << QVariantMap{{"名", "北京 站"}} << "%E5%90%8D=%E5%8C%97%E4%BA%AC%20%E7%AB%99";
}

void TestNetEncoding::parameterText() {
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, expected);
    const QString text = BSHttpURLConnection::stringParameter(parameters);
    QCOMPARE(text, expected);
    // QString equality treats null and empty text as equal, so the "empty" row needs this separate
    // check that the result is not null.
    QVERIFY(!text.isNull());
    QCOMPARE(NetworkManager::parameterString(parameters), expected);
}

void TestNetEncoding::getURL_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("expected");

    // Null and empty parameters both leave the URL without a question mark.
    QTest::newRow("no parameters") << "http://h/a.jsp" << QString() << "http://h/a.jsp";
    QTest::newRow("empty parameters") << "http://h/a.jsp"
                                      << ""
                                      << "http://h/a.jsp";
    // A finished query cannot show whether an & separates pairs or belongs to a value, so reserved
    // characters stay as they are. Values have to be escaped before they get here, as
    // stringParameter does.
    QTest::newRow("reserved characters stay") << "http://h:8/p/a.jsp"
                                              << "a=1&b=x+y&c=/:@$!*'();,"
                                              << "http://h:8/p/a.jsp?a=1&b=x+y&c=/:@$!*'();,";
    QTest::newRow("spaces and chinese escaped as UTF-8")
        << "http://h/a.jsp"
        << "q=北 京&x=1"
        << "http://h/a.jsp?q=%E5%8C%97%20%E4%BA%AC&x=1";
    // A percent sign counts as an escape only when two hex digits follow. So %2B stays, and so
    // does %E5, though it is no complete UTF-8 character, while the percent in "100%&" and in
    // "%zz" becomes %25.
    QTest::newRow("existing escapes kept, bare percent escaped")
        << "http://h/a.jsp"
        << "a=%2B%E5&b=100%&c=%zz"
        << "http://h/a.jsp?a=%2B%E5&b=100%25&c=%25zz";
    // The address is escaped as well as the parameters: the space in its path becomes %20.
    QTest::newRow("unsafe ASCII") << "http://h/a b"
                                  << "q=\"<x>\"{|}^`\\[]"
                                  << "http://h/a%20b?q=%22%3Cx%3E%22%7B%7C%7D%5E%60%5C%5B%5D";
}

void TestNetEncoding::getURL() {
    QFETCH(QString, url);
    QFETCH(QString, parameters);
    QFETCH(QString, expected);
    const QString built = BSNetworkSession::getURLString(url, parameters);
    QCOMPARE(built, expected);
    // Escaping twice changes nothing, and the request URL keeps the escapes.
    QCOMPARE(BSNetworkSession::escapeURLString(built), built);
    // toEncoded gives plain ASCII bytes, so fromLatin1 loses nothing in this comparison.
    QCOMPARE(QString::fromLatin1(BSNetworkSession::urlFromEscaped(built).toEncoded()), expected);
}

void TestNetEncoding::jsonReader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    // Numbers in the tree compare by value, since QVariant equality converts between numeric
    // types; the int 200 here also matches a 200 held as qint64 or double.
    QTest::newRow("object") << R"( {"Status":200,"Name":"北京","List":[1,2.5]} )"
                            << QVariant(QVariantMap{{"Status", 200},
                                                    {"Name", "北京"},
                                                    {"List", QVariantList{1, 2.5}}});
    // A JSON null is a valid QVariant holding nullptr, so the key stays in the map. An invalid
    // QVariant is the sign of a failed read.
    QTest::newRow("array") << "[{\"a\":null}]"
                           << QVariant(
                                  QVariantList{QVariantMap{{"a", QVariant::fromValue(nullptr)}}});
    QTest::newRow("empty object") << "{}" << QVariant(QVariantMap());
    QTest::newRow("null text") << QString() << QVariant();
    QTest::newRow("empty text") << "" << QVariant();
    // A bare number, string or null is legal JSON, yet the reader accepts just an object or an
    // array at the top level.
    QTest::newRow("scalar number") << "200" << QVariant();
    QTest::newRow("scalar text") << "\"ok\"" << QVariant();
    QTest::newRow("literal null") << "null" << QVariant();
    // One complete value is not enough: anything but blanks after it rejects the whole text, so
    // the {"a":1} before the x is not returned.
    QTest::newRow("trailing text") << "{\"a\":1} x" << QVariant();
    QTest::newRow("two values") << "{}{}" << QVariant();
    QTest::newRow("html") << "<html><body>404</body></html>" << QVariant();
    QTest::newRow("cut") << "{\"a\":[1,2" << QVariant();
}

void TestNetEncoding::jsonReader() {
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    const QVariant parsed = BSJSON::objectWithString(text);
    // Validity is compared first, because the rows for rejected text have nothing more to check.
    QCOMPARE(parsed.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(parsed.typeId(), expected.typeId());
        QCOMPARE(parsed, expected);
    }
}

void TestNetEncoding::numberConversions_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<bool>("asBool");

    QTest::newRow("integer") << QVariant(qint64(405)) << 405 << 405.0 << true;
    QTest::newRow("fraction cut toward zero") << QVariant(-3.7) << -3 << -3.7 << true;
    QTest::newRow("zero") << QVariant(0) << 0 << 0.0 << false;
    QTest::newRow("true") << QVariant(true) << 1 << 1.0 << true;
    // Text is read from its start: leading blanks are skipped and reading stops at the first
    // character that does not fit, so "12abc" gives 12.
    QTest::newRow("text integer") << QVariant("  200") << 200 << 200.0 << true;
    QTest::newRow("text fraction") << QVariant("39.904202") << 39 << 39.904202 << true;
    QTest::newRow("text with tail") << QVariant("12abc") << 12 << 12.0 << true;
    // For text, the bool does not follow the double: "-0.5" is false though its double is not
    // zero, and "YES" is true though both its numbers are 0.
    QTest::newRow("text negative") << QVariant("-0.5") << 0 << -0.5 << false;
    QTest::newRow("text yes") << QVariant("YES") << 0 << 0.0 << true;
    QTest::newRow("text not a number") << QVariant("abc") << 0 << 0.0 << false;
    // 99999999999 is above the int maximum, so the int stops at 2147483647 instead of wrapping;
    // the double holds the value exactly.
    QTest::newRow("text huge clamps")
        << QVariant("99999999999") << 2147483647 << 99999999999.0 << true;
    QTest::newRow("null") << QVariant() << 0 << 0.0 << false;
    QTest::newRow("object") << QVariant(QVariantMap{{"a", 1}}) << 0 << 0.0 << false;
}

void TestNetEncoding::numberConversions() {
    QFETCH(QVariant, value);
    QFETCH(int, asInt);
    QFETCH(double, asDouble);
    QFETCH(bool, asBool);
    QCOMPARE(BSJSON::intValue(value), asInt);
    // QCOMPARE is fuzzy for doubles and floats, so rounding in the last digits passes, but a row
    // expecting 0.0 needs exactly zero.
    QCOMPARE(BSJSON::doubleValue(value), asDouble);
    QCOMPARE(BSJSON::floatValue(value), float(asDouble));
    QCOMPARE(BSJSON::boolValue(value), asBool);
}

void TestNetEncoding::utf8Decoding() {
    QCOMPARE(NetworkManager::formatResponseData("\xe5\x8c\x97"), QStringLiteral("北"));
    // The bytes FF and FE never occur in UTF-8. Bad input has to give null text, not text with
    // replacement characters.
    QVERIFY(NetworkManager::formatResponseData("\xff\xfe{}").isNull());
    // The character breaks off after two of its three bytes; this one fault rejects the whole
    // body, although the JSON around it is well formed.
    QVERIFY(NetworkManager::formatResponseData("{\"a\":\"\xe5\x8c\"}").isNull());
    // C3 opens a two-byte character, but 28 cannot continue it. The null text then passes through
    // the reader and comes out as a null QVariant.
    QVERIFY(
        BSJSON::objectWithString(NetworkManager::formatResponseData("[\"\xc3\x28\"]")).isNull());
    // An empty body is no decoding error: it gives empty text that is not null, which keeps null
    // as the mark of bad bytes.
    const QString none = NetworkManager::formatResponseData(QByteArray());
    QVERIFY(!none.isNull());
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(TestNetEncoding)
#include "tst_netencoding.moc"
