#include "ParamFormat.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace ParamFormat {

namespace {

bool allDigits(QStringView text, int maxLength) {
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

bool id(const QString &text, int *out) {
    if (!allDigits(text, 10))
        return false;
    const qlonglong value = text.toLongLong();
    if (value > INT_MAX)
        return false;
    *out = int(value);
    return true;
}

bool idPair(const QString &text, int *first, int *second) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return comma > 0 && id(text.left(comma), first) && id(text.mid(comma + 1), second);
}

bool coordinate(const QString &text, double limit, double *out) {
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,3}(\\.[0-9]{1,12})?$"));
    if (!form.match(text).hasMatch())
        return false;
    const double value = text.toDouble();
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return false;
    *out = value;
    return true;
}

bool timestamp(const QString &text, QDateTime *out) {
    if (text.size() != 14 || !allDigits(text, 14))
        return false;
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    const QTime time(text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

} // namespace ParamFormat
