#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

#include <unicode/smpdtfmt.h>

// Date formatting and parsing with Unicode (LDML) date patterns such as
// "yyyyMMddHHmmss" or "yyyy-MM-dd HH:mm". Every call makes a new formatter in
// the current locale (ICU's default locale) and the local time zone, unless a
// locale is named. A null pattern gives a null formatter, a null text and an
// invalid date; letters a pattern does not know write nothing, as in LDML.
class BSDateUtils {
public:
    using DateFormatter = std::unique_ptr<icu::SimpleDateFormat>;

    // A locale that always writes the Gregorian calendar with ASCII digits,
    // for texts that machines read (time stamps).
    static const char *const posixLocale;

    static DateFormatter dateFormatObject(const QString &pattern);
    static DateFormatter dateFormatObject(const QString &pattern, const char *localeId);

    // The whole text must match the pattern; otherwise an invalid date.
    static QDateTime dateFromString(const QString &text, const QString &pattern);
    static QDateTime dateFromString(const QString &text, const QString &pattern,
                                    const char *localeId);

    // Null text for an invalid date.
    static QString stringFromDate(const QDateTime &date, const QString &pattern);
    static QString stringFromDate(const QDateTime &date, const QString &pattern,
                                  const char *localeId);

    // The current local date and time.
    static QString stringFromFormat(const QString &pattern);
    static QString stringFromFormat(const QString &pattern, const char *localeId);
};
