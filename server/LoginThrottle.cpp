#include "LoginThrottle.h"

void LoginThrottle::prune(std::deque<Clock::time_point> &times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= m_window)
        times.pop_front();
}

bool LoginThrottle::blocked(const QString &key, Clock::time_point now) {
    QMutexLocker lock(&m_mutex);
    const auto it = m_failures.find(key);
    if (it == m_failures.end())
        return false;
    prune(*it, now);
    return int(it->size()) >= m_maxFailures;
}

void LoginThrottle::recordFailure(const QString &key, Clock::time_point now) {
    QMutexLocker lock(&m_mutex);
    auto &times = m_failures[key];
    prune(times, now);
    times.push_back(now);
    if (int(times.size()) > m_maxFailures)
        times.pop_front(); // only the newest failures matter
    // Now and then drop keys whose failures have all expired, so the table
    // cannot grow without bound under a stream of made-up addresses.
    if (++m_sinceSweep >= 1024) {
        m_sinceSweep = 0;
        for (auto i = m_failures.begin(); i != m_failures.end();) {
            prune(*i, now);
            i = i->empty() ? m_failures.erase(i) : std::next(i);
        }
    }
}

void LoginThrottle::clear(const QString &key) {
    QMutexLocker lock(&m_mutex);
    m_failures.remove(key);
}
