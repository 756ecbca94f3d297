#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// The parameters of one request: the query's pairs, then the form body's, in
// the order sent, percent-decoded, repeated keys kept.
class RequestParams {
public:
    enum class Result { Ok, TooMany };

    // Parses a query text and, when given, a form body. More than `maxCount`
    // pairs in all gives TooMany (and no pairs).
    Result parse(const std::string &query, const std::string &formBody, int maxCount);

    bool contains(const QString &key) const;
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
    bool append(const std::string &text, int maxCount);
    std::size_t decode(const char *begin, const char *end);
    int find(const QByteArray &wanted, int from) const;
    QString valueAt(int index) const;

    std::string m_bytes;
    std::vector<Pair> m_pairs;
};
