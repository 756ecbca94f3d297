#include "AccountService.h"

#include "ServerDatabase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sodium.h>

#include <cstring>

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

} // namespace

AccountService::AccountService(int maxFailures, int windowSeconds)
    : m_throttle(maxFailures, std::chrono::seconds(windowSeconds)) {}

bool AccountService::validEmail(const QString &email) {
    if (email.size() > 254)
        return false;
    // local@domain, a dot inside the domain, no blanks, one '@'.
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return form.match(email).hasMatch();
}

AccountService::Result AccountService::registerAccount(const QString &nickname,
                                                       const QString &password,
                                                       const QString &email) {
    if (characters(nickname) < 1 || characters(nickname) > 32)
        return refused(QStringLiteral("昵称需为1到32个字符"));
    if (characters(password) < 6 || characters(password) > 64)
        return refused(QStringLiteral("密码需为6到64个字符"));
    if (!validEmail(email))
        return refused(QStringLiteral("邮箱格式不正确"));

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
    if (!hashPassword(password, &hash))
        return serverError();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO account (email, email_key, nickname, password_hash, created_at) "
        "VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(email);
    q.addBindValue(emailKey(email));
    q.addBindValue(nickname);
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!q.exec()) {
        // The unique key on the folded address settles two registrations at once.
        return taken() ? refused(QStringLiteral("该邮箱已被注册")) : serverError();
    }
    Result r;
    r.status = 200;
    r.uid = q.lastInsertId().toLongLong();
    r.nickname = nickname;
    return r;
}

AccountService::Result AccountService::login(const QString &email, const QString &password,
                                             const QString &clientAddress) {
    const QString emailThrottleKey = QStringLiteral("e:") + emailKey(email);
    const QString addressThrottleKey = QStringLiteral("a:") + clientAddress;
    if (m_throttle.blocked(emailThrottleKey) || m_throttle.blocked(addressThrottleKey))
        return refused();

    QString error;
    QSqlDatabase db = ServerDatabase::connection(&error);
    if (!db.isOpen())
        return serverError();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT uid, nickname, password_hash FROM account WHERE email_key = ?"));
    q.addBindValue(emailKey(email));
    if (!q.exec())
        return serverError();
    const bool found = q.next();
    const QByteArray hash = found ? q.value(2).toString().toLatin1() : decoyHash();
    const bool ok = verifyPassword(hash, password) && found;
    if (!ok) {
        m_throttle.recordFailure(emailThrottleKey);
        m_throttle.recordFailure(addressThrottleKey);
        return refused();
    }
    m_throttle.clear(emailThrottleKey);
    Result r;
    r.status = 200;
    r.uid = q.value(0).toLongLong();
    r.nickname = q.value(1).toString();
    return r;
}
