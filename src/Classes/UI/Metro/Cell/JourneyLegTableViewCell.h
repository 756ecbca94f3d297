#pragma once

#include "Classes/Journey/JourneyLeg.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class Label;
}

// One ride of a journey: the line's badge, "board → alight" with the clock
// times, and "开往 <terminus> · n站 · m分钟" beneath.
class JourneyLegTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr int RowHeight = 52;

    explicit JourneyLegTableViewCell(QWidget *parent = nullptr);

    // withTimes false: a city without train times, no clock times shown.
    void bindLeg(const JourneyLeg &leg, bool withTimes);

    platform::Label *badgeLabel = nullptr;
    platform::Label *stationsLabel = nullptr;
    platform::Label *timesLabel = nullptr;
    platform::Label *detailLabel = nullptr;
};
