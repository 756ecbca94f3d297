/*
 * Turns the cities held in memory into one JSON text, nested as cities, their lines, and each
 * line's stations. The station entries are built first, then put into their line, which goes into
 * its city. Each entry joins a stop's times with the name and position of the station that the
 * stop points to. No file is touched here; the bytes go back to the caller.
 */
#include "CatalogueWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace datagen {

QByteArray catalogueJson(const QList<City> &cities) {
    QJsonArray cityArray;
    for (const City &c : cities) {
        QJsonArray lines;
        for (const Line &l : c.lines) {
            QJsonArray stations;
            // Goes by index because the position in the list becomes Seq: the first stop gets 1,
            // the third 3.
            for (int i = 0; i < l.stops.size(); ++i) {
                const Stop &st = l.stops[i];
                // A stop holds an index into its own city's station list, so it must be in range
                // there. A station served by two lines is written out under both, with the times
                // of the respective stop.
                const Station &s = c.stations[st.station];
                stations.append(QJsonObject{
                    {QStringLiteral("Key"), s.key},
                    {QStringLiteral("StationId"), s.id},
                    {QStringLiteral("StationName"), s.name},
                    {QStringLiteral("StationEnName"), s.nameEn},
                    {QStringLiteral("StationEnShortName"), s.nameEnShort},
                    {QStringLiteral("StationPinyinShortName"), s.pinyinShort},
                    {QStringLiteral("FirstTime"), st.firstTime},
                    {QStringLiteral("LastTime"), st.lastTime},
                    {QStringLiteral("TurnFirstTime"), st.turnFirstTime},
                    {QStringLiteral("TurnLastTime"), st.turnLastTime},
                    {QStringLiteral("Lat"), s.lat},
                    {QStringLiteral("Lng"), s.lng},
                    {QStringLiteral("Seq"), i + 1},
                });
            }
            lines.append(QJsonObject{
                {QStringLiteral("LineId"), l.id},
                {QStringLiteral("LineName"), l.name},
                {QStringLiteral("LineEnName"), l.nameEn},
                {QStringLiteral("ShortName"), l.shortName},
                {QStringLiteral("StartStation"), l.startStation},
                {QStringLiteral("EndStation"), l.endStation},
                {QStringLiteral("IsCircular"), l.circular},
                {QStringLiteral("Seq"), l.seq},
                {QStringLiteral("LineColor"), l.color},
                {QStringLiteral("Version"), l.version},
                {QStringLiteral("MetroLineStationList"), stations},
            });
        }
        cityArray.append(QJsonObject{
            {QStringLiteral("CityId"), c.id},
            {QStringLiteral("CityName"), c.name},
            {QStringLiteral("AreaCode"), c.areaCode},
            {QStringLiteral("MetroLogoUrl"), c.logoPath()},
            {QStringLiteral("MetroLineMapUrl"), c.lineMapPath()},
            {QStringLiteral("Version"), c.version},
            {QStringLiteral("Shipped"), c.shipped},
            {QStringLiteral("MetroLineList"), lines},
        });
    }
    // QJsonObject keeps its keys sorted, so the order in the output does not follow the order
    // written here.
    const QJsonObject root{{QStringLiteral("FormatVersion"), 1},
                           {QStringLiteral("Cities"), cityArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace datagen
