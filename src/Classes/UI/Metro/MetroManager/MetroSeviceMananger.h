#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroLine.h"
#include "Classes/Model/Metro/MetroLineStationRelation.h"
#include "Classes/Model/Metro/MetroStation.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The metro data service: turns the server's answers into metro records and
// writes them into the shared metro database.
//
// Class side: the record readers, the catalogue of cities that can be added and
// the installation of one city. Instance side: one object per update answer,
// filled by parserUpdateMetroData() and applied by updateMetroData().
//
// Answers are what the transport's JSON reader hands back: a QVariantMap for a
// JSON object (anything else counts as no answer). Numbers may come as JSON
// numbers or as texts holding a number; a missing key reads as 0, false or a
// null text. The city data and update answers are first checked whole
// (MetroAnswerReader): one with a missing or mistyped field is refused before
// any of it is read or written.
//
// Installing a city and applying an update each run inside one database
// transaction: the result flag is still that of the last database operation
// performed, but a false flag, or a list operation that fails (it only does so
// when something was raised inside it), rolls everything back, so a city is
// never left half-installed or half-updated.
class MetroSeviceMananger {
public:
    // Record readers (keys as the server writes them).
    static MetroCity metroCity(const QVariantMap &city);
    static MetroLine metroLine(const QVariantMap &line);
    static MetroStation metroStation(const QVariantMap &station);
    // One relation per station, in the stations' order, seq and times copied
    // from each station.
    static QList<MetroLineStationRelation>
    metroLineStationRelationArray(const QList<MetroStation> &stations, int lineId);

    // The city data answer as a city with its lines and their stations;
    // nullopt when the answer is not a status-200 object.
    static std::optional<MetroCity> parserMetroCityData(const QVariant &answer);
    // Writes city, lines, stations and relations in one transaction. The flag
    // of the last database operation; nullopt writes nothing and gives true.
    static bool addCityData(const std::optional<MetroCity> &city);
    // The cities the server offers beside the given ones, asked synchronously
    // (blocks up to the request time-out; call it off the main thread).
    // nullopt on any failure or when the server offers none.
    static std::optional<QList<MetroCity>> metroNewCityArray(const QList<int> &cityIds);

    // Reads an update answer into the fields below; false (fields untouched)
    // when the answer carries no update, or when it is refused (below).
    bool parserUpdateMetroData(const QVariant &answer);
    // Whether the last answer read was refused rather than "up to date": no
    // integer "Status", an error status, or a status-200 answer with a field
    // missing or of the wrong type (MetroAnswerReader).
    bool answerRefused() const { return m_answerRefused; }
    // Applies the fields in their fixed order inside one transaction.
    bool updateMetroData();

    MetroCity _metroCity;
    QList<MetroLine> newMetroLineArray;
    QList<MetroLine> updateMetroLineArray;
    // The answer's list as it came (numbers or texts); absent when it had none.
    std::optional<QVariantList> deleteLineIdArray;

private:
    bool m_answerRefused = false;
};
