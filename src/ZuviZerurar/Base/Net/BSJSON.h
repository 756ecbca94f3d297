#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The JSON reader and the number conversions callers use on its results.
// A parsed answer is a QVariantMap (an object) or a QVariantList (an array);
// anything else - a bare scalar, text after the top-level value, invalid JSON,
// a null text - reads as a null QVariant.
class BSJSON {
public:
    static QVariant objectWithString(const QString &text);
    static QVariant objectWithData(const QByteArray &utf8);

    // A number, a boolean or a text holding a number (leading blanks and
    // trailing characters are ignored, as "12abc" reads 12); 0 otherwise.
    // Fractions are cut toward zero, out-of-range values clamp.
    static int intValue(const QVariant &value);
    static qint64 longLongValue(const QVariant &value);
    static double doubleValue(const QVariant &value);
    static float floatValue(const QVariant &value);
    // True for a non-zero number, for true, and for a text starting (after
    // blanks, a sign and zeros) with a digit 1-9 or Y, y, T, t.
    static bool boolValue(const QVariant &value);
    // A text as it is, a number as its decimal text; null otherwise.
    static QString stringValue(const QVariant &value);

    // Strict checks of a parsed value, for answers that must be whole before
    // anything of them is used. An integer is a JSON number without a
    // fraction within 32 bits, or a text holding exactly such a number
    // (blanks around allowed); a number is any finite number or a text
    // holding exactly one; a boolean is true/false, a number, or a text
    // holding a number or one of true/false/yes/no.
    static bool isInteger(const QVariant &value);
    static bool isNumber(const QVariant &value);
    static bool isBoolean(const QVariant &value);
};
