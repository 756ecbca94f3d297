#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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
    int size() const { return m_pairs.size(); }

private:
    bool append(const std::string &text, int maxCount);
    QList<QPair<QString, QString>> m_pairs;
};
