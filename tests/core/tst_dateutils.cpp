/*
 * Checks how BSDateUtils turns dates into text and back with ICU patterns, including what it
 * returns for null patterns, invalid dates and text that doesn't fit. Formatting without an
 * explicit locale follows ICU's process-wide default, so initTestCase() fixes it to en_US, which
 * the English names and PM in the expected texts need. The locale test changes that default for
 * one row at a time through a scoped object and compares the result with the posix locale's.
 */
#include "ZuviZerurar/Base/Date/BSDateUtils.h"

#include <QCoreApplication>
#include <QTest>

#include <unicode/locid.h>

namespace {

const QDateTime kNoon(QDate(2026, 12, 15), QTime(12, 0, 0));

// Changes ICU's default locale for the lifetime of the object. A failed QCOMPARE returns from the
// test function early, and the destructor still restores the locale then, so later tests are not
// affected.
struct DefaultLocale {
    // The old default is copied in the initialiser list, before the body replaces it.
    explicit DefaultLocale(const char *id) : saved(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(id), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    icu::Locale saved;
};

} // namespace

class TestDateUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        QVERIFY(U_SUCCESS(status));
    }

    void format_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time stamp") << "yyyyMMddHHmmss"
                                    << "20261215120000";
        QTest::newRow("date and minutes") << "yyyy-MM-dd HH:mm"
                                          << "2026-12-15 12:00";
        // The quotes keep 'at' as plain text; without them the a would be read as the AM/PM field.
        // Noon is hour 12 in the h field, hence "12 PM".
        QTest::newRow("quoted literal, 12-hour") << "'at' h a"
                                                 << "at 12 PM";
        QTest::newRow("names") << "EEEE, MMMM d"
                               << "Tuesday, December 15";
        // An empty pattern is valid and gives empty text. Only a null pattern is refused, as a
        // later test checks.
        QTest::newRow("empty pattern") << ""
                                       << "";
    }

    void format() {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(BSDateUtils::stringFromDate(kNoon, pattern), expected);
        QVERIFY(BSDateUtils::dateFormatObject(pattern) != nullptr);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("minutes") << "2026-12-15 08:30"
                                 << "yyyy-MM-dd HH:mm"
                                 << QDateTime(QDate(2026, 12, 15), QTime(8, 30));
        QTest::newRow("time stamp") << "20261215120000"
                                    << "yyyyMMddHHmmss" << kNoon;
        // Month 13 and day 45 must be rejected. A lenient parser would carry them over into the
        // following year and return a valid but wrong date.
        QTest::newRow("no such month") << "2026-13-45 08:30"
                                       << "yyyy-MM-dd HH:mm" << QDateTime();
        QTest::newRow("text too short") << "2026-12-15"
                                        << "yyyy-MM-dd HH:mm" << QDateTime();
        // The pattern is satisfied after 16 of the 18 characters, so success also requires that
        // the whole text was used up.
        QTest::newRow("trailing text") << "2026-12-15 08:30 x"
                                       << "yyyy-MM-dd HH:mm" << QDateTime();
        QTest::newRow("empty text") << ""
                                    << "yyyy-MM-dd" << QDateTime();
        QTest::newRow("null text") << QString() << "yyyy-MM-dd" << QDateTime();
        QTest::newRow("letters") << "tomorrow"
                                 << "yyyy-MM-dd" << QDateTime();
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = BSDateUtils::dateFromString(text, pattern);
        // Validity is compared first, and the values only where a date is expected. For the
        // rejected rows an invalid result is enough.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(parsed, expected);
    }

    void nullPatternOrInvalidDateGivesNothing() {
        QVERIFY(BSDateUtils::dateFormatObject(QString()) == nullptr);
        // isNull() is stricter than isEmpty(): it tells a refused call from the empty text an
        // empty pattern gives.
        QVERIFY(BSDateUtils::stringFromDate(kNoon, QString()).isNull());
        QVERIFY(BSDateUtils::stringFromFormat(QString()).isNull());
        QVERIFY(!BSDateUtils::dateFromString(QStringLiteral("2026"), QString()).isValid());
        QVERIFY(BSDateUtils::stringFromDate(QDateTime(), QStringLiteral("yyyy")).isNull());
    }

    void currentTimeIsNow() {
        // The stamp has no milliseconds, so the parsed time can lie up to a second before the
        // call. A stamp made at 12:00:00.700 parses as 12:00:00.000, which is still later than the
        // lower bound of 11:59:59.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString now = BSDateUtils::stringFromFormat(QStringLiteral("yyyyMMddHHmmss"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QDateTime parsed = BSDateUtils::dateFromString(now, QStringLiteral("yyyyMMddHHmmss"));
        QVERIFY(parsed >= before && parsed <= after);
    }

    // The current locale decides the calendar and digits; the posix locale
    // always writes Gregorian years in ASCII digits.
    void localeDecidesCalendarAndDigits_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("localYear");
        // The Buddhist calendar is 543 years ahead, so 2026 becomes 2569. The Arabic row keeps the
        // Gregorian year and changes only the digits, while the Persian one changes both and reads
        // 1405.
        QTest::newRow("Thai Buddhist") << "th_TH@calendar=buddhist"
                                       << "2569";
        QTest::newRow("Arabic digits") << "ar_EG" << QString::fromUtf8("٢٠٢٦");
        QTest::newRow("Persian calendar") << "fa_IR" << QString::fromUtf8("۱۴۰۵");
    }

    void localeDecidesCalendarAndDigits() {
        QFETCH(QString, locale);
        QFETCH(QString, localYear);
        // Has to be a named variable: a temporary would restore the old locale at the end of this
        // statement, before the checks run.
        DefaultLocale scoped(locale.toLatin1().constData());
        QCOMPARE(BSDateUtils::stringFromDate(kNoon, QStringLiteral("yyyy")), localYear);
        // The explicit locale must win over the default set above, both here and when the same
        // stamp is parsed back below.
        QCOMPARE(BSDateUtils::stringFromDate(kNoon, QStringLiteral("yyyyMMddHHmmss"),
                                             BSDateUtils::posixLocale),
                 QStringLiteral("20261215120000"));
        QCOMPARE(BSDateUtils::dateFromString(QStringLiteral("20261215120000"),
                                             QStringLiteral("yyyyMMddHHmmss"),
                                             BSDateUtils::posixLocale),
                 kNoon);
    }
};

QTEST_GUILESS_MAIN(TestDateUtils)
#include "tst_dateutils.moc"
