/*
 * Derives from a finished journey's fields what is shown of it: its end stations, minutes, Chinese
 * display texts and a JSON object. Nothing here alters the journey. An empty walk counts as absent
 * throughout, so the ends come from the walks where there are any and from the first and last ride
 * otherwise. Seconds become minutes or clock texts through JourneyTime.
 */
#include "Classes/Journey/Journey.h"

#include "Classes/Journey/JourneyTime.h"

#include <QJsonArray>

int JourneyWalk::minutes() const {
    return JourneyTime::minutes(seconds);
}

int Journey::originId() const {
    if (!startWalk.isEmpty())
        return startWalk.fromId;
    // With neither a start walk nor rides the journey is endWalk alone, so its origin is where
    // that walk begins.
    return legs.isEmpty() ? endWalk.fromId : legs.first().fromId;
}

int Journey::destinationId() const {
    if (!endWalk.isEmpty())
        return endWalk.toId;
    return legs.isEmpty() ? 0 : legs.last().toId;
}

int Journey::totalMinutes() const {
    // Each end is converted to minutes before subtracting; converting the difference instead could
    // give another number than the two ends do.
    return JourneyTime::minutes(arrive) - JourneyTime::minutes(depart);
}

int Journey::walkMinutes() const {
    return JourneyTime::minutes(walkSeconds);
}

// Times and walk lengths are ignored. Comparing towards keeps the two ways round a ring apart even
// when they join the same two stations.
bool Journey::sameRoute(const Journey &other) const {
    if (legs.size() != other.legs.size() || startWalk.toId != other.startWalk.toId ||
        endWalk.fromId != other.endWalk.fromId)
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
// Negative seconds mean no time and become JSON null, as does every time when withTimes is false.
QJsonValue clock(bool withTimes, int seconds) {
    if (!withTimes || seconds < 0)
        return QJsonValue(QJsonValue::Null);
    return JourneyTime::format(seconds);
}
} // namespace

// The order of the parts is fixed: best = 3 gives "最快、最少换乘", and 0 gives an empty text.
QString Journey::bestText() const {
    QStringList parts;
    if (best & Fastest)
        parts << QStringLiteral("最快");
    if (best & FewestTransfers)
        parts << QStringLiteral("最少换乘");
    if (best & LeastWalking)
        parts << QStringLiteral("最少步行");
    if (best & LeavesLatest)
        parts << QStringLiteral("出发最晚");
    return parts.join(QStringLiteral("、"));
}

QString Journey::startWalkText() const {
    if (startWalk.isEmpty())
        return QString();
    // The first call fills %1 to %3 together, which leaves %4 for the minutes. Without rides %2 is
    // empty.
    return QStringLiteral("从 %1 步行至 %2%3 · 约%4分钟")
        .arg(startWalk.from, legs.isEmpty() ? QString() : legs.first().line + QLatin1Char(' '),
             startWalk.to)
        .arg(startWalk.minutes());
}

QString Journey::endWalkText() const {
    if (endWalk.isEmpty())
        return QString();
    // Without rides there is no station to leave first.
    if (legs.isEmpty())
        return QStringLiteral("步行至 %1 · 约%2分钟").arg(endWalk.to).arg(endWalk.minutes());
    return QStringLiteral("在 %1 出站，步行至 %2 · 约%3分钟")
        .arg(endWalk.from, endWalk.to)
        .arg(endWalk.minutes());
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
    auto walk = [](const JourneyWalk &w) -> QJsonValue {
        if (w.isEmpty())
            return QJsonValue(QJsonValue::Null);
        return QJsonObject{{QStringLiteral("from_id"), w.fromId},
                           {QStringLiteral("from"), w.from},
                           {QStringLiteral("to_id"), w.toId},
                           {QStringLiteral("to"), w.to},
                           {QStringLiteral("minutes"), w.minutes()}};
    };
    QJsonValue latest(QJsonValue::Null);
    // Showing a later minute than the true limit could cost the rider the last train, hence
    // formatFloor where the other times use format.
    if (withTimes && latestDeparture >= 0)
        latest = JourneyTime::formatFloor(latestDeparture);
    return QJsonObject{
        {QStringLiteral("total_minutes"), totalMinutes()},
        {QStringLiteral("transfers"), transfers()},
        {QStringLiteral("walk_minutes"), walkMinutes()},
        {QStringLiteral("depart"), clock(withTimes, depart)},
        {QStringLiteral("arrive"), clock(withTimes, arrive)},
        {QStringLiteral("latest_departure"), latest},
        {QStringLiteral("start_walk"), walk(startWalk)},
        {QStringLiteral("legs"), rides},
        {QStringLiteral("end_walk"), walk(endWalk)},
    };
}
