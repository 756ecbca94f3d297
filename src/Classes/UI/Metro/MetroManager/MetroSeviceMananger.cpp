/*
 * Turns the server's metro answers into city, line, station and relation records and writes them
 * to the shared database. Reading goes from the outside in: the city first, as its id is stamped
 * on the lines, then each line with its stations. Writing flattens the lines into one station list
 * and one relation list and runs inside inTransaction(). For an update, parserUpdateMetroData()
 * must have returned true before updateMetroData() is called, because the second works on the
 * fields the first filled. The city list request stands apart and touches no database.
 */
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"

#include "Classes/Common/ServerApi.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroAnswerReader.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"

#include <exception>
#include <functional>

namespace {

// The object elements of a list value; other elements cannot be records and
// are passed over. A value that is not a list gives no elements.
QList<QVariantMap> objectList(const QVariant &value) {
    QList<QVariantMap> objects;
    if (value.typeId() != QMetaType::QVariantList)
        return objects;
    const QVariantList list = value.toList();
    for (const QVariant &element : list) {
        if (element.typeId() == QMetaType::QVariantMap)
            objects.append(element.toMap());
    }
    return objects;
}

// Used for the city list, which does not go through MetroAnswerReader. A missing status reads as 0
// and so fails.
bool isStatus200(const QVariant &answer) {
    return answer.typeId() == QMetaType::QVariantMap &&
           BSJSON::intValue(answer.toMap().value(QStringLiteral("Status"))) == 200;
}

// The lines of one answer list, each with its city id and stations.
QList<MetroLine> linesOf(const QVariant &lineList, int cityId) {
    QList<MetroLine> lines;
    for (const QVariantMap &object : objectList(lineList)) {
        MetroLine line = MetroSeviceMananger::metroLine(object);
        // metroLine() sets no city id, so the id of the enclosing answer is put in here.
        line.setCityId(cityId);
        QList<MetroStation> stations;
        for (const QVariantMap &station :
             objectList(object.value(QStringLiteral("MetroLineStationList"))))
            stations.append(MetroSeviceMananger::metroStation(station));
        line.setStationDataArray(stations);
        lines.append(line);
    }
    return lines;
}

// Joins the station lists in line order without removing duplicates: lines with 3 and 2 stations
// give 5 entries even if they share one. A line whose stations were never set adds none.
QList<MetroStation> stationsOf(const QList<MetroLine> &lines) {
    QList<MetroStation> stations;
    for (const MetroLine &line : lines)
        stations.append(line.stationDataArray().value_or(QList<MetroStation>()));
    return stations;
}

QList<MetroLineStationRelation> relationsOf(const QList<MetroLine> &lines) {
    QList<MetroLineStationRelation> relations;
    // The line id goes into each relation, so a station shared by two lines gets two relations,
    // one per line.
    for (const MetroLine &line : lines)
        relations.append(MetroSeviceMananger::metroLineStationRelationArray(
            line.stationDataArray().value_or(QList<MetroStation>()), line.lineId()));
    return relations;
}

// Thrown by a step whose list operation failed: those only report false when
// something was raised inside them, so the whole run is abandoned.
struct StepFailed {};

// Gives back true or does not return at all, so a caller can assign it straight to its result
// flag.
bool listStep(bool ok) {
    if (!ok)
        throw StepFailed();
    return ok;
}

// Runs the steps inside one transaction on the shared database. Commits when
// they give true, otherwise (false, a failed list step, or an error raised
// by the library such as running out of memory) rolls back and gives false.
bool inTransaction(MetroDBHelper *db, const std::function<bool()> &steps) {
    // If no transaction could be opened, the steps do not run and there is nothing to roll back.
    if (!db->beginTransaction())
        return false;
    bool result = false;
    // StepFailed is not derived from std::exception and needs a handler of its own. It is caught
    // here, so callers of inTransaction() see a plain false.
    try {
        result = steps();
    } catch (const StepFailed &) {
        result = false;
    } catch (const std::exception &e) {
        qCWarning(lcMetroDb, "applying the server's metro data failed: %s", e.what());
        result = false;
    }
    if (result)
        return db->commitTransaction(); // a failed commit rolls back by itself
    db->rollbackTransaction();
    return false;
}

} // namespace

// Leaves out the status and the lines, which the callers add: metroNewCityArray() sets the one,
// parserMetroCityData() the other.
MetroCity MetroSeviceMananger::metroCity(const QVariantMap &city) {
    MetroCity result;
    result.setCityId(BSJSON::intValue(city.value(QStringLiteral("CityId"))));
    result.setCityName(BSJSON::stringValue(city.value(QStringLiteral("CityName"))));
    result.setAreaCode(BSJSON::stringValue(city.value(QStringLiteral("AreaCode"))));
    result.setLogoUrl(BSJSON::stringValue(city.value(QStringLiteral("MetroLogoUrl"))));
    result.setLineMapUrl(BSJSON::stringValue(city.value(QStringLiteral("MetroLineMapUrl"))));
    result.setCityVersion(BSJSON::intValue(city.value(QStringLiteral("Version"))));
    return result;
}

// City id and stations are not filled here; linesOf() adds both.
MetroLine MetroSeviceMananger::metroLine(const QVariantMap &line) {
    MetroLine result;
    result.setLineId(BSJSON::intValue(line.value(QStringLiteral("LineId"))));
    result.setLineName(BSJSON::stringValue(line.value(QStringLiteral("LineName"))));
    result.setLineNameEn(BSJSON::stringValue(line.value(QStringLiteral("LineEnName"))));
    result.setShortLineName(BSJSON::stringValue(line.value(QStringLiteral("ShortName"))));
    result.setStartStation(BSJSON::stringValue(line.value(QStringLiteral("StartStation"))));
    result.setEndStation(BSJSON::stringValue(line.value(QStringLiteral("EndStation"))));
    result.setIscircular(BSJSON::boolValue(line.value(QStringLiteral("IsCircular"))));
    result.setSeq(BSJSON::intValue(line.value(QStringLiteral("Seq"))));
    result.setLineColorString(BSJSON::stringValue(line.value(QStringLiteral("LineColor"))));
    result.setLineVersion(BSJSON::intValue(line.value(QStringLiteral("Version"))));
    return result;
}

MetroStation MetroSeviceMananger::metroStation(const QVariantMap &station) {
    MetroStation result;
    result.setKey(BSJSON::stringValue(station.value(QStringLiteral("Key"))));
    result.setSid(BSJSON::intValue(station.value(QStringLiteral("StationId"))));
    result.setStationName(BSJSON::stringValue(station.value(QStringLiteral("StationName"))));
    result.setStationNameEn(BSJSON::stringValue(station.value(QStringLiteral("StationEnName"))));
    result.setStationNameEnShort(
        BSJSON::stringValue(station.value(QStringLiteral("StationEnShortName"))));
    result.setStationNamePinYin(
        BSJSON::stringValue(station.value(QStringLiteral("StationPinyinShortName"))));
    result.setFirstTime(BSJSON::stringValue(station.value(QStringLiteral("FirstTime"))));
    result.setLastTime(BSJSON::stringValue(station.value(QStringLiteral("LastTime"))));
    result.setTurnFirstTime(BSJSON::stringValue(station.value(QStringLiteral("TurnFirstTime"))));
    result.setTurnLastTime(BSJSON::stringValue(station.value(QStringLiteral("TurnLastTime"))));
    result.setLat(BSJSON::floatValue(station.value(QStringLiteral("Lat"))));
    result.setLng(BSJSON::floatValue(station.value(QStringLiteral("Lng"))));
    result.setSeq(BSJSON::intValue(station.value(QStringLiteral("Seq"))));
    return result;
}

QList<MetroLineStationRelation>
MetroSeviceMananger::metroLineStationRelationArray(const QList<MetroStation> &stations,
                                                   int lineId) {
    QList<MetroLineStationRelation> relations;
    relations.reserve(stations.size());
    for (const MetroStation &station : stations) {
        MetroLineStationRelation relation;
        relation.setLineId(lineId);
        relation.setStationId(station.sid());
        relation.setSeq(station.seq());
        relation.setFirstTime(station.firstTime());
        relation.setLastTime(station.lastTime());
        relation.setTurnFirstTime(station.turnFirstTime());
        relation.setTurnLastTime(station.turnLastTime());
        relations.append(relation);
    }
    return relations;
}

std::optional<MetroCity> MetroSeviceMananger::parserMetroCityData(const QVariant &answer) {
    // Nothing of an answer with a missing or mistyped field is installed.
    if (!MetroAnswerReader::isCityDataAnswer(answer))
        return std::nullopt;
    const QVariantMap object = answer.toMap();
    MetroCity city = metroCity(object);
    city.setLineDataArray(linesOf(object.value(QStringLiteral("MetroLineList")), city.cityId()));
    return city;
}

bool MetroSeviceMananger::addCityData(const std::optional<MetroCity> &city) {
    if (!city)
        return true;
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db)
        return false;
    const QList<MetroLine> lines = city->lineDataArray().value_or(QList<MetroLine>());
    return inTransaction(db, [&] {
        bool result = true;
        // A city without a positive version gets no row here, while its lines are still written.
        if (city->cityVersion() > 0)
            result = db->addCityData(*city);
        if (!lines.isEmpty())
            result = listStep(db->addLineData(lines));
        // Both lists come from the same lines, so the relations name the very stations that are
        // written just before them.
        const QList<MetroStation> stations = stationsOf(lines);
        const QList<MetroLineStationRelation> relations = relationsOf(lines);
        if (!stations.isEmpty())
            result = listStep(db->addStationData(stations));
        // The relation step reports through its plain flag: a false makes inTransaction() roll
        // back without an exception.
        if (!relations.isEmpty())
            result = db->addLineStationRelationData(relations);
        return result;
    });
}

std::optional<QList<MetroCity>> MetroSeviceMananger::metroNewCityArray(const QList<int> &cityIds) {
    QString body = BSHttpURLConnection::stringParameter(apikeyParameter());
    // The ids 3 and 5 append "&cityId=3&cityId=5", repeating the key; an empty id list adds
    // nothing to the body.
    for (int cityId : cityIds)
        body += QStringLiteral("&cityId=%1").arg(cityId);
    const QVariant answer = BSHttpURLConnection::requestData(
        QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kCityList), body, 2);
    // An answer that is no object ends here along with the other statuses, so callers cannot tell
    // the reasons apart.
    if (!isStatus200(answer))
        return std::nullopt;
    const QList<QVariantMap> objects =
        objectList(answer.toMap().value(QStringLiteral("MetroCityList")));
    if (objects.isEmpty())
        return std::nullopt;
    QList<MetroCity> cities;
    for (const QVariantMap &object : objects) {
        MetroCity city = metroCity(object);
        // metroCity() does not read a status, so each offered city is given this one.
        city.setStatus(1);
        cities.append(city);
    }
    return cities;
}

bool MetroSeviceMananger::parserUpdateMetroData(const QVariant &answer) {
    // Only a whole, well-typed answer is read: a lenient reading of a broken
    // one would empty lines and raise their versions.
    m_answerRefused = false;
    // Both ways of returning false leave the record fields as they were; answerRefused() tells
    // them apart. The flag is cleared before the switch, so an earlier refusal does not stick to
    // this answer.
    switch (MetroAnswerReader::updateKind(answer)) {
    case MetroAnswerReader::UpdateKind::Update:
        break;
    case MetroAnswerReader::UpdateKind::UpToDate:
        return false;
    case MetroAnswerReader::UpdateKind::Unreadable:
        m_answerRefused = true;
        return false;
    }
    // From here on the city and all three lists are replaced, so nothing of an earlier answer
    // mixes with this one.
    const QVariantMap object = answer.toMap();
    _metroCity = metroCity(object);
    newMetroLineArray =
        linesOf(object.value(QStringLiteral("MetrolNewLineList")), _metroCity.cityId());
    updateMetroLineArray =
        linesOf(object.value(QStringLiteral("MetrolUpdateLineList")), _metroCity.cityId());
    const QVariant deleted = object.value(QStringLiteral("MetrolDeleteLineIdList"));
    if (deleted.typeId() == QMetaType::QVariantList)
        deleteLineIdArray = deleted.toList();
    else
        deleteLineIdArray.reset();
    return true;
}

// Works on the fields as they stand. After a false from parserUpdateMetroData() they still hold an
// earlier answer, or nothing, so this must be called only after a true.
bool MetroSeviceMananger::updateMetroData() {
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db)
        return false;
    return inTransaction(db, [&] {
        bool result = true;
        // The city row, with its new version.
        if (_metroCity.cityVersion() > 0)
            result = db->updateCityData(_metroCity);

        // New lines with their stations and relations. They go in before the
        // changed lines lose their stations, so a station shared with a
        // changed line is still referenced and survives.
        if (!newMetroLineArray.isEmpty())
            result = listStep(db->addLineData(newMetroLineArray));
        const QList<MetroStation> newStations = stationsOf(newMetroLineArray);
        const QList<MetroLineStationRelation> newRelations = relationsOf(newMetroLineArray);
        if (!newStations.isEmpty())
            result = listStep(db->addStationData(newStations));
        if (!newRelations.isEmpty())
            result = db->addLineStationRelationData(newRelations);

        // Changed lines: rewrite the row, drop their relations and the
        // stations no other line uses, then write them anew.
        if (!updateMetroLineArray.isEmpty())
            result = listStep(db->updateLineData(updateMetroLineArray));
        // Collected as variants, the form in which the deletion list comes too, so
        // deleteStationData() serves changed and removed lines alike.
        QVariantList changedIds;
        for (const MetroLine &line : updateMetroLineArray)
            changedIds.append(line.lineId());
        const QList<MetroStation> changedStations = stationsOf(updateMetroLineArray);
        const QList<MetroLineStationRelation> changedRelations = relationsOf(updateMetroLineArray);
        if (!changedIds.isEmpty())
            result = listStep(db->deleteStationData(changedIds));
        // Must follow the deletion, which would otherwise take the fresh stations and relations of
        // these lines with it.
        if (!changedStations.isEmpty())
            result = listStep(db->addStationData(changedStations));
        if (!changedRelations.isEmpty())
            result = db->addLineStationRelationData(changedRelations);

        // Removed lines: their own stations and relations, then the rows.
        if (deleteLineIdArray && !deleteLineIdArray->isEmpty()) {
            // Comes last, when the new and changed lines already have their relations, so a
            // station they share with a removed line is still in use. The flag is not kept because
            // the next step replaces it; a failure still leaves by exception.
            listStep(db->deleteStationData(*deleteLineIdArray));
            result = listStep(db->deleteLineData(*deleteLineIdArray));
        }
        // An update with nothing to write runs no step and is committed with true.
        return result;
    });
}
