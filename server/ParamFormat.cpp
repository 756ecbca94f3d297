/*
 * Checks the text of single request parameters and converts the numeric ones, refusing anything
 * out of form before a value is used. The public functions build on the shared digit helpers and
 * keep no state, so calls do not affect each other. Each returns false for a refused text, and an
 * output counts only when the result is true.
 */
#include "ParamFormat.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace ParamFormat {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty run is refused too, which is how coordinate turns away ".5" and "5.".
bool allDigits(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength)
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// The value of a run of digits already checked (at most 18 of them).
qint64 digitsValue(std::string_view digits) {
    qint64 value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// A pattern anchored with "$" also matched before one final line break;
// values checked that way always accepted it, so it stays accepted.
std::string_view withoutFinalLineBreak(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
qint64 daysFromEpoch(qint64 year, int month, int day) {
    // Counting the year from March puts the leap day at its end, so the month offsets need no leap
    // test. 1970-01-01 becomes year 1969: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080,
    // and 4 * 146097 + 135080 - 719468 gives 0.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(qint64 year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

bool id(std::string_view text, int *out) {
    if (!allDigits(text, 10))
        return false;
    // Ten digits can exceed an int, so the value is compared as qint64 before it is narrowed:
    // "2147483647" passes, "2147483648" does not.
    const qint64 value = digitsValue(text);
    if (value > INT_MAX)
        return false;
    *out = int(value);
    return true;
}

bool idPair(std::string_view text, int *first, int *second) {
    const std::size_t comma = text.find(',');
    // The first comma splits, so "12,3,4" fails when the second id meets "3,4". With "12,x" the
    // first output is already written when this returns false.
    return comma != std::string_view::npos && comma > 0 && id(text.substr(0, comma), first) &&
           id(text.substr(comma + 1), second);
}

bool coordinate(std::string_view text, double limit, double *out) {
    const std::string_view number = withoutFinalLineBreak(text);
    std::string_view rest = number;
    if (!rest.empty() && rest.front() == '-')
        rest.remove_prefix(1);
    const std::size_t point = rest.find('.');
    const std::string_view whole = rest.substr(0, point);
    if (!allDigits(whole, 3))
        return false;
    if (point != std::string_view::npos && !allDigits(rest.substr(point + 1), 12))
        return false;
    // Correctly rounded, like every other reading of a decimal the server does.
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return false;
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return false;
    *out = value;
    return true;
}

bool version(std::string_view text) {
    // The tolerated line break is taken off before the length is checked, so it does not count
    // towards the 16.
    const std::string_view name = withoutFinalLineBreak(text);
    if (name.empty() || name.size() > 16)
        return false;
    for (char c : name)
        if (!isDigit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && c != '.' &&
            c != '_' && c != '-')
            return false;
    return true;
}

bool timestamp(std::string_view text, qint64 *secondsSinceEpoch) {
    if (text.size() != 14 || !allDigits(text, 14))
        return false;
    const qint64 year = digitsValue(text.substr(0, 4));
    const int month = int(digitsValue(text.substr(4, 2)));
    const int day = int(digitsValue(text.substr(6, 2)));
    const int hour = int(digitsValue(text.substr(8, 2)));
    const int minute = int(digitsValue(text.substr(10, 2)));
    const int second = int(digitsValue(text.substr(12, 2)));
    // The month must be checked before daysInMonth, which uses it as an array index.
    // "20240229120000" passes because 2024 is a leap year, and gives 19782 * 86400 + 43200 =
    // 1709208000.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    *secondsSinceEpoch =
        daysFromEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

} // namespace ParamFormat
