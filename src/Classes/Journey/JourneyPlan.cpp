#include "Classes/Journey/JourneyPlan.h"

QString JourneyPlan::message() const {
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::NextMorning:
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
        return QStringLiteral("出发时间无效");
    }
    return QString();
}
