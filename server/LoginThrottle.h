#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <deque>

// Counts failed logins per key (an e-mail address or a client address) over a
// sliding window. Thread-safe.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(int maxFailures, std::chrono::seconds window)
        : m_maxFailures(maxFailures), m_window(window) {}

    // True while the key has used up its failures within the window.
    bool blocked(const QString &key, Clock::time_point now = Clock::now());
    void recordFailure(const QString &key, Clock::time_point now = Clock::now());
    void clear(const QString &key);

private:
    void prune(std::deque<Clock::time_point> &times, Clock::time_point now) const;

    QMutex m_mutex;
    int m_maxFailures;
    std::chrono::seconds m_window;
    QHash<QString, std::deque<Clock::time_point>> m_failures;
    int m_sinceSweep = 0;
};
