#pragma once

#include "Classes/Model/Metro/MetroStation.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class Label;
}

// A numbered station row with the badges of every line stopping there (the
// search and nearby lists).
class MetroStationSimpleTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr int RowHeight = 44;

    explicit MetroStationSimpleTableViewCell(QWidget *parent = nullptr);
    MetroStationSimpleTableViewCell(CellStyle style, const QString &reuseIdentifier,
                                    QWidget *parent = nullptr);

    // row counts from 0; the row shows "row + 1. name".
    void bindStationData(const MetroStation &station, int row);
    // A Latin form (English name, pinyin) shown small under the name; empty
    // shows the name alone, centred as before.
    void setMatchedText(const QString &text);

    platform::Label *stationLabel = nullptr;
    platform::Label *tmpLabel1 = nullptr;
    platform::Label *tmpLabel2 = nullptr;
    platform::Label *tmpLabel3 = nullptr;
    platform::Label *tmpLabel4 = nullptr;
    platform::Label *matchedLabel = nullptr;

private:
    void build();
};
