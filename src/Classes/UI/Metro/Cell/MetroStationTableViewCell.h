#pragma once

#include "Classes/Model/Metro/MetroLine.h"
#include "Classes/Model/Metro/MetroStation.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
class Label;
} // namespace platform

// A row of a line's timetable: the station, the line's badge, first and last
// trains in both directions with their direction words and icons, and badges
// of the other lines stopping there.
class MetroStationTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    // The height of a row whose station name takes one line.
    static constexpr int RowHeight = 78;
    // Where the station lies on the line.
    enum DownOrUpFlag { FirstStation = 0, IntermediateStation = 1, LastStation = 2 };

    explicit MetroStationTableViewCell(QWidget *parent = nullptr);
    MetroStationTableViewCell(CellStyle style, const QString &reuseIdentifier,
                              QWidget *parent = nullptr);

    void bindStationData(const MetroStation &station, const MetroLine &line, int downOrUpFlag);

    // The n-th transfer badge, n from 1 to 4 (null outside).
    platform::Label *transferBadge(int n) const;

    // Lays the bound row out for a cell of this width and returns the row's
    // height: a station name too long for its line shrinks, then wraps and the
    // row grows.
    int layoutForWidth(int width);
    // The height of the row showing station on line in a table this wide.
    static int heightForStation(const MetroStation &station, const MetroLine &line, int width);

    platform::Label *stationLabel = nullptr;
    platform::Label *currentLineLabel = nullptr;
    platform::Label *downLabel = nullptr;
    platform::Label *upLabel = nullptr;
    platform::ImageView *downImageView = nullptr;
    platform::ImageView *upImageView = nullptr;
    platform::Label *downFirstTrainLabel = nullptr;
    platform::Label *downLastTrainLabel = nullptr;
    platform::Label *upFirstTrainLabel = nullptr;
    platform::Label *upLastTrainLabel = nullptr;
    platform::Label *tmpLabel1 = nullptr;
    platform::Label *tmpLabel2 = nullptr;
    platform::Label *tmpLabel3 = nullptr;
    platform::Label *tmpLabel4 = nullptr;

protected:
    void layoutSubviews() override;

private:
    void build();

    // The timetable lines' views with their frames in a one-line row.
    QList<QPair<QWidget *, QRect>> m_timetableFrames;
};
