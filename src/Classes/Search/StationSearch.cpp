/*
 * Sends a typed text down one of two paths for the open city: the database's name query, or a
 * Latin index held in memory. openCity has to come first, because it sets the id that the query
 * uses and the list that the index is built from. The index is built by the first Latin text and
 * kept until the next openCity.
 */
#include "Classes/Search/StationSearch.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationPinyin.h"

StationSearch::StationSearch(MetroDBHelper *db) : m_db(db) {}

MetroDBHelper *StationSearch::dbHelper() {
    if (!m_db)
        m_db = MetroDBHelper::instance();
    return m_db;
}

bool StationSearch::openCity(int cityId, Readings readings) {
    // Old state goes before the read, so a failed read leaves the new id with no stations instead
    // of the previous city's rows.
    m_cityId = cityId;
    m_index.reset();
    m_stations.clear();
    MetroDBHelper *db = dbHelper();
    const std::optional<QList<MetroStation>> stations =
        db ? db->queryStationWithCity(cityId) : std::nullopt;
    if (!stations)
        return false;
    m_stations = *stations;
    if (readings == Readings::WhenNeeded)
        return true;
    QStringList names;
    names.reserve(m_stations.size());
    for (const MetroStation &s : std::as_const(m_stations))
        names.append(s.stationName());
    StationPinyin::prepareInBackground(names);
    return true;
}

const StationSearchIndex &StationSearch::index() {
    // The returned reference holds only until the next openCity, which resets the index.
    if (!m_index)
        m_index.emplace(m_stations);
    return *m_index;
}

QList<StationSearchResult> StationSearch::search(const QString &text) {
    QList<StationSearchResult> results;
    if (text.isEmpty())
        return results;
    if (StationSearchIndex::containsHan(text) || !StationSearchIndex::isLatinText(text)) {
        // Exactly the name search, the text as typed.
        MetroDBHelper *db = dbHelper();
        if (!db)
            return results;
        for (const MetroStation &s :
             db->queryStationWithLikeName(text, m_cityId).value_or(QList<MetroStation>()))
            results.append({s, QString()});
        return results;
    }
    const StationSearchIndex &idx = index();
    const QList<StationSearchIndex::Match> matches = idx.search(text);
    results.reserve(matches.size());
    // A match carries a row number, valid only in the list of the index that produced it.
    for (const StationSearchIndex::Match &m : matches)
        results.append({idx.stations().at(m.row), m.matched});
    return results;
}
