#include "AccountService.h"

#include "LoginThrottle.h"
#include "ServerConfig.h"
#include "ServerDatabase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

int characters(const QString &text) {
    return int(text.toUcs4().size());
}

QString emailKey(const QString &email) {
    return email.toCaseFolded();
}

bool hashPassword(const QString &password, QByteArray *hash) {
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    *hash = QByteArray(out);
    sodium_memzero(out, sizeof out);
    return true;
}

bool verifyPassword(const QByteArray &hash, const QString &password) {
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) ==
           0;
}

// Hash of a random password: a login for an unknown address costs as much as
// one for a known address, so timing does not tell which addresses exist.
const QByteArray &decoyHash() {
    static const QByteArray hash = [] {
        QByteArray h;
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        hashPassword(QString::fromLatin1(QByteArray(reinterpret_cast<char *>(random), 16).toHex()),
                     &h);
        return h;
    }();
    return hash;
}

AccountService::Result refused(const QString &message = QString()) {
    AccountService::Result r;
    r.status = 405;
    r.message = message;
    return r;
}

AccountService::Result serverError() {
    return AccountService::Result{};
}

// Runs the argon2 work while holding one of the hash slots.
class HashSlot {
public:
    explicit HashSlot(QSemaphore &pool) : m_pool(pool) { m_pool.acquire(); }
    ~HashSlot() { m_pool.release(); }

private:
    QSemaphore &m_pool;
};

std::atomic<int> g_sinceSweep{0};

} // namespace

AccountService::AccountService(const ServerConfig &config)
    : m_maxFailures(config.loginMaxFailures), m_windowSeconds(config.loginWindowSeconds),
      m_addressMaxFailures(config.addressMaxFailures), m_delayMaxMs(config.loginDelayMaxMs),
      m_registerMax(config.registerMaxPerAddress),
      m_registerWindowSeconds(config.registerWindowSeconds), m_hashes(config.hashConcurrency) {}

bool AccountService::validEmail(const QString &email) {
    if (email.size() > 254)
        return false;
    // local@domain, a dot inside the domain, no blanks, one '@'.
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return form.match(email).hasMatch();
}

double AccountService::measureHashSeconds() {
    // The decoy is the hash timed: made here, the first sign-in for an unknown
    // address does not pay for it, and the start costs no hash of its own.
    static const double seconds = [] {
        const auto start = std::chrono::steady_clock::now();
        decoyHash();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }();
    return seconds;
}

AccountService::Result AccountService::throttled(int retryAfter, const QString &message) const {
    Result r = refused(message);
    r.retryAfter = qMax(1, retryAfter);
    return r;
}

void AccountService::sweepNow() {
    // Now and then drop the counters whose window has long ended, so made-up
    // accounts and addresses cannot grow the table without bound.
    if (g_sinceSweep.fetch_add(1) % 512 != 0)
        return;
    const int longest = std::max(m_windowSeconds, m_registerWindowSeconds);
    LoginThrottle::sweep(LoginThrottle::now() - longest);
}

void AccountService::recordRefusal(const QString &clientAddress) {
    // Nobody waits for this answer: a count that fails is told to the operator.
    if (!LoginThrottle::record(QStringLiteral("a:") + clientAddress, m_windowSeconds,
                               LoginThrottle::now()))
        qWarning("warning: a refused request could not be counted against its address");
}

AccountService::LoginTicket AccountService::beginLogin(const QString &email,
                                                       const QString &clientAddress) {
    LoginTicket ticket;
    ticket.email = email;
    if (email.size() > 254) {
        // No account has such an address; not worth a counter of its own.
        recordRefusal(clientAddress);
        ticket.refusal = refused();
        return ticket;
    }
    const QString account = emailKey(email);
    ticket.lockKey = QStringLiteral("l:") + clientAddress + QLatin1Char(' ') + account;
    ticket.addressKey = QStringLiteral("a:") + clientAddress;
    ticket.accountKey = QStringLiteral("e:") + account;
    const qint64 now = LoginThrottle::now();
    sweepNow();

    // The try is taken before the password is checked: parallel guesses on one
    // account from one address get at most the limit of checks between them.
    int retryAfter = 0;
    switch (
        LoginThrottle::take(ticket.lockKey, {m_maxFailures, m_windowSeconds}, now, &retryAfter)) {
    case LoginThrottle::Take::Failed:
        ticket.refusal = serverError();
        return ticket;
    case LoginThrottle::Take::Refused:
        ticket.refusal = throttled(retryAfter);
        return ticket;
    case LoginThrottle::Take::Granted:
        break;
    }
    switch (LoginThrottle::take(ticket.addressKey, {m_addressMaxFailures, m_windowSeconds}, now,
                                &retryAfter)) {
    case LoginThrottle::Take::Failed:
        LoginThrottle::giveBack(ticket.lockKey);
        ticket.refusal = serverError();
        return ticket;
    case LoginThrottle::Take::Refused:
        LoginThrottle::giveBack(ticket.lockKey);
        ticket.refusal = throttled(retryAfter);
        return ticket;
    case LoginThrottle::Take::Granted:
        break;
    }
    // Failures from everywhere only slow the account's checks down: 250 ms
    // past the free tries, doubling up to the configured ceiling.
    int failures = 0;
    if (!LoginThrottle::count(ticket.accountKey, m_windowSeconds, now, &failures)) {
        LoginThrottle::giveBack(ticket.addressKey);
        LoginThrottle::giveBack(ticket.lockKey);
        ticket.refusal = serverError();
        return ticket;
    }
    if (failures >= m_maxFailures && m_delayMaxMs > 0) {
        const int doublings = std::min(failures - m_maxFailures, 16);
        ticket.delayMs = int(std::min<qint64>(qint64(250) << doublings, m_delayMaxMs));
    }
    ticket.proceed = true;
    return ticket;
}

AccountService::Result AccountService::finishLogin(const LoginTicket &ticket,
                                                   const QString &password) {
    if (!ticket.proceed)
        return ticket.refusal;
    QString error;
    QSqlDatabase db = ServerDatabase::connection(&error);
    if (!db.isOpen())
        return serverError();
    bool found = false;
    qint64 uid = 0;
    QString nickname;
    QByteArray hash;
    {
        // Read and closed before anything is written: on SQLite a statement
        // left open keeps its read snapshot, and once another connection has
        // written since, this connection's next write fails at once (busy)
        // instead of waiting its turn.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(
            QStringLiteral("SELECT uid, nickname, password_hash FROM account WHERE email_key = ?"));
        q.addBindValue(emailKey(ticket.email));
        if (!q.exec())
            return serverError();
        found = q.next();
        if (found) {
            uid = q.value(0).toLongLong();
            nickname = q.value(1).toString();
            hash = q.value(2).toString().toLatin1();
        }
    }
    bool ok = false;
    {
        HashSlot slot(m_hashes);
        ok = verifyPassword(found ? hash : decoyHash(), password) && found;
    }
    if (!ok) {
        // The tries taken stay counted as failures; a failure that cannot be
        // counted is no answer to give.
        if (!LoginThrottle::record(ticket.accountKey, m_windowSeconds, LoginThrottle::now()))
            return serverError();
        return refused();
    }
    // The right password signs in even if the counters cannot be lowered:
    // left as they are, they only err on the safe side.
    LoginThrottle::clear(ticket.lockKey);
    LoginThrottle::giveBack(ticket.addressKey);
    Result r;
    r.status = 200;
    r.uid = uid;
    r.nickname = nickname;
    return r;
}

AccountService::Result AccountService::login(const QString &email, const QString &password,
                                             const QString &clientAddress) {
    const LoginTicket ticket = beginLogin(email, clientAddress);
    if (ticket.proceed && ticket.delayMs > 0)
        QThread::msleep(ulong(ticket.delayMs));
    return finishLogin(ticket, password);
}

AccountService::Result AccountService::registerAccount(const QString &nickname,
                                                       const QString &password,
                                                       const QString &email,
                                                       const QString &clientAddress) {
    if (characters(nickname) < 1 || characters(nickname) > 32)
        return refused(QStringLiteral("昵称需为1到32个字符"));
    if (characters(password) < 6 || characters(password) > 64)
        return refused(QStringLiteral("密码需为6到64个字符"));
    if (!validEmail(email))
        return refused(QStringLiteral("邮箱格式不正确"));

    const qint64 now = LoginThrottle::now();
    sweepNow();
    const QString busy = QStringLiteral("注册过于频繁，请稍后再试");
    // An address that is guessing passwords or sending refused requests does
    // not get to create accounts either.
    int addressFailures = 0;
    if (!LoginThrottle::count(QStringLiteral("a:") + clientAddress, m_windowSeconds, now,
                              &addressFailures))
        return serverError();
    if (addressFailures >= m_addressMaxFailures)
        return throttled(m_windowSeconds, busy);
    int retryAfter = 0;
    switch (LoginThrottle::take(QStringLiteral("r:") + clientAddress,
                                {m_registerMax, m_registerWindowSeconds}, now, &retryAfter)) {
    case LoginThrottle::Take::Failed:
        return serverError();
    case LoginThrottle::Take::Refused:
        return throttled(retryAfter, busy);
    case LoginThrottle::Take::Granted:
        break;
    }

    QString error;
    QSqlDatabase db = ServerDatabase::connection(&error);
    if (!db.isOpen())
        return serverError();
    auto taken = [&db, &email] {
        QSqlQuery exists(db);
        exists.prepare(QStringLiteral("SELECT 1 FROM account WHERE email_key = ?"));
        exists.addBindValue(emailKey(email));
        return exists.exec() && exists.next();
    };
    if (taken())
        return refused(QStringLiteral("该邮箱已被注册"));
    QByteArray hash;
    {
        HashSlot slot(m_hashes);
        if (!hashPassword(password, &hash))
            return serverError();
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO account (email, email_key, nickname, password_hash, created_at) "
        "VALUES (?, ?, ?, ?, ?) RETURNING uid"));
    q.addBindValue(email);
    q.addBindValue(emailKey(email));
    q.addBindValue(nickname);
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!q.exec() || !q.next()) {
        // The unique key on the folded address settles two registrations at once.
        return taken() ? refused(QStringLiteral("该邮箱已被注册")) : serverError();
    }
    Result r;
    r.status = 200;
    r.uid = q.value(0).toLongLong();
    r.nickname = nickname;
    return r;
}
