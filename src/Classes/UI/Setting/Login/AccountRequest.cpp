/*
 * Builds the sign-in and registration requests, posts them, and sorts the server's answer into an
 * Outcome. The parameter and URL builders feed the two send functions; the QVariant that comes
 * back goes to outcomeOf, which decides by type and "Status" alone. storeSignedInUser runs the
 * same test before it writes, so what counts as a usable sign-in is defined in one place.
 */
#include "Classes/UI/Setting/Login/AccountRequest.h"

#include "Classes/Common/Common.h"
#include "Classes/Common/ServerApi.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "platform/core/UserDefaults.h"

namespace {

const QString kUserIdKey = QStringLiteral("CACHE_PELQIN_USER_ID");
const QString kUserNickKey = QStringLiteral("CACHE_PELQIN_USER_NICK");

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// Narrows a window from both ends and copies it once: "  a b\t" (6 characters) ends with begin 2
// and end 5, giving "a b". For text of blanks only, begin reaches end, the second loop does not
// run, and the result is empty, which a caller can test with isEmpty().
QString AccountRequest::trimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QVariantMap AccountRequest::loginParameters(const QString &email, const QString &password) {
    QVariantMap parameters = apikeyParameter();
    // insert() replaces a value already held under the same key, so these fields win over a common
    // parameter of that name.
    parameters.insert(QStringLiteral("email"), email);
    parameters.insert(QStringLiteral("password"), password);
    return parameters;
}

QVariantMap AccountRequest::registerParameters(const QString &nickname, const QString &password,
                                               const QString &email) {
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("nickname"), nickname);
    parameters.insert(QStringLiteral("password"), password);
    parameters.insert(QStringLiteral("email"), email);
    return parameters;
}

QString AccountRequest::loginUrl() {
    return QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kLogin);
}

QString AccountRequest::registerUrl() {
    return QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kRegister);
}

QVariant AccountRequest::sendLogin(const QString &email, const QString &password) {
    return BSHttpURLConnection::requestData(loginUrl(), loginParameters(email, password),
                                            BSHttpURLConnection::MethodPost);
}

QVariant AccountRequest::sendRegister(const QString &nickname, const QString &password,
                                      const QString &email) {
    return BSHttpURLConnection::requestData(registerUrl(),
                                            registerParameters(nickname, password, email),
                                            BSHttpURLConnection::MethodPost);
}

AccountRequest::Outcome AccountRequest::outcomeOf(const QVariant &answer) {
    // A null QVariant, as a failed request gives, is no map either and leaves here, so callers
    // need no null check of their own.
    if (answer.typeId() != QMetaType::QVariantMap)
        return Outcome::Busy;
    const QVariantMap map = answer.toMap();
    const auto status = map.constFind(QStringLiteral("Status"));
    // A status that is no integer ("ok", a list) is no status at all.
    if (status == map.cend() || !BSJSON::isInteger(*status))
        return Outcome::Busy;
    switch (BSJSON::intValue(*status)) {
    case 200: {
        // A sign-in without a readable id (or with a nickname that is no
        // text) cannot be kept: the server failed us.
        const auto uid = map.constFind(QStringLiteral("Uid"));
        const auto nickname = map.constFind(QStringLiteral("Nickname"));
        // "Uid" is required and "Nickname" optional: 200 with "Uid" 7 alone is SignedIn, while the
        // same answer with "Nickname" 5 is Busy.
        const bool whole = uid != map.cend() && BSJSON::isInteger(*uid) &&
                           (nickname == map.cend() || nickname->typeId() == QMetaType::QString);
        return whole ? Outcome::SignedIn : Outcome::Busy;
    }
    case 405:
        return Outcome::Refused;
    case 500:
        return Outcome::ServerError;
    default:
        return Outcome::Other;
    }
}

bool AccountRequest::storeSignedInUser(const QVariant &answer) {
    if (outcomeOf(answer) != Outcome::SignedIn)
        return false;
    // Past the test above, "Uid" is known to be present and an integer, so it is read without
    // further checks.
    const QVariantMap map = answer.toMap();
    const QVariant uid = map.value(QStringLiteral("Uid"));
    Common::setUserID(BSJSON::intValue(uid));
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(uid, kUserIdKey);
    // A null nickname removes the key rather than leaving it alone; otherwise the nickname of an
    // earlier user would stay beside the new user's id.
    const QString nickname = BSJSON::stringValue(map.value(QStringLiteral("Nickname")));
    if (nickname.isNull())
        defaults.removeObjectForKey(kUserNickKey);
    else
        defaults.setObject(nickname, kUserNickKey);
    defaults.synchronize();
    return true;
}

QString AccountRequest::refusalMessage(const QVariant &answer) {
    if (answer.typeId() != QMetaType::QVariantMap)
        return {};
    return BSJSON::stringValue(answer.toMap().value(QStringLiteral("Message")));
}
