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
    // The height of a row whose station name takes one line.
    static constexpr int RowHeight = 44;

    explicit MetroStationSimpleTableViewCell(QWidget *parent = nullptr);
    MetroStationSimpleTableViewCell(CellStyle style, const QString &reuseIdentifier,
                                    QWidget *parent = nullptr);

    // row counts from 0; the row shows "row + 1. name". matched: a Latin
    // form (English name, pinyin) shown small under the name; empty shows the
    // name alone.
    void bindStationData(const MetroStation &station, int row, const QString &matched = QString());

    // Lays the bound row out for a cell of this width and returns the row's
    // height: a name too long for its line shrinks, then wraps and the row
    // grows.
    int layoutForWidth(int width);
    // The height of the row showing station at row in a table this wide.
    static int heightForStation(const MetroStation &station, int row, int width,
                                const QString &matched = QString());

    platform::Label *stationLabel = nullptr;
    platform::Label *tmpLabel1 = nullptr;
    platform::Label *tmpLabel2 = nullptr;
    platform::Label *tmpLabel3 = nullptr;
    platform::Label *tmpLabel4 = nullptr;
    platform::Label *matchedLabel = nullptr;

protected:
    void layoutSubviews() override;

private:
    void build();
};
