/*
 * Converts between dates and text through ICU's SimpleDateFormat. The text and date calls build a
 * formatter with makeFormatter(), in ICU's default locale or a named one, hand it to parse() or
 * format(), and drop it when they return, so no formatter is shared between calls. A pattern that
 * yields no formatter needs no check by the caller: parse() then answers an invalid date and
 * format() a null text.
 */
#include "ZuviZerurar/Base/Date/BSDateUtils.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <cmath>

namespace {

// Qt and ICU both hold UTF-16, so the code units are taken over unchanged; the length counts
// units, not characters.
icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

BSDateUtils::DateFormatter makeFormatter(const QString &pattern, const icu::Locale &locale) {
    if (pattern.isNull())
        return nullptr;
    // ICU reports errors through this status and does nothing when handed one that already failed,
    // so it must start at zero.
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Strict, like a phone's date formatter: "2026-13-45" is no date.
    formatter->setLenient(false);
    return formatter;
}

QDateTime parse(const BSDateUtils::DateFormatter &formatter, const QString &text) {
    if (!formatter || text.isNull())
        return QDateTime();
    const icu::UnicodeString source = toIcu(text);
    icu::ParsePosition position(0);
    const UDate date = formatter->parse(source, position);
    // A parse may stop early without an error: with "yyyy-MM-dd", "2026-01-02x" ends at index 10
    // of 11 and is refused here.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length() ||
        !std::isfinite(date))
        return QDateTime();
    // Rounds down before 1970 too: -0.5 ms becomes -1, where a bare cast would give 0.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date)));
}

QString format(const BSDateUtils::DateFormatter &formatter, const QDateTime &date) {
    if (!formatter || !date.isValid())
        return QString();
    icu::UnicodeString out;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    // Only the instant is passed on; the formatter's time zone decides the digits, not the one the
    // QDateTime carries.
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out, position, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

} // namespace

const char *const BSDateUtils::posixLocale = "en_US_POSIX@calendar=gregorian;numbers=latn";

BSDateUtils::DateFormatter BSDateUtils::dateFormatObject(const QString &pattern) {
    return makeFormatter(pattern, icu::Locale::getDefault());
}

BSDateUtils::DateFormatter BSDateUtils::dateFormatObject(const QString &pattern,
                                                         const char *localeId) {
    return makeFormatter(pattern, icu::Locale(localeId));
}

QDateTime BSDateUtils::dateFromString(const QString &text, const QString &pattern) {
    return parse(dateFormatObject(pattern), text);
}

QDateTime BSDateUtils::dateFromString(const QString &text, const QString &pattern,
                                      const char *localeId) {
    return parse(dateFormatObject(pattern, localeId), text);
}

QString BSDateUtils::stringFromDate(const QDateTime &date, const QString &pattern) {
    return format(dateFormatObject(pattern), date);
}

QString BSDateUtils::stringFromDate(const QDateTime &date, const QString &pattern,
                                    const char *localeId) {
    return format(dateFormatObject(pattern, localeId), date);
}

QString BSDateUtils::stringFromFormat(const QString &pattern) {
    return stringFromDate(QDateTime::currentDateTime(), pattern);
}

QString BSDateUtils::stringFromFormat(const QString &pattern, const char *localeId) {
    return stringFromDate(QDateTime::currentDateTime(), pattern, localeId);
}
