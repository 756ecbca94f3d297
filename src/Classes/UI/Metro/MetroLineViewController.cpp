/*
 * Shows a city's metro lines as a table and opens the station screen for a tapped line.
 * viewDidAppear() compares the city with a record shared by all instances and, when they differ,
 * starts a worker that runs readLines(). That queries the database on the worker and hands the
 * result to the main thread, where the row array is replaced and the table reloaded. The city must
 * be set before the screen appears, since the title and the query are taken from it then.
 */
#include "Classes/UI/Metro/MetroLineViewController.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroLineTableViewCell.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "platform/core/Threads.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

namespace {
// LAST_METROCITY_LINE: read and written on the main thread only.
std::optional<MetroCity> &lastCity() {
    static std::optional<MetroCity> city;
    return city;
}

// City 3 at version 7 and city 3 at version 8 count as different, so the second is read again.
bool sameData(const MetroCity &a, const MetroCity &b) {
    // The version counts too: after an update the same city has new lines.
    return a.cityId() == b.cityId() && a.cityVersion() == b.cityVersion();
}
} // namespace

MetroLineViewController::MetroLineViewController(QObject *parent) : BSViewController(parent) {}

std::optional<MetroCity> MetroLineViewController::lastMetroCityLine() {
    return lastCity();
}

void MetroLineViewController::setLastMetroCityLine(const std::optional<MetroCity> &city) {
    lastCity() = city;
}

void MetroLineViewController::loadView() {
    m_lineTableView = loadTableView(platform::TableView::Style::Plain, this, this);
    m_lineTableView->setRowHeight(MetroLineTableViewCell::RowHeight);
}

void MetroLineViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    setTitle(QStringLiteral("%1地铁线路").arg(m_metroCity.cityName()));
    if (lastCity() && sameData(*lastCity(), m_metroCity))
        return;
    // The worker gets a guarded pointer and a copy of the id, so it needs no member of a screen
    // that may be gone by the time it runs.
    QPointer<MetroLineViewController> self(this);
    const int cityId = m_metroCity.cityId();
    platform::detachNewThread([self, cityId] { readLines(self, cityId); });
    // Noted before the result is known. The main thread is still busy here, so the reset after a
    // failed read, which runs on that thread too, cannot come before this line.
    lastCity() = m_metroCity;
}

void MetroLineViewController::searchMetroLine() {
    readLines(this, m_metroCity.cityId());
}

void MetroLineViewController::readLines(QPointer<MetroLineViewController> self, int cityId) {
    // Runs on a worker: the screen is touched only on the main thread, and
    // only while it still exists.
    platform::performOnMainThread([self] {
        if (self)
            self->startActivityIndicator();
    });
    std::optional<QList<MetroLine>> lines;
    // A missing database leaves lines unset, which the block below treats like a failed query.
    if (MetroDBHelper *db = MetroDBHelper::instance())
        lines = db->queryLineWithCity(cityId);
    platform::performOnMainThread([self, lines, cityId] {
        // The id is compared because another city may have been noted while this read ran, and
        // that record must stay.
        if (!lines && lastCity() && lastCity()->cityId() == cityId)
            lastCity().reset(); // a failed read is tried again next time
        if (!self)
            return;
        // A failed read empties the table too, and linesLoaded is emitted all the same.
        self->m_lineArray = lines.value_or(QList<MetroLine>());
        if (self->m_lineTableView)
            self->m_lineTableView->reloadData();
        self->stopActivityIndicator();
        emit self->linesLoaded();
    });
}

int MetroLineViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 1;
}

int MetroLineViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return int(m_lineArray.size());
}

platform::TableViewCell *
MetroLineViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                        const platform::IndexPath &indexPath) {
    auto *cell = dequeueCellFromNib<MetroLineTableViewCell>(
        tableView, QStringLiteral("MetroLineTableViewCell"), [](MetroLineTableViewCell *fresh) {
            fresh->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
            fresh->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
        });
    if (indexPath.row >= 0 && indexPath.row < m_lineArray.size()) {
        cell->setMetroLine(m_lineArray.at(indexPath.row));
        cell->bindLineData();
    }
    return cell;
}

void MetroLineViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_lineArray.size())
        return;
    auto *stations = new MetroStationViewController;
    stations->setMetroLine(m_lineArray.at(indexPath.row));
    // Without a navigation controller nothing takes over the new screen, which has no parent, so
    // it is deleted here.
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(stations, true);
    else
        delete stations;
    // Takes the highlight off, so the row is not still marked when the user comes back.
    if (platform::TableViewCell *cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
}
