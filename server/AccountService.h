#pragma once

#include <QSemaphore>
#include <QString>

struct ServerConfig;

// Accounts: registration and sign-in against the server database. Passwords
// are kept only as argon2id hashes, and at most `hashConcurrency` hashes run
// at once (each takes 64 MiB).
//
// Failed sign-ins are counted in the database (LoginThrottle): per account and
// client address (locked past the limit: guesses from elsewhere never lock the
// owner out), per address over all accounts (refused requests count there
// too), and per account over all addresses, where they only delay further
// password checks. A sign-in is two steps, so that the delay can be waited
// for by a timer instead of a thread: beginLogin takes a try of the limits,
// and finishLogin, `delayMs` later, checks the password.
class AccountService {
public:
    struct Result {
        int status = 500; // 200, 405 or 500
        qint64 uid = 0;
        QString nickname;
        QString message;    // shown by the app as it stands on a refused registration
        int retryAfter = 0; // seconds, when a throttle refused
    };
    struct LoginTicket {
        bool proceed = false; // false: `refusal` is the answer
        Result refusal;
        int delayMs = 0; // wait this long before finishLogin
        QString email;
        QString lockKey, addressKey, accountKey;
    };

    explicit AccountService(const ServerConfig &config);

    LoginTicket beginLogin(const QString &email, const QString &clientAddress);
    Result finishLogin(const LoginTicket &ticket, const QString &password);
    // Both steps, sleeping the delay on the calling thread.
    Result login(const QString &email, const QString &password, const QString &clientAddress);

    Result registerAccount(const QString &nickname, const QString &password, const QString &email,
                           const QString &clientAddress);

    // A refused request counts towards its address's failures.
    void recordRefusal(const QString &clientAddress);

    static bool validEmail(const QString &email);

    // Seconds one password hash (or check) takes on this machine, timed at
    // the first call (before any sign-in).
    static double measureHashSeconds();

private:
    Result throttled(int retryAfter, const QString &message = QString()) const;
    void sweepNow();

    int m_maxFailures;
    int m_windowSeconds;
    int m_addressMaxFailures;
    int m_delayMaxMs;
    int m_registerMax;
    int m_registerWindowSeconds;
    QSemaphore m_hashes;
};
