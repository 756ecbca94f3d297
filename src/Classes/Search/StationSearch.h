#pragma once

#include "Classes/Model/Metro/MetroStation.h"
#include "Classes/Search/StationSearchIndex.h"

#include <QList>
#include <QString>

#include <optional>

class MetroDBHelper;

// One row of a station search: the station with its transfer lines, as the
// name search reads it, and the Latin form that the text matched.
struct StationSearchResult {
    MetroStation station;
    QString matched; // empty when the text was looked up in the Chinese names
};

// The station search of one city, shared by the search screen, the journey
// planner's station picker and the command-line tool:
// - an empty text finds nothing and reads nothing;
// - text holding a Chinese character, and any text that is not Latin (see
//   StationSearchIndex::isLatinText: "%", "--", blanks only), goes as typed
//   to the database's name search: the same rows in the same order;
// - Latin text ("xidan", "xd", "Xi Dan", "airport") is looked up in the
//   city's in-memory index: whole pinyin or English name, then names that
//   start with it, then initials, then names holding it; ties in the name
//   search's order.
// For one thread at a time (the interface thread in the app).
class StationSearch {
public:
    // Reads through db, or through the shared MetroDBHelper (taken on first
    // use) when db is null. db is not owned.
    explicit StationSearch(MetroDBHelper *db = nullptr);

    // When the stations' pinyin is read: at once on a worker, so the index
    // is ready by the first Latin keystroke (a screen), or by the first Latin
    // search itself (a one-off question, which may need none).
    enum class Readings { InBackground, WhenNeeded };

    // Opens a city: reads its stations and (InBackground) starts reading
    // their pinyin on a worker. Call it again when the city's data have
    // changed. False when the stations cannot be read (Latin searches then
    // find nothing).
    bool openCity(int cityId, Readings readings = Readings::InBackground);
    int cityId() const { return m_cityId; }

    // The rows for a typed text, best first.
    QList<StationSearchResult> search(const QString &text);

    // The open city's index, built on first use from the stations read by
    // openCity.
    const StationSearchIndex &index();

private:
    MetroDBHelper *dbHelper();

    MetroDBHelper *m_db = nullptr;
    int m_cityId = 0;
    QList<MetroStation> m_stations;
    std::optional<StationSearchIndex> m_index;
};
