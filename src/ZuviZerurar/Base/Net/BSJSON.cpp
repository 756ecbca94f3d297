/*
 * Parses JSON text into variant maps and lists, and reads loosely typed values as numbers,
 * booleans or text. The conversions build on one another: intValue() goes through longLongValue(),
 * floatValue() through doubleValue(), and numeric text ends in leadingNumber(). They give a
 * default instead of failing, so "12abc" reads as 12. The type tests are stricter and want the
 * whole text to fit, so they can tell bad input from a real 0.
 */
#include "ZuviZerurar/Base/Net/BSJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

QVariant BSJSON::objectWithString(const QString &text) {
    if (text.isNull())
        return {};
    return objectWithData(text.toUtf8());
}

// Null stands for a failure; an empty object or array comes back as an empty map or list instead.
QVariant BSJSON::objectWithData(const QByteArray &utf8) {
    if (utf8.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    if (doc.isObject())
        return doc.object().toVariantMap();
    if (doc.isArray())
        return doc.array().toVariantList();
    return {};
}

namespace {

bool isBlank(QChar c) {
    return c.isSpace();
}

// The leading decimal number of a text ("  -12.5e1xyz" -> -125), or 0.
double leadingNumber(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text.at(i)))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    // isDigit() also accepts digits of other scripts, so the code check limits this to 0 to 9.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == u'.') {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            ++j;
            ++frac;
        }
        // A point counts with a digit on either side: "5." and ".5" are read, a lone "." is not.
        if (frac > 0 || digits > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j;
        // An exponent without digits is left out, so "12e+" still reads as 12.
        if (j > expStart)
            i = j;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(QStringView(text).mid(start, i - start), &ok);
    return ok ? v : 0;
}

// Casting a double outside the range of T is undefined, so the limits are handled first: for
// qint64, 1e30 gives the maximum and -2.7 gives -2. The test uses >= because that maximum rounds
// up to 2^63 as a double, which no longer fits.
template <typename T> T clampTruncate(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(std::trunc(v));
}

} // namespace

double BSJSON::doubleValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return leadingNumber(value.toString());
    case QMetaType::QByteArray:
        return leadingNumber(QString::fromUtf8(value.toByteArray()));
    default:
        return 0;
    }
}

// Integer types listed here skip the detour through double, which is exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992. A ULongLong does take it, and is clamped
// rather than wrapped to a negative number.
qint64 BSJSON::longLongValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    default:
        return clampTruncate<qint64>(doubleValue(value));
    }
}

// Values out of range stick at the limits: 3000000000 gives 2147483647.
int BSJSON::intValue(const QVariant &value) {
    const qint64 v = longLongValue(value);
    return int(
        std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float BSJSON::floatValue(const QVariant &value) {
    return float(doubleValue(value));
}

bool BSJSON::boolValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        // After blanks, one sign and leading zeros, the first character decides: "007" and "yes"
        // are true, "-0" and "no" are false, and so is "0.5", which as a number would be true.
        qsizetype i = 0;
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
            ++i;
        while (i < text.size() && text.at(i) == u'0')
            ++i;
        if (i >= text.size())
            return false;
        const QChar c = text.at(i);
        return (c >= u'1' && c <= u'9') || c == u'Y' || c == u'y' || c == u'T' || c == u't';
    }
    default:
        return doubleValue(value) != 0;
    }
}

QString BSJSON::stringValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Whole numbers are written in full, as the 'g' format would turn 1e15 into an exponent
        // form. The bound lies below 2^53, so the conversion to qint64 is exact.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

namespace {

bool isNumberType(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool inIntRange(double v) {
    return v >= double(std::numeric_limits<int>::min()) &&
           v <= double(std::numeric_limits<int>::max());
}

} // namespace

bool BSJSON::isInteger(const QVariant &value) {
    if (isNumberType(value)) {
        const double v = value.toDouble();
        return std::isfinite(v) && std::trunc(v) == v && inIntRange(v);
    }
    if (value.typeId() != QMetaType::QString)
        return false;
    // Ten digits suffice for an int; "9999999999" fits the pattern and is then refused by the
    // range test. Eleven digits are refused even when they start with zeros.
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]{1,10}\\s*$"));
    return integer.match(value.toString()).hasMatch() && inIntRange(doubleValue(value));
}

bool BSJSON::isNumber(const QVariant &value) {
    if (isNumberType(value))
        return std::isfinite(value.toDouble());
    if (value.typeId() != QMetaType::QString)
        return false;
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    return number.match(value.toString()).hasMatch() && std::isfinite(doubleValue(value));
}

// Finite numbers pass whatever their value. Among words only the four listed do: "yep" is refused
// here although boolValue() reads it as true.
bool BSJSON::isBoolean(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool || isNumber(value))
        return true;
    if (value.typeId() != QMetaType::QString)
        return false;
    static const QRegularExpression word(QStringLiteral("^\\s*(true|false|yes|no)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(value.toString()).hasMatch();
}
