/*
 * Keeps one network in a function-local static and rebuilds it when the key of city and line
 * versions differs; callers share ownership, so a replaced network lives on while a screen still
 * holds it.
 */
#include "Classes/UI/Metro/Journey/JourneyNetworkCache.h"

#include "Classes/DBHelper/MetroDBHelper.h"

#include <QStringList>

namespace JourneyNetworkCache {
namespace {
struct Held {
    std::shared_ptr<const JourneyNetwork> network;
    QString key; // city id and every line's id and version
};

Held &held() {
    static Held h;
    return h;
}
} // namespace

std::shared_ptr<const JourneyNetwork> networkForCity(int cityId, MetroDBHelper *db) {
    if (!db)
        return nullptr;
    QStringList versions = db->queryLineIdAndVersionStringArray(cityId).value_or(QStringList());
    // Sorting makes the key independent of the order in which the database returns the lines.
    versions.sort();
    const QString key = QStringLiteral("%1:%2").arg(cityId).arg(versions.join(u';'));
    if (held().network && held().key == key)
        return held().network;
    const QList<MetroLine> lines = db->queryLineDataWithCity(cityId).value_or(QList<MetroLine>());
    held() = Held{std::make_shared<JourneyNetwork>(lines), key};
    return held().network;
}

void clear() {
    held() = Held();
}

} // namespace JourneyNetworkCache
