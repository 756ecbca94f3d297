#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The login and registration messages of the maker's server, and what their
// answers mean. Screens show the results; these functions hold no state.
class AccountRequest {
public:
    enum class Outcome {
        SignedIn,    // "Status" 200 with an integer "Uid": the user is stored
        Refused,     // "Status" 405
        Busy,        // no answer, not an object, no integer "Status", or a 200
                     // without an integer "Uid" or with a "Nickname" that is no text
        ServerError, // "Status" 500
        Other,       // any other "Status"
    };

    // Spaces and tabs at both ends go; line breaks and other white space stay.
    static QString trimBlanks(const QString &text);

    // The signed common parameters plus the fields, added after signing.
    static QVariantMap loginParameters(const QString &email, const QString &password);
    static QVariantMap registerParameters(const QString &nickname, const QString &password,
                                          const QString &email);

    static QString loginUrl();
    static QString registerUrl();

    // Blocking POSTs; the parsed answer or null.
    static QVariant sendLogin(const QString &email, const QString &password);
    static QVariant sendRegister(const QString &nickname, const QString &password,
                                 const QString &email);

    static Outcome outcomeOf(const QVariant &answer);

    // Keeps a signed-in answer: the process-wide user id, "Uid" under
    // CACHE_PELQIN_USER_ID (as the answer gives it) and "Nickname" under
    // CACHE_PELQIN_USER_NICK, flushed. False when the answer is not SignedIn.
    static bool storeSignedInUser(const QVariant &answer);

    // The server's "Message" of a refusal (null when it has none).
    static QString refusalMessage(const QVariant &answer);
};
