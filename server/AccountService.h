#pragma once

#include "LoginThrottle.h"

#include <QString>

// Accounts: registration and sign-in against the server database. Passwords
// are kept only as argon2id hashes.
class AccountService {
public:
    struct Result {
        int status = 500; // 200, 405 or 500
        qint64 uid = 0;
        QString nickname;
        QString message; // shown by the app as it stands on a refused registration
    };

    AccountService(int maxFailures, int windowSeconds);

    Result registerAccount(const QString &nickname, const QString &password, const QString &email);
    Result login(const QString &email, const QString &password, const QString &clientAddress);

    static bool validEmail(const QString &email);

private:
    LoginThrottle m_throttle;
};
