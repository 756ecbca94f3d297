/*
 * Shows a numbered station name with line badges at its right and, when given, a second small text
 * beneath. Binding fills the labels and then runs layoutForWidth, which places everything and
 * returns the row's height. The same two steps run on a hidden cell in heightForStation, so a
 * measured height agrees with the row drawn at the same width. Any change to texts or badges has
 * to be followed by a new layout.
 */
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibRegistry.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
const bool registered = platform::NibRegistry::registerNib(
    QStringLiteral("MetroStationSimpleTableViewCell"),
    [](QObject *) { return QList<QObject *>{new MetroStationSimpleTableViewCell}; });

const QColor kTextColour = Palette::kListText;
const QColor kMatchedColour(140, 140, 140);
constexpr int kNameTop = 9;
// With a Latin form under the name the name moves up by this much and the
// form takes a small line of this height below it: a one-line row keeps its
// height.
constexpr int kMatchedShift = 6;
constexpr int kMatchedHeight = 15;
} // namespace

MetroStationSimpleTableViewCell::MetroStationSimpleTableViewCell(QWidget *parent)
    : MetroStationSimpleTableViewCell(CellStyle::Default,
                                      QStringLiteral("MetroStationSimpleTableViewCell"), parent) {}

MetroStationSimpleTableViewCell::MetroStationSimpleTableViewCell(CellStyle style,
                                                                 const QString &reuseIdentifier,
                                                                 QWidget *parent)
    : platform::TableViewCell(style, reuseIdentifier, parent) {
    build();
}

void MetroStationSimpleTableViewCell::build() {
    Q_UNUSED(registered);
    resize(width(), RowHeight);
    textLabel()->hide();
    stationLabel = new platform::Label(contentView());
    stationLabel->setObjectName(QStringLiteral("stationLabel"));
    // A starting frame only; layoutForWidth replaces it as soon as a station is bound.
    stationLabel->setGeometry(12, kNameTop, 168, RowHeight - 2 * kNameTop);
    stationLabel->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 17));
    stationLabel->setNumberOfLines(0);
    stationLabel->setAdjustsFontSizeToFitWidth(true);
    stationLabel->setMinimumFontSize(13);
    stationLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    matchedLabel = new platform::Label(contentView());
    matchedLabel->setObjectName(QStringLiteral("matchedLabel"));
    matchedLabel->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 11));
    matchedLabel->setTextColor(kMatchedColour);
    matchedLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    matchedLabel->hide();
    const QRect badge(0, 0, MetroLineBadge::Width, MetroLineBadge::Height);
    tmpLabel1 = MetroLineBadge::create(contentView(), badge);
    tmpLabel2 = MetroLineBadge::create(contentView(), badge);
    tmpLabel3 = MetroLineBadge::create(contentView(), badge);
    tmpLabel4 = MetroLineBadge::create(contentView(), badge);
    tmpLabel1->setObjectName(QStringLiteral("tmpLabel1"));
    tmpLabel2->setObjectName(QStringLiteral("tmpLabel2"));
    tmpLabel3->setObjectName(QStringLiteral("tmpLabel3"));
    tmpLabel4->setObjectName(QStringLiteral("tmpLabel4"));
}

void MetroStationSimpleTableViewCell::bindStationData(const MetroStation &station, int row,
                                                      const QString &matched) {
    stationLabel->setTextColor(kTextColour);
    // The number is filled in before the name, so percent signs in a station name are left alone.
    // Row 0 reads "1. " and the name.
    stationLabel->setText(QStringLiteral("%1. %2").arg(row + 1).arg(station.stationName()));
    matchedLabel->setText(matched);
    matchedLabel->setVisible(!matched.isEmpty());
    // A station without a transfer list passes an empty one, which leaves all four badges hidden.
    MetroLineBadge::fill({tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4},
                         station.transferLineArray().value_or(QList<MetroLine>()));
    layoutForWidth(contentView()->width());
}

int MetroStationSimpleTableViewCell::heightForStation(const MetroStation &station, int row,
                                                      int width, const QString &matched) {
    // One cell, never shown, measures every row.
    static QPointer<MetroStationSimpleTableViewCell> measure;
    // The QPointer turns null when the cell is deleted, so a later call makes a new one instead of
    // using a dead pointer.
    if (!measure) {
        measure = new MetroStationSimpleTableViewCell;
        // Widgets must not outlive the application object, so the cell is deleted while that
        // object shuts down and not with the other statics.
        qAddPostRoutine([] { delete measure.data(); });
    }
    measure->bindStationData(station, row, matched);
    return measure->layoutForWidth(width);
}

void MetroStationSimpleTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // A layout pass that comes before build has made the labels finds stationLabel null and is
    // left to the base class.
    if (stationLabel)
        layoutForWidth(contentView()->width());
}

int MetroStationSimpleTableViewCell::layoutForWidth(int width) {
    // Badges at the right (clear of the scroll indicator), the name before
    // them; both centred on the row.
    const QList<platform::Label *> badges{tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4};
    const int right = width - MetroLineBadge::RightMargin;
    // This first pass only finds how far left the badges reach. The y of 0 is provisional, because
    // the height depends on the name, whose width depends on the badges.
    const int badgesLeft = MetroLineBadge::layoutRow(badges, right, 0);
    // At width 320 with two normal badges, right is 310 and badgesLeft 246, which leaves 228 for
    // the name; without badges it gets 298. It never falls below 40, even if it then runs under
    // the badges.
    const int nameWidth = qMax(40, (badgesLeft < right ? badgesLeft - 6 : right) - 12);
    const int oneLine = RowHeight - 2 * kNameTop;
    const int nameHeight = qMax(oneLine, stationLabel->heightForWidth(nameWidth));
    const bool matched = !matchedLabel->text().isEmpty();
    const int nameTop = matched ? kNameTop - kMatchedShift : kNameTop;
    const int matchedTop = nameTop + nameHeight - kMatchedShift / 2;
    // With a 26 pixel name both cases give 44: 26 + 18 without the second text, and 26 + 15 + 3
    // with it. A name 50 high gives 68 either way.
    const int height = matched ? matchedTop + kMatchedHeight + nameTop : nameHeight + 2 * kNameTop;
    stationLabel->setGeometry(12, nameTop, nameWidth, nameHeight);
    matchedLabel->setGeometry(12, matchedTop, nameWidth, kMatchedHeight);
    // The second pass keeps the same x positions and sets the final y, for example 13 in a row of
    // 44.
    MetroLineBadge::layoutRow(badges, right, (height - MetroLineBadge::Height) / 2);
    return height;
}
