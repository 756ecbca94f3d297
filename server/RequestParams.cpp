#include "RequestParams.h"

#include <algorithm>

namespace {

int hexDigit(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c; // not a digit: kept as QByteArray::fromPercentEncoding keeps it
}

} // namespace

// Form decoding in one pass, into m_bytes: a bare '+' is a space (the app
// sends %2B for a plus), then "%XY" a byte, exactly as
// QByteArray::fromPercentEncoding reads it. Gives the decoded size.
std::size_t RequestParams::decode(const char *begin, const char *end) {
    const std::size_t size = std::size_t(end - begin);
    const std::size_t start = m_bytes.size();
    const auto at = [begin](std::size_t i) { return begin[i] == '+' ? ' ' : begin[i]; };
    for (std::size_t i = 0; i < size; ++i) {
        if (begin[i] == '%' && i + 2 < size) {
            m_bytes += char((hexDigit(at(i + 1)) << 4) | hexDigit(at(i + 2)));
            i += 2;
        } else {
            m_bytes += at(i);
        }
    }
    return m_bytes.size() - start;
}

bool RequestParams::append(const std::string &text, int maxCount) {
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *amp = std::find(p, end, '&');
        if (amp != p) {
            if (int(m_pairs.size()) >= maxCount)
                return false;
            const char *eq = std::find(p, amp, '=');
            Pair pair{};
            pair.key = std::uint32_t(m_bytes.size());
            pair.keySize = std::uint32_t(decode(p, eq));
            pair.value = std::uint32_t(m_bytes.size());
            pair.valueSize = eq == amp ? 0 : std::uint32_t(decode(eq + 1, amp));
            m_pairs.push_back(pair);
        }
        p = amp == end ? end : amp + 1;
    }
    return true;
}

RequestParams::Result RequestParams::parse(const std::string &query, const std::string &formBody,
                                           int maxCount) {
    m_bytes.clear();
    m_pairs.clear();
    m_bytes.reserve(query.size() + formBody.size());
    m_pairs.reserve(std::size_t(std::min<std::ptrdiff_t>(
        maxCount, std::count(query.begin(), query.end(), '&') +
                      std::count(formBody.begin(), formBody.end(), '&') + 2)));
    if (!append(query, maxCount) || !append(formBody, maxCount)) {
        m_bytes.clear();
        m_pairs.clear();
        return Result::TooMany;
    }
    return Result::Ok;
}

int RequestParams::find(const QByteArray &wanted, int from) const {
    for (int i = from; i < int(m_pairs.size()); ++i) {
        const Pair &pair = m_pairs[std::size_t(i)];
        if (pair.keySize == std::size_t(wanted.size()) &&
            m_bytes.compare(pair.key, pair.keySize, wanted.constData(), pair.keySize) == 0)
            return i;
    }
    return -1;
}

QString RequestParams::valueAt(int index) const {
    const Pair &pair = m_pairs[std::size_t(index)];
    // Present but empty is an empty string, never a null one.
    if (pair.valueSize == 0)
        return QString(QLatin1String(""));
    return QString::fromUtf8(m_bytes.data() + pair.value, qsizetype(pair.valueSize));
}

bool RequestParams::contains(const QString &key) const {
    return find(key.toUtf8(), 0) >= 0;
}

QString RequestParams::value(const QString &key) const {
    const int i = find(key.toUtf8(), 0);
    return i < 0 ? QString() : valueAt(i);
}

QStringList RequestParams::values(const QString &key) const {
    const QByteArray wanted = key.toUtf8();
    QStringList out;
    for (int i = find(wanted, 0); i >= 0; i = find(wanted, i + 1))
        out.append(valueAt(i));
    return out;
}
