/*
 * Builds a catalogue from the inside out as plain JSON values: stations go into a line, lines into
 * a city, cities into the root object, which is then written to a file. No state is shared, so a
 * test can alter what one step returns before passing it to the next. Ids are chosen by the caller
 * and nothing checks that they are unique.
 */
#pragma once

// Small catalogues in the generator's format, built in code for the case at hand.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Most texts derive from the id: 7 gives "s7", "Station 7", "S7" and "z7". The first time fills
// both directions, while the last time of the turn direction stays an empty string.
inline QJsonObject catStation(int id, const QString &name, int seq, double lat, double lng,
                              const QString &first = QStringLiteral("05:30"),
                              const QString &last = QStringLiteral("23:00")) {
    return {{"Key", QStringLiteral("s%1").arg(id)},
            {"StationId", id},
            {"StationName", name},
            {"StationEnName", QStringLiteral("Station %1").arg(id)},
            {"StationEnShortName", QStringLiteral("S%1").arg(id)},
            {"StationPinyinShortName", QStringLiteral("z%1").arg(id)},
            {"FirstTime", first},
            {"LastTime", last},
            {"TurnFirstTime", first},
            {"TurnLastTime", QString(QLatin1String(""))},
            {"Lat", lat},
            {"Lng", lng},
            {"Seq", seq}};
}

// A line with `count` stations numbered from `firstStation`.
inline QJsonObject catLine(int id, const QString &name, int seq, int version, int firstStation,
                           int count) {
    // With firstStation 10 and count 3 the ids are 10, 11 and 12, Seq runs from 1 to 3 and the
    // latitudes are 39.9, 39.91 and 39.92. With count 0, StartStation and EndStation are left out,
    // as an undefined value is not inserted.
    QJsonArray stations;
    for (int i = 0; i < count; ++i)
        stations.append(catStation(firstStation + i, QStringLiteral("%1站%2").arg(name).arg(i + 1),
                                   i + 1, 39.9 + 0.01 * i, 116.3 + 0.01 * i));
    return {{"LineId", id},
            {"LineName", name},
            {"LineEnName", QStringLiteral("Line %1").arg(id)},
            {"ShortName", QString::number(id)},
            {"StartStation", stations.first().toObject().value("StationName")},
            {"EndStation", stations.last().toObject().value("StationName")},
            {"IsCircular", false},
            {"Seq", seq},
            {"LineColor", "0,146,188"},
            {"Version", version},
            {"MetroLineStationList", stations}};
}

// Only the city with id 1 is marked as shipped. The area code is "0" and ten times the id, so 3
// gives "030".
inline QJsonObject catCity(int id, const QString &name, int version, const QJsonArray &lines) {
    return {{"CityId", id},
            {"CityName", name},
            {"AreaCode", QStringLiteral("0%1").arg(id * 10)},
            {"MetroLogoUrl", QStringLiteral("/images/metro/logo/%1.png").arg(id)},
            {"MetroLineMapUrl", QStringLiteral("/images/metro/map/%1.png").arg(id)},
            {"Version", version},
            {"Shipped", id == 1},
            {"MetroLineList", lines}};
}

inline QJsonObject catalogueOf(const QJsonArray &cities) {
    return {{"FormatVersion", 1}, {"Cities", cities}};
}

// Replaces an existing file. The QFile closes on return, so a caller can read the path at once.
inline bool writeCatalogue(const QString &path, const QJsonObject &catalogue) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(catalogue).toJson()) > 0;
}
