// libFuzzer target: the app's reader of the server's metro answers. Any bytes
// go through the JSON parser and the whole-answer check; an answer the check
// accepts must hold only values the records can take (ids that fit, finite
// positions within their degrees), or the run stops.

#include "Classes/UI/Metro/MetroManager/MetroAnswerReader.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "accepted answer with %s\n", what);
    std::abort();
}

void checkStation(const QVariantMap &station) {
    const float lat = BSJSON::floatValue(station.value(QStringLiteral("Lat")));
    const float lng = BSJSON::floatValue(station.value(QStringLiteral("Lng")));
    if (!std::isfinite(lat) || std::fabs(lat) > 90)
        broken("a latitude out of range");
    if (!std::isfinite(lng) || std::fabs(lng) > 180)
        broken("a longitude out of range");
}

void checkLines(const QVariant &lines) {
    for (const QVariant &line : lines.toList()) {
        const QVariantMap object = line.toMap();
        if (!MetroAnswerReader::isLineObject(object))
            broken("a line the check refuses");
        for (const QVariant &station :
             object.value(QStringLiteral("MetroLineStationList")).toList())
            checkStation(station.toMap());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QVariant answer = BSJSON::objectWithData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QVariantMap object = answer.toMap();
    if (MetroAnswerReader::isCityDataAnswer(answer))
        checkLines(object.value(QStringLiteral("MetroLineList")));
    if (MetroAnswerReader::updateKind(answer) == MetroAnswerReader::UpdateKind::Update) {
        checkLines(object.value(QStringLiteral("MetrolNewLineList")));
        checkLines(object.value(QStringLiteral("MetrolUpdateLineList")));
        for (const QVariant &id : object.value(QStringLiteral("MetrolDeleteLineIdList")).toList())
            if (!BSJSON::isInteger(id))
                broken("a removed line id that is no integer");
    }
    return 0;
}
