#include "Classes/Model/User/QvUser.h"

#include "platform/core/KeyedArchiver.h"

#include <QMetaType>

namespace {

const QString kUid = QStringLiteral("uid");
const QString kNickname = QStringLiteral("nickname");
const QString kEmail = QStringLiteral("email");

int integerValue(const QVariant &value) {
    bool ok = false;
    int result = 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        result = value.toString().trimmed().toInt(&ok);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        result = value.toInt(&ok);
        break;
    default:
        break;
    }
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

QByteArray QvUser::archivedData() const {
    return platform::KeyedArchiver::archivedDataWithRootObject(encodeWithCoder());
}

std::optional<QvUser> QvUser::unarchive(const QByteArray &data) {
    const QVariant root = platform::KeyedArchiver::unarchiveObjectWithData(data);
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return QvUser(root.toMap());
}
