/*
 * Keeps counters of failed tries in the table "throttle", one row per key with a count and a
 * window start. A try is counted before its outcome is known and handed back if it turns out well,
 * so parallel requests can't slip past the limit. Callers pass the time in, as seconds since the
 * epoch, and a database error is reported apart from a refusal.
 */
#include "LoginThrottle.h"

#include "ServerDatabase.h"

#include <QDateTime>
#include <QVariant>

#include <climits>

namespace {

QSqlQuery *prepared(const char *sql) {
    return ServerDatabase::preparedQuery(QLatin1String(sql));
}

bool run(QSqlQuery *q) {
    return q && q->exec();
}

} // namespace

qint64 LoginThrottle::now() {
    return QDateTime::currentSecsSinceEpoch();
}

LoginThrottle::Take LoginThrottle::take(const QString &key, Limit limit, qint64 now,
                                        int *retryAfter) {
    // Makes sure the key has a row for the update to work on. An existing row keeps its count and
    // window.
    QSqlQuery *insert = prepared("INSERT INTO throttle (key, failures, window_start) "
                                 "VALUES (?, 0, ?) ON CONFLICT (key) DO NOTHING");
    if (!insert)
        return Take::Failed;
    insert->bindValue(0, key);
    insert->bindValue(1, now);
    if (!run(insert))
        return Take::Failed;
    // One statement: the row is locked while its count is tested and raised,
    // so two requests can never both take the last try.
    QSqlQuery *update =
        prepared("UPDATE throttle SET "
                 "failures = CASE WHEN window_start <= ? THEN 1 ELSE failures + 1 END, "
                 "window_start = CASE WHEN window_start <= ? THEN ? ELSE window_start END "
                 "WHERE key = ? AND (failures < ? OR window_start <= ?)");
    if (!update)
        return Take::Failed;
    // With a window of 900 s and now at 10000, a start of 9100 or earlier has expired and the
    // count restarts at 1.
    const qint64 expired = now - limit.windowSeconds;
    update->bindValue(0, expired);
    update->bindValue(1, expired);
    update->bindValue(2, now);
    update->bindValue(3, key);
    update->bindValue(4, limit.max);
    update->bindValue(5, expired);
    if (!run(update))
        return Take::Failed;
    // No row changed means that the WHERE clause refused: tries used up, window still running.
    if (update->numRowsAffected() == 1)
        return Take::Granted;
    if (retryAfter) {
        QSqlQuery *start = prepared("SELECT window_start FROM throttle WHERE key = ?");
        *retryAfter = limit.windowSeconds;
        if (start) {
            start->bindValue(0, key);
            // If the row has gone meanwhile, the full window stands as the answer; otherwise at
            // least 1 second.
            if (run(start) && start->next())
                *retryAfter =
                    int(qMax<qint64>(1, start->value(0).toLongLong() + limit.windowSeconds - now));
            start->finish();
        }
    }
    return Take::Refused;
}

bool LoginThrottle::record(const QString &key, int windowSeconds, qint64 now) {
    // With INT_MAX as the limit, the count itself practically never refuses.
    return take(key, {INT_MAX, windowSeconds}, now) == Take::Granted;
}

bool LoginThrottle::giveBack(const QString &key) {
    // The test on failures keeps the count from going below zero.
    QSqlQuery *q =
        prepared("UPDATE throttle SET failures = failures - 1 WHERE key = ? AND failures > 0");
    if (!q)
        return false;
    q->bindValue(0, key);
    return run(q);
}

bool LoginThrottle::clear(const QString &key) {
    QSqlQuery *q = prepared("DELETE FROM throttle WHERE key = ?");
    if (!q)
        return false;
    q->bindValue(0, key);
    return run(q);
}

bool LoginThrottle::count(const QString &key, int windowSeconds, qint64 now, int *failures) {
    *failures = 0;
    QSqlQuery *q = prepared("SELECT failures, window_start FROM throttle WHERE key = ?");
    if (!q)
        return false;
    q->bindValue(0, key);
    if (!run(q))
        return false;
    // Same boundary as in take(): an expired window counts as 0.
    if (q->next() && q->value(1).toLongLong() > now - windowSeconds)
        *failures = q->value(0).toInt();
    q->finish();
    return true;
}

bool LoginThrottle::sweep(qint64 olderThan) {
    QSqlQuery *q = prepared("DELETE FROM throttle WHERE window_start <= ?");
    if (!q)
        return false;
    q->bindValue(0, olderThan);
    return run(q);
}
