/*
 * Fills one station table from two sources: the stations around the last known position while the
 * search text is blank, and the search's results otherwise. Both write the parallel lists
 * m_stations and m_matched, which the table callbacks read by row, so a reload has to follow every
 * refill. The city and the title are read as the view loads and must be set before that. Selecting
 * a row hands the station to the callback and then pops the screen.
 */
#include "Classes/UI/Metro/Journey/JourneyStationPickerViewController.h"

#include "Classes/Common/Common.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

#include <cmath>

JourneyStationPickerViewController::JourneyStationPickerViewController(QObject *parent)
    : BSViewController(parent) {}

void JourneyStationPickerViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qvScreenView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchBar = new platform::SearchBar(view);
    m_searchBar->setFixedHeight(44);
    m_searchBar->setPlaceholder(QStringLiteral("输入站名，如 西单"));
    m_searchBar->setDelegate(this);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, view);
    m_tableView->setRowHeight(MetroStationSimpleTableViewCell::RowHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    layout->addWidget(m_searchBar);
    layout->addWidget(m_tableView);
    setView(view);
}

void JourneyStationPickerViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(m_pickerTitle.isEmpty() ? QStringLiteral("选择车站") : m_pickerTitle);
    showNearby();
    m_tableView->reloadData();
    // Reads the city's stations now, so their pinyin is ready by the first
    // Latin keystroke.
    openSearch();
}

// Does nothing while the search is open on the right city. Because m_searchOpen holds the result
// of the last opening, a failed one is tried again at the next keystroke.
void JourneyStationPickerViewController::openSearch() {
    if (!m_searchOpen || m_search.cityId() != m_metroCity.cityId())
        m_searchOpen = m_search.openCity(m_metroCity.cityId());
}

void JourneyStationPickerViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    m_searchBar->becomeFirstResponder();
}

// Everything is emptied first, so an early return leaves no rows and no header. m_matched stays
// empty for nearby stations; readers use value(), which yields an empty string for a missing
// index.
void JourneyStationPickerViewController::showNearby() {
    m_stations.clear();
    m_matched.clear();
    m_nearby = false;
    // Only both coordinates being zero count as no position; latitude 0 with longitude 104 is
    // still searched.
    const float lat = Common::latitude();
    const float lng = Common::longitude();
    MetroDBHelper *db = MetroDBHelper::instance();
    // No fix yet: there is nothing to be near.
    if (!db || !std::isfinite(lat) || !std::isfinite(lng) || (lat == 0 && lng == 0))
        return;
    // A failed query counts as no stations. Of a longer result the first kNearbyCount stay, in the
    // query's order: 11 stations leave rows 0 to 7.
    m_stations = db->queryLocalStationWithLat(lat, lng, kNearbyRange, m_metroCity.cityId())
                     .value_or(QList<MetroStation>())
                     .mid(0, kNearbyCount);
    m_nearby = !m_stations.isEmpty();
}

void JourneyStationPickerViewController::searchBarTextDidChange(platform::SearchBar *,
                                                                const QString &searchText) {
    // Text of spaces only counts as blank and brings the nearby stations back.
    if (searchText.trimmed().isEmpty()) {
        showNearby();
    } else {
        // Switched off before searching, so the nearby header is gone even when nothing is found.
        m_nearby = false;
        m_stations.clear();
        m_matched.clear();
        openSearch();
        // The search screen's search: Chinese text through the name query,
        // Latin text by pinyin, initials or English name.
        for (const StationSearchResult &r : m_search.search(searchText.trimmed())) {
            // Both lists grow together; row i of m_matched must describe row i of m_stations.
            m_stations.append(r.station);
            m_matched.append(r.matched);
        }
    }
    m_tableView->reloadData();
}

void JourneyStationPickerViewController::searchBarSearchButtonClicked(
    platform::SearchBar *searchBar) {
    searchBar->resignFirstResponder();
}

int JourneyStationPickerViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return int(m_stations.size());
}

QString JourneyStationPickerViewController::tableViewTitleForHeaderInSection(platform::TableView *,
                                                                             int) {
    return m_nearby ? QStringLiteral("附近站点") : QString();
}

platform::TableViewCell *JourneyStationPickerViewController::tableViewCellForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    auto *cell = dequeueCellFromNib<MetroStationSimpleTableViewCell>(
        tableView, QStringLiteral("MetroStationSimpleTableViewCell"),
        [](MetroStationSimpleTableViewCell *fresh) {
            fresh->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
        });
    // A row outside the list gets an unbound cell, since the table still needs one returned.
    if (indexPath.row >= 0 && indexPath.row < m_stations.size())
        cell->bindStationData(m_stations.at(indexPath.row), indexPath.row,
                              m_matched.value(indexPath.row));
    return cell;
}

void JourneyStationPickerViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_stations.size())
        return;
    // A copy, so the station stays valid even if the callback causes the list to be refilled.
    const MetroStation picked = m_stations.at(indexPath.row);
    // The callback runs before the pop, so its owner has the station before this screen starts to
    // leave.
    if (m_onPick)
        m_onPick(picked);
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Rows grow with a long name and the matched form under it.
qreal JourneyStationPickerViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_stations.size())
        return MetroStationSimpleTableViewCell::RowHeight;
    // Takes the same station, row and matched text as the cell's binding, so that the height fits
    // what the cell shows.
    return MetroStationSimpleTableViewCell::heightForStation(
        m_stations.at(indexPath.row), indexPath.row, tableView->viewport()->width(),
        m_matched.value(indexPath.row));
}
