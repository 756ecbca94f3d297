/*
 * Keeps the head of an answer and finds a header by walking the list from the front, so the first
 * match wins when a name is repeated.
 */
#include "ZuviZerurar/Base/Net/BSHttpURLResponse.h"

BSHttpURLResponse::BSHttpURLResponse(const QUrl &url, int statusCode, qint64 expectedContentLength,
                                     const QList<QPair<QByteArray, QByteArray>> &headers)
    : m_url(url), m_statusCode(statusCode), m_expectedContentLength(expectedContentLength),
      m_headers(headers) {}

QByteArray BSHttpURLResponse::headerValue(const QByteArray &name) const {
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
