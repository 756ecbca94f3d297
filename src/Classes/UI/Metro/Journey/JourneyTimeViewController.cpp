#include "Classes/UI/Metro/Journey/JourneyTimeViewController.h"

#include "Classes/Journey/JourneyCosts.h"
#include "Classes/Journey/JourneyTime.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
// The last row: a quarter past the latest last train in our data (00:42).
constexpr int kLastChoice = (24 * 60 + 45) * 60;
} // namespace

JourneyTimeViewController::JourneyTimeViewController(int now, std::optional<int> chosen,
                                                     QObject *parent)
    : BSViewController(parent), m_chosen(chosen) {
    // From the next quarter hour on.
    for (int t = (now / kStep + 1) * kStep; t <= kLastChoice; t += kStep)
        m_times.append(t);
}

void JourneyTimeViewController::loadView() {
    m_tableView = loadTableView(platform::TableView::Style::Plain, this, this);
}

void JourneyTimeViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("出发时间"));
}

int JourneyTimeViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return int(m_times.size()) + 1;
}

platform::TableViewCell *
JourneyTimeViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath) {
    platform::TableViewCell *cell =
        tableView->dequeueReusableCellWithIdentifier(QStringLiteral("TimeCell"));
    if (!cell)
        cell = new platform::TableViewCell(platform::TableViewCell::CellStyle::Default,
                                           QStringLiteral("TimeCell"));
    const bool now = indexPath.row == 0;
    const int time = now ? -1 : m_times.value(indexPath.row - 1);
    // After midnight still belongs to today's trains.
    const QString day = time >= 24 * 3600 ? QStringLiteral("凌晨") : QStringLiteral("今天");
    cell->textLabel()->setText(now ? QStringLiteral("现在出发")
                                   : QStringLiteral("%1 %2").arg(day, JourneyTime::format(time)));
    const bool checked = now ? !m_chosen.has_value() : m_chosen == time;
    cell->setAccessoryType(checked ? platform::TableViewCell::AccessoryType::Checkmark
                                   : platform::TableViewCell::AccessoryType::None);
    return cell;
}

void JourneyTimeViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    std::optional<int> chosen;
    if (indexPath.row > 0 && indexPath.row <= m_times.size())
        chosen = m_times.at(indexPath.row - 1);
    m_chosen = chosen;
    if (m_onChoose)
        m_onChoose(chosen);
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}
