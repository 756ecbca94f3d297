#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parameters of one request: the query's pairs, then the form body's, in
// the order sent, percent-decoded, repeated keys kept.
class RequestParams {
public:
    enum class Result { Ok, TooMany };

    // Parses a query text and, when given, a form body. More than `maxCount`
    // pairs in all gives TooMany (and no pairs).
    Result parse(std::string_view query, std::string_view formBody, int maxCount);

    bool contains(const QString &key) const;
    // The first value's decoded bytes, without a copy (valid until the next
    // parse); false when the key is absent.
    bool raw(std::string_view key, std::string_view *out) const;
    // Calls `visit` with each value's decoded bytes in the order sent; stops
    // at the first `false` it returns, and then returns false itself.
    template <typename Visit> bool eachRaw(std::string_view key, Visit visit) const {
        for (int i = find(key, 0); i >= 0; i = find(key, i + 1))
            if (!visit(bytesAt(m_pairs[std::size_t(i)].value, m_pairs[std::size_t(i)].valueSize)))
                return false;
        return true;
    }
    // The first value of the key; a null string when absent.
    QString value(const QString &key) const;
    QStringList values(const QString &key) const;
    int size() const { return int(m_pairs.size()); }

private:
    // A decoded key and value, as spans of m_bytes: one buffer for all of
    // them, and strings made only for the values asked for.
    struct Pair {
        std::uint32_t key, keySize, value, valueSize; // a body is far below 4 GiB
    };
    bool append(std::string_view text, int maxCount);
    std::size_t decode(const char *begin, const char *end);
    int find(std::string_view wanted, int from) const;
    std::string_view bytesAt(std::uint32_t at, std::uint32_t size) const {
        return std::string_view(m_bytes).substr(at, size);
    }
    QString valueAt(int index) const;

    std::string m_bytes;
    std::size_t m_used = 0; // of m_bytes, while parsing
    std::vector<Pair> m_pairs;
};
