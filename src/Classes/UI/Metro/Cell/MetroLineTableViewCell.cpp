/*
 * Builds and fills a row with a colour swatch, a line name and the names of its two end stations.
 * The views are made once in the constructor at fixed positions. Storing a line with setMetroLine
 * changes nothing on screen until bindLineData copies it into the views, so the two calls belong
 * together in that order.
 */
#include "Classes/UI/Metro/Cell/MetroLineTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibRegistry.h"

namespace {
// Initialised for its side effect: it registers a factory under the cell's name, and each call of
// the factory makes a new cell without a parent.
const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("MetroLineTableViewCell"), [](QObject *) {
        return QList<QObject *>{new MetroLineTableViewCell};
    });

const QColor kTextColour = Palette::kListText;
} // namespace

MetroLineTableViewCell::MetroLineTableViewCell(QWidget *parent)
    : MetroLineTableViewCell(CellStyle::Default, QStringLiteral("MetroLineTableViewCell"), parent) {
}

MetroLineTableViewCell::MetroLineTableViewCell(CellStyle style, const QString &reuseIdentifier,
                                               QWidget *parent)
    : platform::TableViewCell(style, reuseIdentifier, parent) {
    build();
}

void MetroLineTableViewCell::build() {
    Q_UNUSED(registered);
    resize(width(), RowHeight);
    textLabel()->hide();
    lineImageView = new platform::ImageView(contentView());
    lineImageView->setObjectName(QStringLiteral("lineImageView"));
    // Leaves 10 pixels above and below, so the swatch is 40 high in a row of 60.
    lineImageView->setGeometry(12, 10, 8, RowHeight - 20);
    lineImageView->setContentMode(platform::ImageView::ContentMode::ScaleToFill);
    lineNameLabel = new platform::Label(contentView());
    lineNameLabel->setObjectName(QStringLiteral("lineNameLabel"));
    lineNameLabel->setGeometry(32, 7, 250, 26);
    lineNameLabel->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 18));
    startEndLabel = new platform::Label(contentView());
    startEndLabel->setObjectName(QStringLiteral("startEndLabel"));
    startEndLabel->setGeometry(32, 33, 250, 20);
    startEndLabel->setFont(platform::systemFontOfSize(13));
    for (QWidget *w : {static_cast<QWidget *>(lineImageView), static_cast<QWidget *>(lineNameLabel),
                       static_cast<QWidget *>(startEndLabel)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MetroLineTableViewCell::bindLineData() {
    // The swatch is an image of the line's colour (none when it has no colour).
    QImage swatch;
    if (m_metroLine.lineColor().isValid()) {
        // One pixel is enough, since ScaleToFill stretches it over the whole view.
        swatch = QImage(1, 1, QImage::Format_RGB32);
        swatch.fill(m_metroLine.lineColor());
    }
    // Set in both cases, so that a cell bound again to a line without a colour drops the earlier
    // swatch.
    lineImageView->setImage(swatch);

    lineNameLabel->setTextColor(kTextColour);
    lineNameLabel->setText(m_metroLine.lineName());
    startEndLabel->setTextColor(kTextColour);
    // Both names go in with one arg call, so a "%2" inside the first name is not taken for a
    // placeholder.
    startEndLabel->setText(
        QStringLiteral("%1 - %2").arg(m_metroLine.startStation(), m_metroLine.endStation()));
}
