#pragma once

#include <QString>

// Counters of failures per key (an account with a client address, an address,
// an account) in the server database, so they hold across restarts and across
// the instances that share the database. A key's window starts at its first
// failure and ends `windowSeconds` later; then the count starts again.
// Every operation is one SQL statement, atomic on SQLite and PostgreSQL alike,
// so parallel requests never take more tries than the limit.
class LoginThrottle {
public:
    struct Limit {
        int max = 0;
        int windowSeconds = 0;
    };
    enum class Take { Granted, Refused, Failed };

    // Takes one try of the key's limit (counted as a failure until it is given
    // back). Refused, with the seconds until the window ends, once all are used.
    static Take take(const QString &key, Limit limit, qint64 now, int *retryAfter = nullptr);
    // Counts a failure without a limit (a refused request).
    static bool record(const QString &key, int windowSeconds, qint64 now);
    // Undoes one take: the try turned out fine.
    static bool giveBack(const QString &key);
    // Forgets the key's failures.
    static bool clear(const QString &key);
    // Failures within the key's current window; false when the database could
    // not be read.
    static bool count(const QString &key, int windowSeconds, qint64 now, int *failures);
    // Drops keys whose window ended before `olderThan`.
    static bool sweep(qint64 olderThan);

    static qint64 now();
};
