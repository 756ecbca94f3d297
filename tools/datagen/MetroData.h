#pragma once

#include "Classes/Common/ServerApi.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The city data as the generator uses it: stations once per city, lines with
// their stops in order, ids from the committed id map. Texts the data leave
// out are empty strings; nothing is filled in.
namespace datagen {

struct Station {
    QString key; // the data's key (unique within the city), also the id map's key
    int id = 0;
    QString name;
    QString nameEn;
    QString nameEnShort;
    QString pinyinShort;
    double lat = 0; // 0,0 when the data hold no position
    double lng = 0;
    bool hasPosition() const { return lat != 0 || lng != 0; }
};

struct Stop {
    int station = -1; // index into City::stations
    QString firstTime;
    QString lastTime;
    QString turnFirstTime;
    QString turnLastTime;
    bool operator==(const Stop &) const = default;
};

struct Line {
    QString key;
    int id = 0;
    QString name;
    QString nameEn;
    QString shortName;
    QString color; // "R,G,B"
    bool circular = false;
    int seq = 0;
    QString startStation; // display names
    QString endStation;
    QList<Stop> stops;
    int version = 1;

    QColor qcolor() const;
    bool sameContent(const Line &other) const;
};

struct City {
    int id = 0;
    QString name;
    QString nameEn;
    QString areaCode;
    int version = 1;
    bool shipped = false;
    QColor logoColor;
    QString mapCredit;
    QList<Station> stations;
    QList<Line> lines;

    QString logoPath() const { return ServerApi::logoPath(id); }
    QString lineMapPath() const { return ServerApi::lineMapPath(id); }
    // Stations some line of the city stops at, in order of first appearance.
    QList<int> usedStations() const;
    // For each station index, the lines (indexes) stopping there.
    QMap<int, QList<int>> linesAtStation() const;
};

struct ShippedState {
    QStringList omitLines;
    QMap<QString, int> shortenLines; // line key -> stations dropped at the end
};

struct CityEntry {
    QString file;
    bool shipped = false;
    ShippedState shippedState;
    QColor logoColor;
    QString mapCredit;
    // English station names the source writes in capitals are shown in title
    // case; these words (abbreviations) keep their capitals.
    bool englishTitleCase = false;
    QSet<QString> englishKeepCapitals;
};

// Ids of cities, lines and stations. Line and station ids come from ranges
// owned by the city, so they are unique across cities; the map only grows, and
// the next-id counters never go back, so a removed key's id is never reused.
class IdMap {
public:
    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    // Gives every unknown city, line and station key a new id; returns how
    // many were added.
    int assign(const QString &cityName, const QStringList &lineKeys, const QStringList &stationKeys,
               QString *error);

    int cityId(const QString &cityName) const;
    int lineId(const QString &cityName, const QString &key) const;
    int stationId(const QString &cityName, const QString &key) const;

    static constexpr int kLineRange = 1000;      // line ids: city * 1000 + n
    static constexpr int kStationRange = 100000; // station ids: city * 100000 + n

private:
    struct CityIds {
        int id = 0;
        int nextLine = 1;
        int nextStation = 1;
        QMap<QString, int> lines;
        QMap<QString, int> stations;
    };
    QList<QString> m_order; // city names in id order, kept when saving
    QMap<QString, CityIds> m_cities;
};

bool loadManifest(const QString &path, QList<CityEntry> *entries, QString *error);

// Reads one city file; ids are left 0 when ids is null.
bool loadCity(const QString &path, const CityEntry &entry, City *city, QString *error);

// Puts the id map's ids into the city; fails naming the first key without one.
bool applyIds(const IdMap &ids, City *city, QString *error);

// The older copy of the city that the app ships, as the manifest describes it.
bool shippedEdition(const City &current, const ShippedState &state, City *shipped, QString *error);

// The versions content gets when it is first recorded: one more than the
// shipped edition where the content differs from it, else the shipped
// version; 1 for cities the app does not ship.
void deriveVersions(City *current, const City *shipped);

// Words written in capitals ("XI'AN BEIZHAN", "CHAOYANG Square") in title
// case ("Xi'an Beizhan", "Chaoyang Square"). Words in keep, single letters
// and codes such as "T1" stay as they are; words with a lower-case letter
// are left alone.
QString titleCaseCapitals(const QString &text, const QSet<QString> &keep);

} // namespace datagen
