#pragma once

#include <QDateTime>
#include <QString>

// The forms the app writes its parameters in, read strictly: anything else
// (a sign, blanks, an exponent, a trailing NUL) is not a value.
namespace ParamFormat {

// A plain decimal id or version: digits only, at most INT_MAX.
bool id(const QString &text, int *out);
// "id,version" as the app writes "civ" and "liv".
bool idPair(const QString &text, int *id, int *version);
// A decimal number of degrees ("-33.868820"), at most `limit` either way.
bool coordinate(const QString &text, double limit, double *out);
// Fourteen digits "yyyyMMddHHmmss" naming a real date and time, read as a
// clock time without a zone (returned as UTC, to compare with the server's).
bool timestamp(const QString &text, QDateTime *out);

} // namespace ParamFormat
