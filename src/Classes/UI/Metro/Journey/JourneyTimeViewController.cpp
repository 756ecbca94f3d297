/*
 * Edits a private copy of a journey time and reports it only when the "now" row or the confirm row
 * is tapped; leaving any other way reports nothing. Sliders and rows all write m_choice, and
 * showChoice then redraws the heading, the slider figures and the checkmarks from it. The choice
 * type itself turns its day and minute into text and into seconds for the planner.
 */
#include "Classes/UI/Metro/Journey/JourneyTimeViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyTime.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The order here is the order on screen, and SectionCount must stay last to give the number of
// sections. The switches below treat the confirm section as their default, so a new section
// without its own case would act as a confirm button.
enum Section { NowSection, ModeSection, DaySection, DoneSection, SectionCount };

// Pads with a zero to two places: 5 gives "05", 30 stays "30".
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

// A minute before the service day starts is counted as the end of the previous one: 00:30 is 1800
// seconds and becomes 88200. The day field plays no part in the result, so callers have to take it
// into account themselves.
int JourneyTimeChoice::seconds() const {
    int s = minute * 60;
    if (s < JourneyCosts::kServiceDayStart)
        s += 24 * 3600;
    return s;
}

// Everything but 0 and 1 reads as the day after tomorrow, which fits kDays = 3; a larger kDays
// would need more cases here.
QString JourneyTimeChoice::dayText() const {
    switch (day) {
    case 0:
        return QStringLiteral("今天");
    case 1:
        return QStringLiteral("明天");
    default:
        return QStringLiteral("后天");
    }
}

QString JourneyTimeChoice::text() const {
    if (now)
        return QStringLiteral("现在出发");
    // Minute 485 splits into 8 and 5 and shows as "08:05". Whether it is a departure or an arrival
    // is not part of this text; showChoice adds that.
    return QStringLiteral("%1 %2:%3")
        .arg(dayText(), twoDigits(minute / 60), twoDigits(minute % 60));
}

JourneyTimeViewController::JourneyTimeViewController(const QDate &today, int nowMinute,
                                                     const JourneyTimeChoice &chosen,
                                                     QObject *parent)
    : BSViewController(parent), m_today(today), m_choice(chosen) {
    // From "now", the sliders start at the current minute.
    if (m_choice.now) {
        // Only day and minute are replaced; now stays true, so confirming without touching
        // anything still returns "now". The clamp keeps the minute within 0 to 1439, the span the
        // two sliders can show.
        m_choice.day = 0;
        m_choice.minute = std::clamp(nowMinute, 0, 24 * 60 - 1);
    }
}

void JourneyTimeViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qvScreenView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *panel = new QWidget(view);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 8, 12, 4);
    panelLayout->setSpacing(2);
    m_shown = new platform::Label(QString(), panel);
    m_shown->setFont(platform::boldSystemFontOfSize(20));
    m_shown->setTextColor(Palette::kListText);
    m_shown->setTextAlignment(Qt::AlignHCenter);
    m_shown->setFixedHeight(30);
    panelLayout->addWidget(m_shown);
    // Builds one row of caption, slider and figure, and hands the slider and the figure's label
    // back through the two pointers. It captures locals by reference, so it may only be called
    // within loadView.
    auto sliderRow = [&](const QString &caption, int maximum, platform::Slider **slider,
                         platform::Label **value) {
        auto *row = new QWidget(panel);
        row->setFixedHeight(40);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto *label = new platform::Label(caption, row);
        label->setFont(platform::systemFontOfSize(15));
        label->setTextColor(Palette::kListText);
        *slider = new platform::Slider(row);
        (*slider)->setMinimumValue(0);
        (*slider)->setMaximumValue(float(maximum));
        *value = new platform::Label(QString(), row);
        (*value)->setFont(platform::boldSystemFontOfSize(15));
        (*value)->setTextColor(Palette::kListText);
        (*value)->setTextAlignment(Qt::AlignRight);
        (*value)->setFixedWidth(28);
        rowLayout->addWidget(label);
        rowLayout->addWidget(*slider, 1);
        rowLayout->addWidget(*value);
        panelLayout->addWidget(row);
    };
    sliderRow(QStringLiteral("时"), 23, &m_hourSlider, &m_hourValue);
    sliderRow(QStringLiteral("分"), 59, &m_minuteSlider, &m_minuteValue);
    // The sliders are filled before their signals are connected; otherwise setting the first could
    // run the handler, which clears now and reads the second slider too early.
    m_hourSlider->setValue(float(m_choice.minute / 60));
    m_minuteSlider->setValue(float(m_choice.minute % 60));
    // Moving a slider sets a time: no longer "now".
    auto moved = [this] {
        JourneyTimeChoice c = m_choice;
        c.now = false;
        // Slider positions are fractional, so each is rounded to a whole unit: 7.6 and 29.8 give 8
        // * 60 + 30 = 510, or 08:30. The largest result is 23 * 60 + 59 = 1439.
        c.minute = int(std::lround(m_hourSlider->value())) * 60 +
                   int(std::lround(m_minuteSlider->value()));
        m_choice = c;
        showChoice();
    };
    connect(m_hourSlider, &platform::Slider::valueChanged, this, moved);
    connect(m_minuteSlider, &platform::Slider::valueChanged, this, moved);

    m_tableView = new platform::TableView(platform::TableView::Style::Grouped, view);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    layout->addWidget(panel);
    layout->addWidget(m_tableView, 1);
    setView(view);
    // Comes last because it fills the labels and reloads the table created above.
    showChoice();
}

void JourneyTimeViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("出发时间"));
}

void JourneyTimeViewController::showChoice() {
    // One check covers the slider figures too, as loadView creates all three labels before the
    // first call.
    if (m_shown) {
        // A set time gets the word for leaving or arriving appended: minute 1110 today with
        // arriveBy gives "今天 18:30 到达".
        m_shown->setText(m_choice.now
                             ? m_choice.text()
                             : QStringLiteral("%1 %2").arg(
                                   m_choice.text(), m_choice.arriveBy ? QStringLiteral("到达")
                                                                      : QStringLiteral("出发")));
        m_hourValue->setText(twoDigits(m_choice.minute / 60));
        m_minuteValue->setText(twoDigits(m_choice.minute % 60));
    }
    setTitle(m_choice.arriveBy && !m_choice.now ? QStringLiteral("到达时间")
                                                : QStringLiteral("出发时间"));
    if (m_tableView)
        m_tableView->reloadData();
}

int JourneyTimeViewController::numberOfSectionsInTableView(platform::TableView *) {
    return SectionCount;
}

int JourneyTimeViewController::tableViewNumberOfRowsInSection(platform::TableView *, int section) {
    switch (section) {
    case ModeSection:
        return 2;
    case DaySection:
        return kDays;
    default:
        return 1;
    }
}

QString JourneyTimeViewController::tableViewTitleForHeaderInSection(platform::TableView *,
                                                                    int section) {
    return section == DaySection ? QStringLiteral("日期") : QString();
}

platform::TableViewCell *
JourneyTimeViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath) {
    using Cell = platform::TableViewCell;
    Cell *cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("TimeCell"));
    if (!cell)
        cell = new Cell(Cell::CellStyle::Default, QStringLiteral("TimeCell"));
    // Reused cells keep their earlier look, so the alignment is reset for each row and only the
    // confirm row centres it again.
    cell->textLabel()->setTextAlignment(Qt::AlignLeft);
    bool checked = false;
    switch (indexPath.section) {
    case NowSection:
        cell->textLabel()->setText(QStringLiteral("现在出发"));
        checked = m_choice.now;
        break;
    case ModeSection:
        cell->textLabel()->setText(indexPath.row == 0 ? QStringLiteral("出发时间")
                                                      : QStringLiteral("到达时间"));
        // While "now" holds, neither mode row is checked; otherwise exactly one is, row 1 standing
        // for arrival.
        checked = !m_choice.now && m_choice.arriveBy == (indexPath.row == 1);
        break;
    case DaySection: {
        // A copy with the row's day supplies the word, and addDays carries the date over a month's
        // end: from 30 April, row 2 shows 5月2日.
        JourneyTimeChoice day = m_choice;
        day.day = indexPath.row;
        const QDate date = m_today.addDays(indexPath.row);
        cell->textLabel()->setText(
            QStringLiteral("%1 %2月%3日").arg(day.dayText()).arg(date.month()).arg(date.day()));
        checked = !m_choice.now && m_choice.day == indexPath.row;
        break;
    }
    default:
        cell->textLabel()->setText(QStringLiteral("确定"));
        cell->textLabel()->setTextAlignment(Qt::AlignHCenter);
        break;
    }
    cell->setAccessoryType(checked ? Cell::AccessoryType::Checkmark : Cell::AccessoryType::None);
    return cell;
}

void JourneyTimeViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    JourneyTimeChoice c = m_choice;
    switch (indexPath.section) {
    case NowSection:
        // "Now" is always a departure, so arriveBy is cleared. Day and minute may keep old values,
        // since comparing two "now" choices ignores them.
        c.now = true;
        c.arriveBy = false;
        choose(c);
        return;
    case ModeSection:
        // Choosing a mode or a day ends "now" but keeps the minute, so a choice that began as
        // "now" goes on from the clock time the constructor put in.
        c.now = false;
        c.arriveBy = indexPath.row == 1;
        break;
    case DaySection:
        c.now = false;
        c.day = std::clamp(indexPath.row, 0, kDays - 1);
        break;
    default:
        choose(c);
        return;
    }
    m_choice = c;
    showChoice();
}

void JourneyTimeViewController::choose(const JourneyTimeChoice &choice) {
    // Stored before the callback runs, so choice() already agrees with the reported value.
    m_choice = choice;
    if (m_onChoose)
        m_onChoose(choice);
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}
