#include "RequestParams.h"

#include <QByteArray>

#include <algorithm>

namespace {

QString decode(const char *begin, const char *end) {
    QByteArray bytes(begin, end - begin);
    bytes.replace('+', ' '); // form encoding: a bare '+' is a space; the app sends %2B
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

bool RequestParams::append(const std::string &text, int maxCount) {
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *amp = std::find(p, end, '&');
        if (amp != p) {
            if (m_pairs.size() >= maxCount)
                return false;
            const char *eq = std::find(p, amp, '=');
            m_pairs.append(
                {decode(p, eq), eq == amp ? QString(QLatin1String("")) : decode(eq + 1, amp)});
        }
        p = amp == end ? end : amp + 1;
    }
    return true;
}

RequestParams::Result RequestParams::parse(const std::string &query, const std::string &formBody,
                                           int maxCount) {
    m_pairs.clear();
    if (!append(query, maxCount) || !append(formBody, maxCount)) {
        m_pairs.clear();
        return Result::TooMany;
    }
    return Result::Ok;
}

bool RequestParams::contains(const QString &key) const {
    for (const auto &pair : m_pairs)
        if (pair.first == key)
            return true;
    return false;
}

QString RequestParams::value(const QString &key) const {
    for (const auto &pair : m_pairs)
        if (pair.first == key)
            return pair.second;
    return QString();
}

QStringList RequestParams::values(const QString &key) const {
    QStringList out;
    for (const auto &pair : m_pairs)
        if (pair.first == key)
            out.append(pair.second);
    return out;
}
