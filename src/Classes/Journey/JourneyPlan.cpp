/*
 * Turns a finished plan into the Chinese sentences shown to the rider: one for why no journey fits
 * the asked time, one for which of the times are estimates. Both only read the plan's fields, and
 * an empty string means there is nothing to tell.
 */
#include "Classes/Journey/JourneyPlan.h"

#include "Classes/Journey/JourneyTime.h"

QString JourneyPlan::message() const {
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::NextMorning:
        if (lastTrain >= 0)
            return QStringLiteral("末班车已过（%1）").arg(JourneyTime::formatFloor(lastTrain));
        return QStringLiteral("末班车已过");
    case Status::Unreachable:
        return QStringLiteral("两站之间没有可乘坐的线路");
    case Status::SameStation:
        return QStringLiteral("起点和终点是同一站");
    case Status::UnknownStation:
        return QStringLiteral("没有这个车站");
    case Status::NoLines:
        return QStringLiteral("这个城市没有线路数据");
    case Status::BadTime:
        return arriveBy ? QStringLiteral("到达时间无效") : QStringLiteral("出发时间无效");
    case Status::LastTrainUnknown:
        return QStringLiteral("末班车时间未知");
    case Status::TooEarly:
        return QStringLiteral("这个时间之前无法到达终点");
    }
    return QString();
}

QString JourneyPlan::estimateNote() const {
    if (estimated)
        return QStringLiteral("本市暂无列车时刻数据，时间为估算");
    // The legs are all read before choosing, because a leg boarded at a station without times
    // outranks an estimated ride even when that ride comes first.
    bool someStations = false, someRides = false;
    for (const Journey &j : journeys)
        for (const JourneyLeg &leg : j.legs) {
            someStations = someStations || leg.untimed;
            someRides = someRides || leg.rideEstimated;
        }
    if (someStations)
        return QStringLiteral("部分车站缺少列车时刻，时间为估算");
    if (someRides)
        return QStringLiteral("部分区间缺少列车时刻，运行时间为估算");
    return QString();
}
