/*
 * Draws one station of a line's timetable: the line's own badge, the station name, badges for
 * other lines, and two rows of train times. Binding writes the texts, icons and badges, then
 * layoutForWidth fits the name between the badges and moves the time rows down when the name
 * wraps. Those rows move from frames saved while the cell was built. A hidden cell goes through
 * the same binding and layout to measure heights, so both must stay free of anything that holds
 * only for a visible row.
 */
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"

#include "Classes/Common/Palette.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NibRegistry.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace {
const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("MetroStationTableViewCell"), [](QObject *) {
        return QList<QObject *>{new MetroStationTableViewCell};
    });

const QColor kTextColour = Palette::kListText;
const QColor kCaptionColour(140, 140, 140);
constexpr int kBadgeTop = 8;
constexpr int kNameTop = 4;
constexpr int kNameHeight = 26;

// Icons are read once; every row shares them.
QImage icon(const QString &name) {
    static QHash<QString, QImage> icons;
    auto it = icons.find(name);
    // A name with no file behind it is stored too, as a null image, so the lookup is not repeated
    // for each row.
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

    const QRect badge(0, kBadgeTop, MetroLineBadge::Width, MetroLineBadge::Height);
    // Starts at x 10 and ends at 40, so the name begins at 48 after a gap of 8. layoutForWidth
    // works this out again, since the badge may widen.
    currentLineLabel = MetroLineBadge::create(c, badge.translated(10, 0));
    currentLineLabel->setObjectName(QStringLiteral("currentLineLabel"));
    stationLabel =
        label(c, "stationLabel", QRect(48, kNameTop, 130, kNameHeight), nameFont, kTextColour);
    stationLabel->setNumberOfLines(0);
    stationLabel->setAdjustsFontSizeToFitWidth(true);
    stationLabel->setMinimumFontSize(13);
    tmpLabel1 = MetroLineBadge::create(c, badge);
    tmpLabel2 = MetroLineBadge::create(c, badge);
    tmpLabel3 = MetroLineBadge::create(c, badge);
    tmpLabel4 = MetroLineBadge::create(c, badge);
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
        // Two pixels down centres the 16 pixel icon on its line of 20.
        image->setGeometry(12, y + 2, 16, 16);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        direction = label(c, directionName, QRect(34, y, 44, 20), small, kTextColour);
        platform::Label *firstCaption =
            label(c, "firstCaption", QRect(88, y, 36, 20), small, kCaptionColour);
        firstCaption->setText(QStringLiteral("首班车"));
        first = label(c, firstName, QRect(126, y, 56, 20), time, kTextColour);
        platform::Label *lastCaption =
            label(c, "lastCaption", QRect(196, y, 36, 20), small, kCaptionColour);
        lastCaption->setText(QStringLiteral("末班车"));
        last = label(c, lastName, QRect(234, y, 56, 20), time, kTextColour);
        // Frames are saved once, for a name of one line. Views left out of this list would stay in
        // place when the name wraps and the others move.
        for (QWidget *w : std::initializer_list<QWidget *>{image, direction, firstCaption, first,
                                                           lastCaption, last})
            m_timetableFrames.append({w, w->geometry()});
    };
    // The lines start at 32 and 54, so the second ends at 74, inside the row height of 78.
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
    // Painting can widen this badge, and the name's left edge follows from its width, so this has
    // to come before the layout at the end.
    MetroLineBadge::apply(currentLineLabel, line);
    stationLabel->setTextColor(kTextColour);
    stationLabel->setText(station.stationName());

    // The shown line is skipped wherever it stands in the list, and so is a
    // branch of it that a rider sees as the same line.
    QList<MetroLine> others;
    const std::optional<QList<MetroLine>> transfers = station.transferLineArray();
    // A list with a single entry gives no badges, whichever line that entry is. With more entries,
    // those that match the shown line are left out.
    if (transfers && transfers->size() > 1) {
        for (const MetroLine &other : *transfers) {
            if (!MetroLineBadge::sameLine(other, line))
                others << other;
        }
    }
    // Called even when others is empty, because this is what hides the badges of the station bound
    // before.
    MetroLineBadge::fill({tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4}, others);

    const QString down = QStringLiteral("下 行");
    const QString up = QStringLiteral("上 行");
    const QString terminus = QStringLiteral("终 点");
    const QString downIcon = QStringLiteral("metro_down_icon.png");
    const QString upIcon = QStringLiteral("metro_up_icon.png");
    const QString stopIcon = QStringLiteral("metro_stop_icon.png");
    // Sets words and icons of both directions together, so a cell that is used again cannot mix
    // one station's word with another's icon.
    auto directions = [&](const QString &d, const QString &u, const QString &dIcon,
                          const QString &uIcon) {
        downLabel->setText(d);
        upLabel->setText(u);
        downImageView->setImage(icon(dIcon));
        upImageView->setImage(icon(uIcon));
    };
    // A terminus replaces one direction: the first station shows it in the up line, the last
    // station in the down line.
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
    // The flag is a plain int; a value outside the enum leaves the words and icons as they were.
    default:
        break;
    }

    // The station's plain times belong to the down line and its turn times to the up line. They
    // are written whatever the flag says, also for the direction marked as terminus.
    downFirstTrainLabel->setText(station.firstTime());
    downLastTrainLabel->setText(station.lastTime());
    upFirstTrainLabel->setText(station.turnFirstTime());
    upLastTrainLabel->setText(station.turnLastTime());
    // Comes last, as it reads the name's text, the badges' widths and which of them are hidden.
    layoutForWidth(contentView()->width());
}

int MetroStationTableViewCell::heightForStation(const MetroStation &station, const MetroLine &line,
                                                int width) {
    // One cell, never shown, measures every row.
    static QPointer<MetroStationTableViewCell> measure;
    // Made on first use and again if it has been deleted, which the QPointer shows by being null.
    if (!measure) {
        measure = new MetroStationTableViewCell;
        // Deletes the cell while the application object shuts down, since a widget must not
        // outlive it.
        qAddPostRoutine([] { delete measure.data(); });
    }
    // Any valid flag would do: it only changes the direction words and icons, which have fixed
    // sizes and do not affect the height.
    measure->bindStationData(station, line, IntermediateStation);
    return measure->layoutForWidth(width);
}

void MetroStationTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // Guards against a layout pass that comes before build has made the labels.
    if (stationLabel)
        layoutForWidth(contentView()->width());
}

int MetroStationTableViewCell::layoutForWidth(int width) {
    // The line's badge at the left, the other lines' badges at the right
    // (clear of the scroll indicator), the name in between.
    currentLineLabel->move(10, kBadgeTop);
    const int right = width - MetroLineBadge::RightMargin;
    const int badgesLeft =
        MetroLineBadge::layoutRow({tmpLabel1, tmpLabel2, tmpLabel3, tmpLabel4}, right, kBadgeTop);
    // QRect's right() is the last pixel inside, hence the + 1. A badge 30 wide puts the name at
    // 48, one 42 wide at 60.
    const int nameLeft = currentLineLabel->geometry().right() + 1 + 8;
    const int nameRight = badgesLeft < right ? badgesLeft - 6 : right;
    // At width 320 with a normal line badge and no others, the name gets 310 - 48 = 262 pixels.
    // The floor of 40 holds when badges leave less.
    const int nameWidth = qMax(40, nameRight - nameLeft);
    const int nameHeight = qMax(kNameHeight, stationLabel->heightForWidth(nameWidth));
    stationLabel->setGeometry(nameLeft, kNameTop, nameWidth, nameHeight);
    // Zero for a name that fits 26 pixels. A name 48 high gives 22, so both time lines move down
    // by 22 and the row becomes 100 high.
    const int grown = nameHeight - kNameHeight;
    // Each frame is moved from its saved position and not from where the view is now, so repeated
    // layouts do not add up.
    for (const auto &[view, frame] : std::as_const(m_timetableFrames))
        view->setGeometry(frame.translated(0, grown));
    return RowHeight + grown;
}
