#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// The response head of an HTTP request as the connection's delegate sees it.
class BSHttpURLResponse {
public:
    BSHttpURLResponse() = default;
    BSHttpURLResponse(const QUrl &url, int statusCode, qint64 expectedContentLength,
                      const QList<QPair<QByteArray, QByteArray>> &headers);

    QUrl url() const { return m_url; }
    int statusCode() const { return m_statusCode; }
    // The announced body length, or -1 when the server announced none (a
    // chunked or compressed answer).
    qint64 expectedContentLength() const { return m_expectedContentLength; }
    // A header value by case-insensitive name; null when absent.
    QByteArray headerValue(const QByteArray &name) const;
    QList<QPair<QByteArray, QByteArray>> allHeaderFields() const { return m_headers; }

private:
    QUrl m_url;
    int m_statusCode = 0;
    qint64 m_expectedContentLength = -1;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};
