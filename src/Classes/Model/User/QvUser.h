#pragma once

#include <QDebug>
#include <QString>
#include <QVariantMap>

// A user account of the maker's server: its id, nickname and e-mail address.
// A value class; archivable under the keys "uid" (a number), "nickname" and
// "email" (as archive bytes through RecordArchive, beside the store).
class QvUser {
public:
    QvUser() = default;
    QvUser(int uid, const QString &nickname, const QString &email);
    // Decodes a keyed archive. A missing text stays null (not ""); a "uid"
    // that is not a number, or a text holding none, reads 0.
    explicit QvUser(const QVariantMap &coder);

    static QvUser initWithCoder(const QVariantMap &coder) { return QvUser(coder); }
    QVariantMap encodeWithCoder() const;

    int uid() const { return m_uid; }
    void setUid(int uid) { m_uid = uid; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString &nickname) { m_nickname = nickname; }
    QString email() const { return m_email; }
    void setEmail(const QString &email) { m_email = email; }

    friend bool operator==(const QvUser &a, const QvUser &b) {
        return a.m_uid == b.m_uid && a.m_nickname == b.m_nickname && a.m_email == b.m_email &&
               a.m_nickname.isNull() == b.m_nickname.isNull() &&
               a.m_email.isNull() == b.m_email.isNull();
    }

private:
    int m_uid = 0;
    QString m_nickname;
    QString m_email;
};

// For test failures and logs (the e-mail address is a user's own: tests only).
inline QDebug operator<<(QDebug debug, const QvUser &value) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "QvUser(" << value.uid() << ' ' << value.nickname() << ' ' << value.email()
                    << ')';
    return debug;
}
