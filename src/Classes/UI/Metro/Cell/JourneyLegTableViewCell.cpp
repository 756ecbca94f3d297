/*
 * Lays out four fixed labels once in the constructor and fills them from a journey leg on each
 * bindLeg. Every bind writes all four, so a cell used again for another leg keeps nothing of the
 * previous one.
 */
#include "Classes/UI/Metro/Cell/JourneyLegTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "Classes/Journey/JourneyTime.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {
const QColor kTextColour = Palette::kListText;
const QColor kDetailColour(128, 128, 128);

platform::Label *label(QWidget *parent, const QRect &frame, const QFont &font,
                       const QColor &colour) {
    auto *l = new platform::Label(parent);
    l->setGeometry(frame);
    l->setFont(font);
    l->setTextColor(colour);
    // Mouse events pass through the label to the widget beneath, so a press on the text reaches
    // the row.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

JourneyLegTableViewCell::JourneyLegTableViewCell(QWidget *parent)
    : platform::TableViewCell(CellStyle::Default, QStringLiteral("JourneyLegTableViewCell"),
                              parent) {
    resize(width(), RowHeight);
    textLabel()->hide();
    badgeLabel = MetroLineBadge::create(contentView(), QRect(8, 8, 36, 18));
    stationsLabel =
        label(contentView(), QRect(52, 5, 130, 22),
              platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 15), kTextColour);
    timesLabel =
        label(contentView(), QRect(180, 5, 86, 22), platform::systemFontOfSize(12), kDetailColour);
    timesLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts at 52 like the stations and ends at 266 (52 + 214) like the times (180 + 86). Its
    // bottom edge, 28 + 18 = 46, fits within RowHeight.
    detailLabel =
        label(contentView(), QRect(52, 28, 214, 18), platform::systemFontOfSize(12), kDetailColour);
}

void JourneyLegTableViewCell::bindLeg(const JourneyLeg &leg, bool withTimes) {
    // A temporary line holding just the name and colour, since the badge takes a MetroLine and the
    // leg has only those values. Without a short name the badge shows the full one.
    MetroLine line;
    line.setShortLineName(leg.lineShort.isEmpty() ? leg.line : leg.lineShort);
    line.setLineColor(leg.color);
    MetroLineBadge::apply(badgeLabel, line);
    stationsLabel->setText(QStringLiteral("%1 → %2").arg(leg.from, leg.to));
    // The empty text is set on purpose: skipping the call would leave an earlier leg's times
    // showing.
    timesLabel->setText(withTimes ? QStringLiteral("%1–%2").arg(JourneyTime::format(leg.depart),
                                                                JourneyTime::format(leg.arrive))
                                  : QString());
    detailLabel->setText(QStringLiteral("开往 %1 · %2站 · %3分钟")
                             .arg(leg.towards)
                             .arg(leg.stops)
                             .arg(leg.rideMinutes()));
}
