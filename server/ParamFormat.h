#pragma once

#include <QtGlobal>

#include <string_view>

// The forms the app writes its parameters in, read strictly from a value's
// decoded bytes: anything else (a sign, blanks, an exponent, a trailing NUL,
// a character outside ASCII) is not a value.
namespace ParamFormat {

// A plain decimal id or version: digits only, at most INT_MAX.
bool id(std::string_view text, int *out);
// "id,version" as the app writes "civ" and "liv".
bool idPair(std::string_view text, int *id, int *version);
// A decimal number of degrees ("-33.868820": up to three digits, then up to
// twelve after the point), at most `limit` either way. One line break at the
// very end is tolerated, as the server always has.
bool coordinate(std::string_view text, double limit, double *out);
// A short plain text ("1.0.2"): 1 to 16 of [0-9A-Za-z._-], a final line break
// tolerated like a coordinate's.
bool version(std::string_view text);
// Fourteen digits "yyyyMMddHHmmss" naming a real date (years 1 to 9999) and
// time (seconds 0 to 59), read as a clock time without a zone: the seconds
// since 1970-01-01T00:00:00 of that clock time taken as UTC, to compare with
// the server's clock.
bool timestamp(std::string_view text, qint64 *secondsSinceEpoch);

} // namespace ParamFormat
