#pragma once

#include <QString>
#include <QVariantList>

// The request signature and the upper-case hexadecimal MD5 digest.
class BSMD5 {
public:
    // MD5 of the text's bytes as 32 upper-case hexadecimal digits. Callers pass
    // ASCII; other characters are digested as UTF-8.
    static QString md5String(const QString &text);

    // Signature over the ordered values with the configured application secret.
    static QString xkey(const QVariantList &values);
    // The same with an explicit secret (the server holds its own copy).
    static QString xkey(const QVariantList &values, const QString &secret);
};
