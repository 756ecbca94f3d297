#include "Classes/Model/User/QvUser.h"

#include <QList>
#include <QMetaType>

namespace {

const QString kUid = QStringLiteral("uid");
const QString kNickname = QStringLiteral("nickname");
const QString kEmail = QStringLiteral("email");

// A number, or a text holding a decimal integer; anything else (a list, a
// flag, archive bytes) reads 0. (The records stand alone, so this small rule
// is theirs; the preferences have their own in the platform layer.)
int integerValue(const QVariant &value) {
    static const QList<int> numberTypes = {QMetaType::Int,      QMetaType::UInt,
                                           QMetaType::LongLong, QMetaType::ULongLong,
                                           QMetaType::Double,   QMetaType::Float};
    bool ok = false;
    int result = 0;
    if (value.typeId() == QMetaType::QString)
        result = value.toString().trimmed().toInt(&ok);
    else if (numberTypes.contains(value.typeId()))
        result = value.toInt(&ok);
    return ok ? result : 0;
}

QString textValue(const QVariantMap &coder, const QString &key) {
    const auto it = coder.constFind(key);
    if (it == coder.cend() || it->typeId() != QMetaType::QString)
        return {};
    return it->toString();
}

} // namespace

QvUser::QvUser(int uid, const QString &nickname, const QString &email)
    : m_uid(uid), m_nickname(nickname), m_email(email) {}

QvUser::QvUser(const QVariantMap &coder)
    : m_uid(integerValue(coder.value(kUid))), m_nickname(textValue(coder, kNickname)),
      m_email(textValue(coder, kEmail)) {}

QVariantMap QvUser::encodeWithCoder() const {
    QVariantMap coder;
    coder.insert(kUid, m_uid);
    if (!m_nickname.isNull())
        coder.insert(kNickname, m_nickname);
    if (!m_email.isNull())
        coder.insert(kEmail, m_email);
    return coder;
}
