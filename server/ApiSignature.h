#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string_view>

class RequestParams;

// Checks the common parameters of a signed request: the "apikey" against the
// six signed values, then the values themselves as the app writes them.
class ApiSignature {
public:
    struct Verdict {
        int status = 200; // 200, 400 (a malformed value) or 405 (refused)
        QString reason;   // for the log and the answer's "Message"
        bool ok() const { return status == 200; }
    };

    ApiSignature(const QString &secret, int applicationId, int timestampWindowSeconds)
        : m_secret(secret), m_secretBytes(secret.toUtf8()), m_applicationId(applicationId),
          m_windowSeconds(timestampWindowSeconds) {}

    // Every signed value present and "apikey" matching (compared in constant
    // time); then the application id is ours, the user id a plain decimal, the
    // time stamp a real date and time within the window around the server's
    // clock (`nowMsecsUtc`, milliseconds since the epoch), the version a short
    // plain text and the position within range.
    Verdict check(const RequestParams &params,
                  qint64 nowMsecsUtc = QDateTime::currentMSecsSinceEpoch()) const;

    // True when every signed value is present and "apikey" matches.
    bool verify(const RequestParams &params) const;

    // The "apikey" the app computes for these signed values (32 upper-case
    // hexadecimal digits), from their bytes as sent.
    QByteArray expectedKey(const std::string_view (&values)[6]) const;

private:
    QString m_secret;
    QByteArray m_secretBytes;
    int m_applicationId;
    int m_windowSeconds;
};
