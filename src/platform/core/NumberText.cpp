/*
 * Reduces a QVariant to an int according to its stored type. Numbers and texts are range-checked
 * in a wider type before the narrowing cast, so nothing is clamped or wrapped; types not listed,
 * bool among them, yield no value.
 */
#include "platform/core/NumberText.h"

#include <QString>

#include <cmath>
#include <limits>

namespace platform {

namespace {

std::optional<int> fromLongLong(qlonglong v) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> fromText(const QString &text) {
    const QString trimmed = text.trimmed();
    // Only optional sign and ASCII digits: no hex, no exponent, no locale digits.
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign counts only in first place: "-12" passes, "1-2" does not. A lone "-" gets through
        // this loop and is refused by toLongLong.
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = trimmed.toLongLong(&ok);
    // "3000000000" parses as 64 bits and is then refused by the range check.
    return ok ? fromLongLong(v) : std::nullopt;
}

} // namespace

std::optional<int> integerValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return fromLongLong(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong v = value.toULongLong();
        // Compared while still unsigned: as a signed value, 2^64-1 would turn into -1 and pass for
        // a valid int.
        if (v > static_cast<qulonglong>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Cutting before the range test lets 2147483647.9 through as 2147483647. NaN needs its own
        // test, since it compares false with both limits and casting it is undefined.
        const double v = std::trunc(value.toDouble());
        if (!std::isfinite(v) || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    case QMetaType::QString:
        return fromText(value.toString());
    case QMetaType::QByteArray:
        return fromText(QString::fromUtf8(value.toByteArray()));
    default:
        return std::nullopt;
    }
}

} // namespace platform
