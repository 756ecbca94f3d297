#pragma once

#include "Classes/Model/Metro/MetroLine.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class ImageView;
class Label;
} // namespace platform

// A row of the line list: the line's colour swatch, its name and its two
// terminal stations.
class MetroLineTableViewCell : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr int RowHeight = 60;

    explicit MetroLineTableViewCell(QWidget *parent = nullptr);
    MetroLineTableViewCell(CellStyle style, const QString &reuseIdentifier,
                           QWidget *parent = nullptr);

    MetroLine metroLine() const { return m_metroLine; }
    void setMetroLine(const MetroLine &line) { m_metroLine = line; }
    // Fills the views from metroLine.
    void bindLineData();

    platform::ImageView *lineImageView = nullptr;
    platform::Label *lineNameLabel = nullptr;
    platform::Label *startEndLabel = nullptr;

private:
    void build();

    MetroLine m_metroLine;
};
