#pragma once

#include "MetroData.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace datagen {

// Content hashes (16 hex digits of SHA-256 over a fixed text form). A line's
// covers everything the server sends for it except its version: names,
// colour, loop flag, order, and per stop the station's id, key, names,
// pinyin, position and the four train times. A city's covers its own keys and
// the ids and hashes of its lines, so it changes with any of them.
QString lineContentHash(const City &city, const Line &line);
QString cityContentHash(const City &city);

// The versions last published and the content they were published with, per
// city (by name) and line (by the data's key): data/versions.json. A version
// rises by one exactly when its content changes and never goes down. Entries
// of lines and cities that left the data stay, so one that comes back goes on
// from its last version instead of starting again at 1.
class VersionRecord {
public:
    // A missing file is an empty record.
    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    // Gives the city and its lines their recorded versions. Content that
    // differs from the record or that the record lacks, and a recorded
    // version below the one the content starts from (deriveVersions), is
    // listed in stale ("杭州 1号线 (recorded version 1)").
    void apply(City *city, QStringList *stale) const;

    // Brings the record up to the city's content and gives the city and its
    // lines their versions: the recorded one while the content is unchanged,
    // one more when it changed, and for content recorded for the first time
    // the version it already carries (deriveVersions). Never lower than that
    // version either, so a line the shipped copy holds in an older state is
    // always offered. Returns one text per version that was set or raised.
    QStringList record(City *city);

private:
    struct Entry {
        int version = 0;
        QString hash;
    };
    struct CityRecord {
        Entry city;
        QStringList lineOrder; // keys, in the order they were first recorded
        QMap<QString, Entry> lines;
    };
    QStringList m_order; // city names, in the order they were first recorded
    QMap<QString, CityRecord> m_cities;
};

} // namespace datagen
