#include "ZuviZerurar/Base/Common/ApikeyParameter.h"

#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Date/BSDateUtils.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

namespace {

QString coordinate(float degrees) {
    // The float widened to double, so the text shows its rounding (39.9042 ->
    // 39.904202); asprintf always writes "." whatever the C locale says.
    return QString::asprintf("%1.6f", static_cast<double>(degrees));
}

} // namespace

QVariantMap apikeyParameter() {
    return apikeyParameter(QDateTime::currentDateTime(), QvSettings::applicationSecret());
}

QVariantMap apikeyParameter(const QDateTime &when, const QString &secret) {
    // The server reads the time stamp as digits: Gregorian calendar and ASCII
    // digits whatever the user's locale.
    const QString timestamp = BSDateUtils::stringFromDate(when, QStringLiteral("yyyyMMddHHmmss"),
                                                          BSDateUtils::posixLocale);
    const int appId = BSCommon::applicationId();
    const int userId = BSCommon::userId();
    const QString version = BSCommon::softVersionNumber();
    const QString lat = coordinate(BSCommon::latitude());
    const QString lng = coordinate(BSCommon::longitude());

    QVariantMap parameters{{QStringLiteral("appId"), appId},
                           {QStringLiteral("userId"), userId},
                           {QStringLiteral("timestamp"), timestamp},
                           {QStringLiteral("appVersion"), version},
                           {QStringLiteral("lat"), lat},
                           {QStringLiteral("lng"), lng}};
    parameters.insert(QStringLiteral("apikey"),
                      BSMD5::xkey({appId, userId, timestamp, version, lat, lng}, secret));
    return parameters;
}
