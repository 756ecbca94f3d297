#include "Classes/Journey/Journey.h"

#include "Classes/Journey/JourneyTime.h"

#include <QJsonArray>

int Journey::totalMinutes() const {
    return JourneyTime::minutes(arrive) - JourneyTime::minutes(depart);
}

int Journey::walkMinutes() const {
    return JourneyTime::minutes(walkSeconds);
}

bool Journey::sameRoute(const Journey &other) const {
    if (legs.size() != other.legs.size())
        return false;
    for (qsizetype i = 0; i < legs.size(); ++i) {
        const JourneyLeg &a = legs.at(i), &b = other.legs.at(i);
        if (a.lineId != b.lineId || a.fromId != b.fromId || a.toId != b.toId ||
            a.towards != b.towards)
            return false;
    }
    return true;
}

namespace {
QJsonValue clock(bool withTimes, int seconds) {
    if (!withTimes || seconds < 0)
        return QJsonValue(QJsonValue::Null);
    return JourneyTime::format(seconds);
}
} // namespace

QString Journey::bestText() const {
    QStringList parts;
    if (best & Fastest)
        parts << QStringLiteral("最快");
    if (best & FewestTransfers)
        parts << QStringLiteral("最少换乘");
    if (best & LeastWalking)
        parts << QStringLiteral("最少步行");
    return parts.join(QStringLiteral("、"));
}

QJsonObject Journey::toJson(bool withTimes) const {
    QJsonArray rides;
    for (const JourneyLeg &leg : legs) {
        rides.append(QJsonObject{
            {QStringLiteral("line_id"), leg.lineId},
            {QStringLiteral("line"), leg.line},
            {QStringLiteral("from_id"), leg.fromId},
            {QStringLiteral("from"), leg.from},
            {QStringLiteral("to_id"), leg.toId},
            {QStringLiteral("to"), leg.to},
            {QStringLiteral("towards"), leg.towards},
            {QStringLiteral("stops"), leg.stops},
            {QStringLiteral("ride_minutes"), leg.rideMinutes()},
            {QStringLiteral("depart"), clock(withTimes, leg.depart)},
            {QStringLiteral("arrive"), clock(withTimes, leg.arrive)},
        });
    }
    QJsonValue latest(QJsonValue::Null);
    if (withTimes && latestDeparture >= 0)
        latest = JourneyTime::formatFloor(latestDeparture);
    return QJsonObject{
        {QStringLiteral("total_minutes"), totalMinutes()},
        {QStringLiteral("transfers"), transfers()},
        {QStringLiteral("walk_minutes"), walkMinutes()},
        {QStringLiteral("depart"), clock(withTimes, depart)},
        {QStringLiteral("arrive"), clock(withTimes, arrive)},
        {QStringLiteral("latest_departure"), latest},
        {QStringLiteral("legs"), rides},
    };
}
