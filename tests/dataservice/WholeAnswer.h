#pragma once

#include <QJsonDocument>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The answers written in these tests name only the keys that matter to the
// case. cityData() and update() give every city, line and station object of an answer the
// rest of its keys (an empty text, 0, false, an empty list), so that the
// answer passes the check the service makes before it reads anything. Keys
// that are there stay exactly as written.
namespace WholeAnswer {

inline void fill(QVariantMap &object, std::initializer_list<const char *> keys,
                 const QVariant &value) {
    for (const char *key : keys)
        if (!object.contains(QLatin1String(key)))
            object.insert(QLatin1String(key), value);
}

inline QVariant station(QVariant value) {
    QVariantMap object = value.toMap();
    fill(object,
         {"Key", "StationName", "StationEnName", "StationEnShortName", "StationPinyinShortName",
          "FirstTime", "LastTime", "TurnFirstTime", "TurnLastTime"},
         QStringLiteral(""));
    fill(object, {"StationId", "Seq"}, 0);
    fill(object, {"Lat", "Lng"}, 0.0);
    return object;
}

inline QVariant line(QVariant value) {
    QVariantMap object = value.toMap();
    fill(object, {"LineName", "LineEnName", "ShortName", "StartStation", "EndStation", "LineColor"},
         QStringLiteral(""));
    fill(object, {"LineId", "Seq", "Version"}, 0);
    fill(object, {"IsCircular"}, false);
    QVariantList stations = object.value(QStringLiteral("MetroLineStationList")).toList();
    for (QVariant &s : stations)
        s = station(s);
    object.insert(QStringLiteral("MetroLineStationList"), stations);
    return object;
}

inline QVariantMap withLines(QVariantMap answer, const QStringList &lists) {
    fill(answer, {"CityName", "AreaCode", "MetroLogoUrl", "MetroLineMapUrl"}, QStringLiteral(""));
    fill(answer, {"CityId", "Version"}, 0);
    for (const QString &key : lists) {
        QVariantList lines = answer.value(key).toList();
        for (QVariant &l : lines)
            l = line(l);
        answer.insert(key, lines);
    }
    return answer;
}

// A city data answer made whole.
inline QVariant cityData(const QByteArray &json) {
    return withLines(QJsonDocument::fromJson(json).toVariant().toMap(), {"MetroLineList"});
}

// An update answer made whole, missing lists given as empty ones.
inline QVariant update(const QByteArray &json) {
    QVariantMap answer = withLines(QJsonDocument::fromJson(json).toVariant().toMap(),
                                   {"MetrolNewLineList", "MetrolUpdateLineList"});
    fill(answer, {"MetrolDeleteLineIdList"}, QVariantList());
    return answer;
}

} // namespace WholeAnswer
