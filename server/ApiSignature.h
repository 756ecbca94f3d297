#pragma once

#include <QDateTime>
#include <QString>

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
        : m_secret(secret), m_applicationId(applicationId),
          m_windowSeconds(timestampWindowSeconds) {}

    // Every signed value present and "apikey" matching (compared in constant
    // time); then the application id is ours, the user id a plain decimal, the
    // time stamp a real date and time within the window around `nowUtc`, the
    // version a short plain text and the position within range.
    Verdict check(const RequestParams &params,
                  const QDateTime &nowUtc = QDateTime::currentDateTimeUtc()) const;

    // True when every signed value is present and "apikey" matches.
    bool verify(const RequestParams &params) const;

private:
    QString m_secret;
    int m_applicationId;
    int m_windowSeconds;
};
