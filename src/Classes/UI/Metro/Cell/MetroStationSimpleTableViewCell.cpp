#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibRegistry.h"

namespace {
const bool registered = platform::NibRegistry::registerNib(
    QStringLiteral("MetroStationSimpleTableViewCell"),
    [](QObject *) { return QList<QObject *>{new MetroStationSimpleTableViewCell}; });

const QColor kTextColour = Palette::kListText;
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
    stationLabel->setGeometry(12, 9, 168, 26);
    stationLabel->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 17));
    stationLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int top = (RowHeight - 18) / 2;
    tmpLabel1 = MetroLineBadge::create(contentView(), QRect(182, top, 30, 18));
    tmpLabel2 = MetroLineBadge::create(contentView(), QRect(216, top, 30, 18));
    tmpLabel3 = MetroLineBadge::create(contentView(), QRect(250, top, 30, 18));
    tmpLabel4 = MetroLineBadge::create(contentView(), QRect(284, top, 30, 18));
    tmpLabel1->setObjectName(QStringLiteral("tmpLabel1"));
    tmpLabel2->setObjectName(QStringLiteral("tmpLabel2"));
    tmpLabel3->setObjectName(QStringLiteral("tmpLabel3"));
    tmpLabel4->setObjectName(QStringLiteral("tmpLabel4"));
}

void MetroStationSimpleTableViewCell::bindStationData(const MetroStation &station, int row) {
    stationLabel->setTextColor(kTextColour);
    stationLabel->setText(QStringLiteral("%1. %2").arg(row + 1).arg(station.stationName()));
    MetroLineBadge::fill({tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4},
                         station.transferLineArray().value_or(QList<MetroLine>()));
}
