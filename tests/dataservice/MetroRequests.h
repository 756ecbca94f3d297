#pragma once

#include "Classes/Common/ServerApi.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"

// The two metro data requests as the app sends them, made blocking with the
// limits of metro data (the app uses its connection object; the request and
// the answer are the same).
namespace MetroRequests {

// What the city screen sends to install a city.
inline QVariant cityData(int cityId) {
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("cityId"), cityId);
    return BSHttpURLConnection::requestData(
        QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kCityData),
        BSHttpURLConnection::stringParameter(parameters), 2, BSNetworkSession::Answer::MetroData);
}

// What the home screen sends for a city the store holds.
inline QVariant update(int cityId) {
    MetroDBHelper *db = MetroDBHelper::instance();
    const std::optional<MetroCity> city = db->queryCityData(cityId);
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("civ"),
                      QStringLiteral("%1,%2").arg(cityId).arg(city ? city->cityVersion() : 0));
    QString body = BSHttpURLConnection::stringParameter(parameters);
    for (const QString &line : db->queryLineIdAndVersionStringArray(cityId).value_or(QStringList()))
        body += QStringLiteral("&liv=") + line;
    return BSHttpURLConnection::requestData(QvSettings::serverBaseUrl() +
                                                QLatin1String(ServerApi::kLineUpdate),
                                            body, 2, BSNetworkSession::Answer::MetroData);
}

} // namespace MetroRequests
