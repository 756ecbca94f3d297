/*
 * Splits the query and then the form body into key and value spans over one decoded buffer, and
 * answers lookups by scanning those spans in order. parse sizes the buffer, append cuts each text
 * at '&' and '=', and decode writes the bytes and moves m_used on. Cutting comes before decoding,
 * so an encoded %26 or %3D stays inside its key or value.
 */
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

// Form decoding in one pass, into m_bytes (sized beforehand for the whole
// text): a bare '+' is a space (the app sends %2B for a plus), then "%XY" a
// byte, exactly as QByteArray::fromPercentEncoding reads it. Gives the
// decoded size.
std::size_t RequestParams::decode(const char *begin, const char *end) {
    const std::size_t size = std::size_t(end - begin);
    char *const start = m_bytes.data() + m_used;
    char *out = start;
    const auto at = [begin](std::size_t i) { return begin[i] == '+' ? ' ' : begin[i]; };
    for (std::size_t i = 0; i < size; ++i) {
        // An escape needs two characters after the '%': "%41" gives 'A', while a "%4" that ends
        // the text is copied as it stands. For characters that are not hex digits only the low
        // eight bits survive, so "%zz" gives the byte 0xFA.
        if (begin[i] == '%' && i + 2 < size) {
            *out++ = char((hexDigit(at(i + 1)) << 4) | hexDigit(at(i + 2)));
            i += 2;
        } else {
            *out++ = at(i);
        }
    }
    m_used += std::size_t(out - start);
    return std::size_t(out - start);
}

bool RequestParams::append(std::string_view text, int maxCount) {
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *amp = std::find(p, end, '&');
        // Nothing between two '&' is no pair and does not count towards the limit: "a=1&&b=2"
        // gives two.
        if (amp != p) {
            if (int(m_pairs.size()) >= maxCount)
                return false;
            const char *eq = std::find(p, amp, '=');
            Pair pair{};
            // The key's start is noted before decode moves m_used, the value's start after it, so
            // these steps must keep their order.
            pair.key = std::uint32_t(m_used);
            pair.keySize = std::uint32_t(decode(p, eq));
            pair.value = std::uint32_t(m_used);
            // Without an '=' there is nothing to decode, and eq + 1 would lie past amp, making
            // decode's unsigned size wrap round.
            pair.valueSize = eq == amp ? 0 : std::uint32_t(decode(eq + 1, amp));
            m_pairs.push_back(pair);
        }
        p = amp == end ? end : amp + 1;
    }
    return true;
}

RequestParams::Result RequestParams::parse(std::string_view query, std::string_view formBody,
                                           int maxCount) {
    // Decoding never lengthens a text.
    m_bytes.resize(query.size() + formBody.size());
    m_used = 0;
    m_pairs.clear();
    // One pair per '&' plus one for each text is the most there can be; maxCount caps it, so a
    // text full of '&' reserves no more than the limit.
    m_pairs.reserve(std::size_t(std::min<std::ptrdiff_t>(
        maxCount, std::count(query.begin(), query.end(), '&') +
                      std::count(formBody.begin(), formBody.end(), '&') + 2)));
    if (!append(query, maxCount) || !append(formBody, maxCount)) {
        m_bytes.clear();
        m_used = 0;
        m_pairs.clear();
        return Result::TooMany;
    }
    m_bytes.resize(m_used);
    return Result::Ok;
}

int RequestParams::find(std::string_view wanted, int from) const {
    for (int i = from; i < int(m_pairs.size()); ++i) {
        const Pair &pair = m_pairs[std::size_t(i)];
        if (bytesAt(pair.key, pair.keySize) == wanted)
            return i;
    }
    return -1;
}

QString RequestParams::valueAt(int index) const {
    const Pair &pair = m_pairs[std::size_t(index)];
    // Present but empty is an empty string, never a null one.
    if (pair.valueSize == 0)
        return QString(QLatin1String(""));
    // Bytes that are not valid UTF-8 become replacement characters here, while raw hands them out
    // unchanged.
    return QString::fromUtf8(m_bytes.data() + pair.value, qsizetype(pair.valueSize));
}

bool RequestParams::contains(const QString &key) const {
    const QByteArray wanted = key.toUtf8();
    return find(std::string_view(wanted.constData(), std::size_t(wanted.size())), 0) >= 0;
}

bool RequestParams::raw(std::string_view key, std::string_view *out) const {
    const int i = find(key, 0);
    if (i < 0)
        return false;
    *out = bytesAt(m_pairs[std::size_t(i)].value, m_pairs[std::size_t(i)].valueSize);
    return true;
}

QString RequestParams::value(const QString &key) const {
    const QByteArray bytes = key.toUtf8();
    const int i = find(std::string_view(bytes.constData(), std::size_t(bytes.size())), 0);
    return i < 0 ? QString() : valueAt(i);
}

QStringList RequestParams::values(const QString &key) const {
    const QByteArray bytes = key.toUtf8();
    const std::string_view wanted(bytes.constData(), std::size_t(bytes.size()));
    QStringList out;
    for (int i = find(wanted, 0); i >= 0; i = find(wanted, i + 1))
        out.append(valueAt(i));
    return out;
}
