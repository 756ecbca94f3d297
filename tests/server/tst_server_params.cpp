// The server's readers of the signed common parameters, against the rules
// they must keep: the patterns, number and date readings and the app's own
// signature routine that every request has always been judged by.
#include "ApiSignature.h"
#include "ParamFormat.h"
#include "RequestParams.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---- the rules, as QString patterns and Qt's own readings ---------------------

QString text(const std::string &bytes) {
    // The explicit length keeps embedded NUL bytes, and malformed UTF-8 becomes U+FFFD, which none
    // of the patterns below accept.
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Decides whether the bytes are an id from 0 to INT_MAX. On refusal *out is left untouched, which
// compareReaders relies on when it compares the outputs of two refusals.
bool ruleId(const std::string &bytes, int *out) {
    // \z matches at the very end alone, whereas $ would also match before a final newline, so
    // "3\n" is refused here. The class [0-9] keeps out full-width and Arabic digits.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}\\z"));
    const QString t = text(bytes);
    // Ten digits at most, so the 64-bit reading cannot overflow before the comparison: 9999999999
    // fits and is then refused as above INT_MAX. "0002147483647" has thirteen digits and fails the
    // pattern, although its value would fit.
    if (!digits.match(t).hasMatch() || t.toLongLong() > INT_MAX)
        return false;
    *out = int(t.toLongLong());
    return true;
}

// Accepts a plain decimal whose magnitude is at most limit, the limit included. Exponents, a
// leading plus, a bare point and more than twelve decimals fail on form, before the value is
// looked at.
bool ruleCoordinate(const std::string &bytes, double limit, double *out) {
    // The $ here also matches before one final newline, so "39.904202\n" passes the form while
    // "39.904202\n\n" does not. The fast reader has to agree on this too.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,3}(\\.[0-9]{1,12})?$"));
    const QString t = text(bytes);
    if (!form.match(t).hasMatch())
        return false;
    const double value = t.toDouble();
    // The form allows up to 999.999999999999, so the range is decided here: with limit 90,
    // "90.000000000000" passes and "90.000000000001" does not.
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return false;
    *out = value;
    return true;
}

// One to sixteen characters of the set, and again $ lets one final newline through: sixteen
// letters plus "\n" pass, seventeen letters do not.
bool ruleVersion(const std::string &bytes) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z._-]{1,16}$"));
    return form.match(text(bytes)).hasMatch();
}

// Reads yyyyMMddHHmmss as UTC and gives seconds since 1970, negative for earlier dates. A refusal
// leaves *seconds as it was.
bool ruleTimestamp(const std::string &bytes, qint64 *seconds) {
    const QString t = text(bytes);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{14}\\z"));
    if (!digits.match(t).hasMatch())
        return false;
    // The pattern has proved fourteen ASCII digits, so these slices cannot fail to convert:
    // "20261216072228" gives 2026, 12, 16 and then 07, 22, 28.
    const QDate date(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    const QTime time(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), t.mid(12, 2).toInt());
    // Qt's calendar does the judging: 29 February passes in 2000 and 2024 but not in 1900 or 2023,
    // and year 0000, hour 24 and second 60 are refused.
    if (!date.isValid() || !time.isValid())
        return false;
    *seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    return true;
}

// Every reader on one input, the fast one against the rule; a message naming
// the input and the reader when they part.
QString compareReaders(const std::string &input) {
    // Percent-encoding makes NULs, line ends and malformed bytes readable in the failure message.
    const QString shown = QString::fromLatin1(QByteArray::fromStdString(input).toPercentEncoding());
    // No accepted id is negative, so -1 marks an output nobody wrote. When both sides refuse, both
    // must still hold it, which also catches a fast reader that writes before refusing.
    int a = -1, b = -1, a2 = -1;
    if (ParamFormat::id(input, &a) != ruleId(input, &b) || a != b)
        return QStringLiteral("id(%1)").arg(shown);
    // The first comma is the divider. In "1,2,3" the second part is "2,3", which ruleId refuses,
    // so further commas need no check of their own.
    const size_t comma = input.find(',');
    int r = -1, r2 = -1;
    // The single-id check above may have stored a value in a, so both outputs start afresh.
    a = a2 = -1;
    const bool pairRule = comma != std::string::npos && comma > 0 &&
                          ruleId(input.substr(0, comma), &r) &&
                          ruleId(input.substr(comma + 1), &r2);
    // The outputs count only when the rule accepts: for "1,2147483648" idPair may already have
    // stored the 1 before it refuses the second number.
    if (ParamFormat::idPair(input, &a, &a2) != pairRule || (pairRule && (a != r || a2 != r2)))
        return QStringLiteral("idPair(%1)").arg(shown);
    // The two limits are those of latitude and longitude, so "180" must be refused under the first
    // and accepted under the second.
    for (const double limit : {90.0, 180.0}) {
        // 1e9 lies outside both limits, so it cannot be mistaken for a value that was read.
        double x = 1e9, y = 1e9;
        const bool fast = ParamFormat::coordinate(input, limit, &x);
        // Comparing the bytes is stricter than ==: it tells -0.0 from 0.0, which "-0" can produce,
        // and shows a difference in the last bit.
        if (fast != ruleCoordinate(input, limit, &y) || std::memcmp(&x, &y, sizeof x) != 0)
            return QStringLiteral("coordinate(%1, %2)").arg(shown).arg(limit);
    }
    if (ParamFormat::version(input) != ruleVersion(input))
        return QStringLiteral("version(%1)").arg(shown);
    // Here -1 is also a real result, the last second of 1969, so the verdicts are compared as well
    // as the values.
    qint64 s = -1, t = -1;
    if (ParamFormat::timestamp(input, &s) != ruleTimestamp(input, &t) || s != t)
        return QStringLiteral("timestamp(%1)").arg(shown);
    return {};
}

// Gives a string of 0 to maxLength characters, both included, because bounded() leaves out its
// upper end. The alphabet must not be empty.
std::string randomFrom(const std::string &alphabet, int maxLength, QRandomGenerator &random) {
    std::string out(size_t(random.bounded(maxLength + 1)), ' ');
    for (char &c : out)
        c = alphabet[size_t(random.bounded(int(alphabet.size())))];
    return out;
}

// The letter outside ASCII makes the two routines agree on how the secret itself is encoded, not
// just the values.
const QString kSecret = QStringLiteral("test-secret-ß");

} // namespace

// Needs no running server: the readers and the signature class are called directly and compared
// with the rules above or with BSMD5.
class TestServerParams : public QObject {
    Q_OBJECT

private slots:
    // Ids, coordinates, versions and time stamps: the same verdict (and value)
    // as the rules, on the edges the app or a prober could send, then on
    // random strings made of the characters those edges are made of.
    void readersKeepTheRules() {
        // Each string goes through all the readers, so a time stamp is also tried as an id and a
        // version as a coordinate. The string with a NUL needs its length given, or it would end
        // at the 3.
        const std::string edges[] = {"",
                                     "0",
                                     "00",
                                     "-0",
                                     "+3",
                                     " 3",
                                     "3 ",
                                     "3\n",
                                     std::string("3\0", 2),
                                     "0x1",
                                     "-1",
                                     "1e2",
                                     "2147483647",
                                     "2147483648",
                                     "0002147483647",
                                     "9999999999",
                                     "12345678901",
                                     "1,2",
                                     ",2",
                                     "1,",
                                     "1,2,3",
                                     "1;2",
                                     "2147483647,0",
                                     "1,2147483648",
                                     "3%00",
                                     "39.904202",
                                     "-33.868820",
                                     "39.904202\n",
                                     "39.904202\n\n",
                                     "39.904202\r",
                                     "39.904202\r\n",
                                     "\n39.9",
                                     "90",
                                     "-90",
                                     "90.000000000000",
                                     "90.000000000001",
                                     "-90.0000000000001",
                                     "180",
                                     "180.000001",
                                     "-180.000000000000",
                                     "999.999999999999",
                                     "0.1234567890123",
                                     "007.5",
                                     "-",
                                     "-.5",
                                     ".5",
                                     "5.",
                                     "1.2.3",
                                     "--1",
                                     "1,5",
                                     "1.0",
                                     "1.0\n",
                                     "1.0\r\n",
                                     "1 0",
                                     "1+0",
                                     "_-.",
                                     "\n",
                                     "aaaaaaaaaaaaaaaa",
                                     "aaaaaaaaaaaaaaaaa",
                                     "aaaaaaaaaaaaaaaa\n",
                                     "3.1.0-beta_2",
                                     "３",
                                     "١٢",
                                     "é",
                                     "\xff",
                                     "1\xc3",
                                     "20261216072228",
                                     "20240229000000",
                                     "20230229000000",
                                     "19000229120000",
                                     "20000229120000",
                                     "00000101000000",
                                     "00010101000000",
                                     "99991231235959",
                                     "20261216240000",
                                     "20261216236000",
                                     "20261216235960",
                                     "20261301000000",
                                     "20261200000000",
                                     "20261131000000",
                                     "20261231235959",
                                     "19700101000000",
                                     "2026121607222",
                                     "202612160722280",
                                     "2026121607222a",
                                     "20261216072228\n",
                                     "-2026121607222"};
        for (const std::string &input : edges) {
            const QString fault = compareReaders(input);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // The fixed seed repeats the same sequence, so a failure can be run again.
        QRandomGenerator random(16);
        // Eighteen characters are taken from the literal and the NUL is added separately. The
        // longest coordinate has 17 characters (sign, three digits, point, twelve digits), so a
        // maximum length of 18 reaches one past it.
        const std::string numberish =
            std::string("0123456789.-+,\n\r e", 18) + std::string(1, '\0');
        for (int i = 0; i < 30000; ++i) {
            const std::string input = randomFrom(numberish, 18, random);
            const QString fault = compareReaders(input);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        for (int i = 0; i < 30000; ++i) {
            // Fourteen digits, most of them near a real date and time.
            char stamp[15];
            // Month runs 0 to 13, day 0 to 32, hour 0 to 25, minute and second 0 to 61, so each
            // field also falls just outside its range. The compiler chooses the order in which
            // arguments are evaluated, so the same seed may give other stamps elsewhere.
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d",
                          random.bounded(2) ? random.bounded(10000) : 1995 + random.bounded(40),
                          random.bounded(14), random.bounded(33), random.bounded(26),
                          random.bounded(62), random.bounded(62));
            const QString fault = compareReaders(stamp);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // The digest comes from the bytes as sent; it must be the app's own
    // routine's for every value, including ones only Unicode can upper-case,
    // malformed UTF-8, and values longer than a chunk of the reader.
    void signatureIsTheAppsDigest_data() {
        // Six values per row, in the order of the keys array in the test: appId, userId,
        // timestamp, appVersion, lat, lng. The digest depends on that order.
        QTest::addColumn<QByteArrayList>("values");
        QTest::newRow("the app's")
            << QByteArrayList{"1", "0", "20261216072228", "1.0", "39.904202", "116.407394"};
        QTest::newRow("lower case") << QByteArrayList{"1", "0", "x", "beta.rc", "abc", "xyz"};
        QTest::newRow("empty values") << QByteArrayList{"", "", "", "", "", ""};
        QTest::newRow("long value") << QByteArrayList{"1", QByteArray(200, 'q'), "", "", "", ""};
        QTest::newRow("NUL byte") << QByteArrayList{"1", QByteArray("a\0b", 3), "", "", "", ""};
        // Unicode upper-cases the sharp s to "SS", so the text grows from six characters to seven
        // and cannot be converted letter for letter.
        QTest::newRow("sharp s") << QByteArrayList{"1", "0", "straße", "1.0", "", ""};
        // This letter has separate title-case and upper-case forms, so a routine that picks the
        // wrong one gives another digest.
        QTest::newRow("title case letter") << QByteArrayList{"1", "ǆ", "", "", "", ""};
        // The first value holds bytes that occur nowhere in UTF-8, the second ends in a lead byte
        // with nothing after it.
        QTest::newRow("malformed UTF-8") << QByteArrayList{"1", "\xff\xfe", "abc\xc3", "", "", ""};
    }
    void signatureIsTheAppsDigest() {
        QFETCH(QByteArrayList, values);
        const ApiSignature signature(kSecret, 1, 54000);
        QVariantList texts;
        // The views point into the arrays held by values, which must stay unchanged while they are
        // in use.
        std::string_view views[6];
        for (int i = 0; i < 6; ++i) {
            texts.append(QString::fromUtf8(values[i]));
            views[i] = std::string_view(values[i].constData(), size_t(values[i].size()));
        }
        const QByteArray appKey = BSMD5::xkey(texts, kSecret).toLatin1();
        QCOMPARE(signature.expectedKey(views), appKey);

        // And through a request's form body: that key passes, a changed one not.
        static const char *const keys[] = {"appId",      "userId", "timestamp",
                                           "appVersion", "lat",    "lng"};
        QByteArray body;
        for (int i = 0; i < 6; ++i)
            body += QByteArray(keys[i]) + '=' + values[i].toPercentEncoding() + '&';
        // The right key, its lower-case form, one with a first character that is no hex digit, and
        // one a character short. Expecting key == appKey instead of a plain false keeps the test
        // right for a digest without letters, which lower-casing would not change.
        for (const QByteArray &key :
             {appKey, appKey.toLower(), QByteArray(appKey).replace(0, 1, "Z"), appKey.left(31)}) {
            RequestParams params;
            const QByteArray form = body + "apikey=" + key;
            QCOMPARE(params.parse({}, std::string_view(form.constData(), size_t(form.size())), 20),
                     RequestParams::Result::Ok);
            QCOMPARE(signature.verify(params), key == appKey);
        }
    }

    // The time stamp's window in whole seconds, the part of a second dropped
    // as the comparison always did: a stamp exactly the window away passes
    // however far into that second the server's clock is, one more does not.
    void timestampWindowInWholeSeconds() {
        const int window = 54000;
        const ApiSignature signature(kSecret, 1, window);
        const QDateTime stamp(QDate(2026, 12, 16), QTime(7, 22, 28), Qt::UTC);
        for (const int ahead : {1, -1}) {
            for (const qint64 extraMs : {0, 1, 999, 1000, 1001}) {
                // With 999 ms extra the clocks are 54000.999 s apart, secsTo gives 54000 and the
                // stamp passes; with 1000 ms it gives 54001 and the stamp is refused. The fraction
                // is dropped towards zero, so both directions behave alike.
                const QDateTime now = stamp.addSecs(ahead * window).addMSecs(ahead * extraMs);
                const bool rule = qAbs(stamp.secsTo(now)) <= window;
                const QVariantList values{"1",   "0",         stamp.toString("yyyyMMddHHmmss"),
                                          "1.0", "39.904202", "116.407394"};
                static const char *const keys[] = {"appId",      "userId", "timestamp",
                                                   "appVersion", "lat",    "lng"};
                QByteArray form;
                // These values hold just digits and points, so they can go into the form without
                // escaping.
                for (int i = 0; i < 6; ++i)
                    form += QByteArray(keys[i]) + '=' + values[i].toString().toUtf8() + '&';
                form += "apikey=" + BSMD5::xkey(values, kSecret).toLatin1();
                RequestParams params;
                params.parse({}, std::string_view(form.constData(), size_t(form.size())), 20);
                const ApiSignature::Verdict verdict =
                    signature.check(params, now.toMSecsSinceEpoch());
                QVERIFY2(verdict.ok() == rule, qPrintable(now.toString(Qt::ISODateWithMs)));
                if (!rule)
                    QCOMPARE(verdict.status, 405);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestServerParams)
#include "tst_server_params.moc"
