/*
 * Converts between clock texts, Qt times and seconds of a service day. Each way in moves a time
 * before JourneyCosts::kServiceDayStart on by 24 hours, so times after midnight sort behind the
 * evening's; the way out wraps them back onto a 24-hour clock.
 */
#include "Classes/Journey/JourneyTime.h"

#include "Classes/Journey/JourneyCosts.h"

#include <QDateTime>
#include <QTime>

namespace {
// China keeps UTC+8 all year (no daylight saving since 1991), so no time zone
// database is needed to read its clock.
constexpr int kChinaOffset = 8 * 3600;
} // namespace

int JourneyTime::parse(const QString &text) {
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    // One or two hour digits and exactly two for the minutes, so "7:5" gives kNone.
    if (colon < 1 || colon > 2 || t.size() != colon + 3)
        return kNone;
    bool okH = false, okM = false;
    const int h = t.left(colon).toInt(&okH);
    const int m = t.mid(colon + 1).toInt(&okM);
    if (!okH || !okM || h < 0 || m < 0 || m > 59 || h > 24 || (h == 24 && m != 0))
        return kNone;
    // toInt also takes a sign, so "+5:30" gets this far and only this digit check rejects it.
    for (QChar c : t)
        if (c != QLatin1Char(':') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return kNone;
    // "00:30" gives 1800 and becomes 88200; "24:00" is already 86400 and stays, the same value
    // "00:00" ends up with.
    int seconds = (h * 60 + m) * 60;
    if (seconds < JourneyCosts::kServiceDayStart)
        seconds += 24 * 3600;
    return seconds;
}

int JourneyTime::fromClock(const QTime &time) {
    int seconds = time.msecsSinceStartOfDay() / 1000;
    if (seconds < JourneyCosts::kServiceDayStart)
        seconds += 24 * 3600;
    return seconds;
}

QDateTime JourneyTime::inChina(const QDateTime &instant) {
    return instant.toOffsetFromUtc(kChinaOffset);
}

int JourneyTime::fromInstant(const QDateTime &instant) {
    return fromClock(inChina(instant).time());
}

QDate JourneyTime::serviceDate(const QDateTime &instant) {
    const QDateTime china = inChina(instant);
    const QDate date = china.date();
    // Same threshold as fromClock, so this date and fromInstant's seconds describe one instant
    // together.
    return china.time().msecsSinceStartOfDay() / 1000 < JourneyCosts::kServiceDayStart
               ? date.addDays(-1)
               : date;
}

namespace {
QString clock(int minutes) {
    minutes %= 24 * 60;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString JourneyTime::format(int seconds) {
    if (seconds < 0)
        return QString();
    // 86399 rounds to minute 1440 and shows as 00:00, where formatFloor gives 23:59.
    return clock(minutes(seconds));
}

QString JourneyTime::formatFloor(int seconds) {
    if (seconds < 0)
        return QString();
    return clock(seconds / 60);
}
