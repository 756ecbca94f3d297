#pragma once

#include <QString>

class RequestParams;

// Checks the "apikey" of a request against the six signed values it carries.
class ApiSignature {
public:
    explicit ApiSignature(const QString &secret) : m_secret(secret) {}

    // True when every signed value is present and "apikey" matches; compared
    // in constant time.
    bool verify(const RequestParams &params) const;

private:
    QString m_secret;
};
