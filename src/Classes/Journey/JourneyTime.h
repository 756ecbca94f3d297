#pragma once

#include <QString>

class QDate;
class QDateTime;
class QTime;

// Clock times of a service day as seconds from its midnight. A day runs from
// 04:00 to 27:59: "00:30" is 24:30 of the day that started the evening before.
class JourneyTime {
public:
    static constexpr int kNone = -1;

    // "H:MM" or "HH:MM" (also "24:00" as timetables write it) to seconds;
    // kNone for "", null or anything else.
    static int parse(const QString &text);
    // A clock time of the current day to the service day's seconds.
    static int fromClock(const QTime &time);

    // Every time a rider sees or enters is China Standard Time, whatever the
    // device's zone: the instant as China's wall clock shows it.
    static QDateTime inChina(const QDateTime &instant);
    // The instant's time in China as seconds of its service day.
    static int fromInstant(const QDateTime &instant);
    // The day (in China) whose service the instant belongs to: 00:30 belongs
    // to the day before.
    static QDate serviceDate(const QDateTime &instant);
    // "HH:mm" of the clock (27:10 shows as 03:10), rounded to the minute;
    // "" for kNone.
    static QString format(int seconds);
    // Minutes rounded to the nearest; used for every figure shown.
    static int minutes(int seconds) { return (seconds + 30) / 60; }
    // Whole minutes of a clock time rounded down, for "leave by" figures.
    static QString formatFloor(int seconds);
};
