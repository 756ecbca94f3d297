#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibRegistry.h"

#include <QHash>

namespace {
const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("MetroStationTableViewCell"), [](QObject *) {
        return QList<QObject *>{new MetroStationTableViewCell};
    });

const QColor kTextColour = Palette::kListText;
const QColor kCaptionColour(140, 140, 140);

// Icons are read once; every row shares them.
QImage icon(const QString &name) {
    static QHash<QString, QImage> icons;
    auto it = icons.find(name);
    if (it == icons.end()) {
        const QString path = platform::Bundle::pathForResource(name, QString());
        it = icons.insert(name, path.isNull() ? QImage() : QImage(path));
    }
    return *it;
}

platform::Label *label(QWidget *parent, const char *name, const QRect &frame, const QFont &font,
                       const QColor &colour) {
    auto *l = new platform::Label(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(frame);
    l->setFont(font);
    l->setTextColor(colour);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

MetroStationTableViewCell::MetroStationTableViewCell(QWidget *parent)
    : MetroStationTableViewCell(CellStyle::Default, QStringLiteral("MetroStationTableViewCell"),
                                parent) {}

MetroStationTableViewCell::MetroStationTableViewCell(CellStyle style,
                                                     const QString &reuseIdentifier,
                                                     QWidget *parent)
    : platform::TableViewCell(style, reuseIdentifier, parent) {
    build();
}

void MetroStationTableViewCell::build() {
    Q_UNUSED(registered);
    resize(width(), RowHeight);
    textLabel()->hide();
    QWidget *c = contentView();
    const QFont nameFont = platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 17);
    const QFont small = platform::systemFontOfSize(12);
    const QFont time = platform::systemFontOfSize(13);

    currentLineLabel = MetroLineBadge::create(c, QRect(10, 8, 30, 18));
    currentLineLabel->setObjectName(QStringLiteral("currentLineLabel"));
    stationLabel = label(c, "stationLabel", QRect(48, 4, 130, 26), nameFont, kTextColour);
    tmpLabel1 = MetroLineBadge::create(c, QRect(182, 8, 30, 18));
    tmpLabel2 = MetroLineBadge::create(c, QRect(216, 8, 30, 18));
    tmpLabel3 = MetroLineBadge::create(c, QRect(250, 8, 30, 18));
    tmpLabel4 = MetroLineBadge::create(c, QRect(284, 8, 30, 18));
    tmpLabel1->setObjectName(QStringLiteral("tmpLabel1"));
    tmpLabel2->setObjectName(QStringLiteral("tmpLabel2"));
    tmpLabel3->setObjectName(QStringLiteral("tmpLabel3"));
    tmpLabel4->setObjectName(QStringLiteral("tmpLabel4"));

    // Two timetable lines: icon, direction word, first train, last train.
    auto timetable = [&](int y, platform::ImageView *&image, platform::Label *&direction,
                         platform::Label *&first, platform::Label *&last, const char *imageName,
                         const char *directionName, const char *firstName, const char *lastName) {
        image = new platform::ImageView(c);
        image->setObjectName(QLatin1String(imageName));
        image->setGeometry(12, y + 2, 16, 16);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        direction = label(c, directionName, QRect(34, y, 44, 20), small, kTextColour);
        label(c, "firstCaption", QRect(88, y, 36, 20), small, kCaptionColour)
            ->setText(QStringLiteral("首班车"));
        first = label(c, firstName, QRect(126, y, 56, 20), time, kTextColour);
        label(c, "lastCaption", QRect(196, y, 36, 20), small, kCaptionColour)
            ->setText(QStringLiteral("末班车"));
        last = label(c, lastName, QRect(234, y, 56, 20), time, kTextColour);
    };
    timetable(32, downImageView, downLabel, downFirstTrainLabel, downLastTrainLabel,
              "downImageView", "downLabel", "downFirstTrainLabel", "downLastTrainLabel");
    timetable(54, upImageView, upLabel, upFirstTrainLabel, upLastTrainLabel, "upImageView",
              "upLabel", "upFirstTrainLabel", "upLastTrainLabel");
}

platform::Label *MetroStationTableViewCell::transferBadge(int n) const {
    switch (n) {
    case 1:
        return tmpLabel1;
    case 2:
        return tmpLabel2;
    case 3:
        return tmpLabel3;
    case 4:
        return tmpLabel4;
    default:
        return nullptr;
    }
}

void MetroStationTableViewCell::bindStationData(const MetroStation &station, const MetroLine &line,
                                                int downOrUpFlag) {
    MetroLineBadge::apply(currentLineLabel, line);
    stationLabel->setTextColor(kTextColour);
    stationLabel->setText(station.stationName());

    // The shown line is skipped wherever it stands in the list.
    QList<MetroLine> others;
    const std::optional<QList<MetroLine>> transfers = station.transferLineArray();
    if (transfers && transfers->size() > 1) {
        for (const MetroLine &other : *transfers) {
            if (other.lineId() != line.lineId())
                others << other;
        }
    }
    MetroLineBadge::fill({tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4}, others);

    const QString down = QStringLiteral("下 行");
    const QString up = QStringLiteral("上 行");
    const QString terminus = QStringLiteral("终 点");
    const QString downIcon = QStringLiteral("metro_down_icon.png");
    const QString upIcon = QStringLiteral("metro_up_icon.png");
    const QString stopIcon = QStringLiteral("metro_stop_icon.png");
    auto directions = [&](const QString &d, const QString &u, const QString &dIcon,
                          const QString &uIcon) {
        downLabel->setText(d);
        upLabel->setText(u);
        downImageView->setImage(icon(dIcon));
        upImageView->setImage(icon(uIcon));
    };
    switch (downOrUpFlag) {
    case FirstStation:
        directions(down, terminus, downIcon, stopIcon);
        break;
    case IntermediateStation:
        directions(down, up, downIcon, upIcon);
        break;
    case LastStation:
        directions(terminus, up, stopIcon, upIcon);
        break;
    default:
        break;
    }

    downFirstTrainLabel->setText(station.firstTime());
    downLastTrainLabel->setText(station.lastTime());
    upFirstTrainLabel->setText(station.turnFirstTime());
    upLastTrainLabel->setText(station.turnLastTime());
}
