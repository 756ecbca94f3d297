/*
 * Decides whether a decoded server answer is complete and correctly typed before it is turned into
 * records. The checks nest: an answer checks its city keys and its lists, a line checks its own
 * keys and then its station list, and a station its keys and position. hasAll() and isListOf()
 * take the test for one value as a function pointer, so the object checks are wrapped to fit that
 * signature. Nothing is stored or changed; the results depend on the arguments alone.
 */
#include "Classes/UI/Metro/MetroManager/MetroAnswerReader.h"

#include "ZuviZerurar/Base/Net/BSJSON.h"

#include <QVariantList>

#include <cmath>
#include <optional>

namespace {

using Check = bool (*)(const QVariant &);

bool hasAll(const QVariantMap &object, std::initializer_list<const char *> keys, Check check) {
    for (const char *key : keys) {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.cend() || !check(*it))
            return false;
    }
    return true;
}

bool isListOf(const QVariant &value, Check check) {
    // A missing key arrives here as an invalid variant and fails on its type. An empty list
    // passes, having no element to refuse.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    for (const QVariant &element : list)
        if (!check(element))
            return false;
    return true;
}

bool isLineValue(const QVariant &value) {
    return value.typeId() == QMetaType::QVariantMap &&
           MetroAnswerReader::isLineObject(value.toMap());
}

bool isStationValue(const QVariant &value) {
    return value.typeId() == QMetaType::QVariantMap &&
           MetroAnswerReader::isStationObject(value.toMap());
}

// A position in WGS-84 degrees; 0,0 is how the data say "no position". A
// finite number beyond these would be stored as an infinite float.
bool isLatitude(const QVariant &value) {
    // The bounds belong to the range: 90 and -90 pass, 90.5 does not. A value like 1e39 fits a
    // double but not a float, which ends near 3.4e38.
    return BSJSON::isNumber(value) && std::abs(BSJSON::doubleValue(value)) <= 90;
}

bool isLongitude(const QVariant &value) {
    return BSJSON::isNumber(value) && std::abs(BSJSON::doubleValue(value)) <= 180;
}

// A changed line comes with its complete station list: without stations it
// would only be emptied.
bool isChangedLineValue(const QVariant &value) {
    // isLineValue() has already proved that the station list is there and is a list, so only its
    // emptiness is left to test.
    return isLineValue(value) &&
           !value.toMap().value(QStringLiteral("MetroLineStationList")).toList().isEmpty();
}

// The integer "Status" of an answer object, or nullopt.
std::optional<int> statusOf(const QVariant &answer) {
    if (answer.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap object = answer.toMap();
    const auto it = object.constFind(QStringLiteral("Status"));
    // The type is tested before the conversion, so a missing or mistyped status is reported as
    // absent and not as some number.
    if (it == object.cend() || !BSJSON::isInteger(*it))
        return std::nullopt;
    return BSJSON::intValue(*it);
}

} // namespace

bool MetroAnswerReader::isText(const QVariant &value) {
    return value.typeId() == QMetaType::QString;
}

bool MetroAnswerReader::isCityObject(const QVariantMap &city) {
    return hasAll(city, {"CityId", "Version"}, &BSJSON::isInteger) &&
           hasAll(city, {"CityName", "AreaCode", "MetroLogoUrl", "MetroLineMapUrl"}, &isText);
}

bool MetroAnswerReader::isLineObject(const QVariantMap &line) {
    return hasAll(line, {"LineId", "Seq", "Version"}, &BSJSON::isInteger) &&
           hasAll(
               line,
               {"LineName", "LineEnName", "ShortName", "StartStation", "EndStation", "LineColor"},
               &isText) &&
           hasAll(line, {"IsCircular"}, &BSJSON::isBoolean) &&
           isListOf(line.value(QStringLiteral("MetroLineStationList")), &isStationValue);
}

bool MetroAnswerReader::isStationObject(const QVariantMap &station) {
    return hasAll(station, {"StationId", "Seq"}, &BSJSON::isInteger) &&
           hasAll(station, {"Lat"}, &isLatitude) && hasAll(station, {"Lng"}, &isLongitude) &&
           hasAll(station,
                  {"Key", "StationName", "StationEnName", "StationEnShortName",
                   "StationPinyinShortName", "FirstTime", "LastTime", "TurnFirstTime",
                   "TurnLastTime"},
                  &isText);
}

bool MetroAnswerReader::isCityDataAnswer(const QVariant &answer) {
    // An empty optional compares unequal to 200, so an answer without a readable status is refused
    // here as well.
    if (statusOf(answer) != 200)
        return false;
    const QVariantMap object = answer.toMap();
    return isCityObject(object) &&
           isListOf(object.value(QStringLiteral("MetroLineList")), &isLineValue);
}

MetroAnswerReader::UpdateKind MetroAnswerReader::updateKind(const QVariant &answer) {
    const std::optional<int> status = statusOf(answer);
    // For example, 99 and 404 end here, 204 and 304 go on to UpToDate, and 200 goes on to the full
    // check.
    if (!status || *status < 100 || *status >= 400)
        return UpdateKind::Unreadable;
    if (*status != 200)
        return UpdateKind::UpToDate;
    const QVariantMap object = answer.toMap();
    // The three lists must be present but may be empty: a 200 answer with a valid city and no line
    // changes is still an Update. New lines may come without stations, changed ones may not.
    const bool whole =
        isCityObject(object) &&
        isListOf(object.value(QStringLiteral("MetrolNewLineList")), &isLineValue) &&
        isListOf(object.value(QStringLiteral("MetrolUpdateLineList")), &isChangedLineValue) &&
        isListOf(object.value(QStringLiteral("MetrolDeleteLineIdList")), &BSJSON::isInteger);
    return whole ? UpdateKind::Update : UpdateKind::Unreadable;
}
