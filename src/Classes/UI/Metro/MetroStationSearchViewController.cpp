/*
 * Turns each change of the search text into a fresh list of stations for the table under the
 * search bar. The text goes to m_search, whose results are split into two lists that share their
 * row numbers: the stations and the Latin form each one matched. The table's callbacks read only
 * these lists, so they are filled before the table is reloaded. The screen's city has to be set
 * before the view loads, since the title and the first opening of the search use it.
 */
#include "Classes/UI/Metro/MetroStationSearchViewController.h"

#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"

#include <QVBoxLayout>

MetroStationSearchViewController::MetroStationSearchViewController(QObject *parent)
    : BSViewController(parent) {}

// The search bar keeps a fixed height of 44 and the table fills the rest. Both report to this
// screen, so the table may ask for rows before any text was typed; the row callbacks allow for
// that.
void MetroStationSearchViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qvScreenView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stationSearchBar = new platform::SearchBar(view);
    m_stationSearchBar->setFixedHeight(44);
    m_stationSearchBar->setPlaceholder(QStringLiteral("输入站名，如 西单"));
    m_stationSearchBar->setDelegate(this);
    m_stationTableView = new platform::TableView(platform::TableView::Style::Plain, view);
    m_stationTableView->setRowHeight(MetroStationSimpleTableViewCell::RowHeight);
    // A busy prefix lists hundreds of stations: only the rows on screen are
    // measured at each keystroke, the others when scrolled to.
    m_stationTableView->setEstimatedRowHeight(MetroStationSimpleTableViewCell::RowHeight);
    m_stationTableView->setDataSource(this);
    m_stationTableView->setDelegate(this);
    layout->addWidget(m_stationSearchBar);
    layout->addWidget(m_stationTableView);
    setView(view);
}

void MetroStationSearchViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("搜索站点 - (%1)").arg(m_metroCity.cityName()));
    // Reads the city's stations now, so their pinyin is ready by the first
    // Latin keystroke.
    openSearch();
}

// m_searchOpen keeps the result of the last opening, so after a failed one the next call tries
// again. A changed city also reopens it: with the search open on city 1 and the screen set to city
// 2, the ids differ and city 2 is opened.
void MetroStationSearchViewController::openSearch() {
    if (!m_searchOpen || m_search.cityId() != m_metroCity.cityId())
        m_searchOpen = m_search.openCity(m_metroCity.cityId());
}

void MetroStationSearchViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    m_stationSearchBar->becomeFirstResponder();
}

// Empty text skips the search but still stores an empty list, so stationArray() is then present
// with no rows, unlike before the first change.
void MetroStationSearchViewController::searchBarTextDidChange(platform::SearchBar *,
                                                              const QString &searchText) {
    QList<MetroStation> stations;
    m_matchedArray.clear();
    if (!searchText.isEmpty()) {
        openSearch();
        // Chinese text goes to the name query exactly as typed.
        const QList<StationSearchResult> results = m_search.search(searchText);
        stations.reserve(results.size());
        m_matchedArray.reserve(results.size());
        // One entry goes into each list per result, which keeps them in step: the text at index 2
        // belongs to the station at index 2.
        for (const StationSearchResult &r : results) {
            stations.append(r.station);
            m_matchedArray.append(r.matched);
        }
    }
    m_stationArray = stations;
    m_stationTableView->reloadData();
}

void MetroStationSearchViewController::searchBarSearchButtonClicked(
    platform::SearchBar *searchBar) {
    searchBar->resignFirstResponder();
}

int MetroStationSearchViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 1;
}

// An absent list, before the first change of the text, counts as no rows.
int MetroStationSearchViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return m_stationArray ? int(m_stationArray->size()) : 0;
}

platform::TableViewCell *MetroStationSearchViewController::tableViewCellForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    auto *cell = dequeueCellFromNib<MetroStationSimpleTableViewCell>(
        tableView, QStringLiteral("MetroStationSimpleTableViewCell"),
        [](MetroStationSimpleTableViewCell *fresh) {
            fresh->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
        });
    // A row outside the list leaves the cell unbound instead of reading past the end.
    if (m_stationArray && indexPath.row >= 0 && indexPath.row < m_stationArray->size()) {
        cell->bindStationData(m_stationArray->at(indexPath.row), indexPath.row,
                              m_matchedArray.value(indexPath.row));
    }
    return cell;
}

void MetroStationSearchViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    // A result opens nothing; only the highlight goes.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

// Measures with the same station, row and matched text that the cell is bound with, plus the width
// of the visible area. A change to what the cell is given has to be made here too, or the heights
// no longer fit the content. Rows outside the list get the standard height.
qreal MetroStationSearchViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    const QList<MetroStation> stations = m_stationArray.value_or(QList<MetroStation>());
    if (indexPath.row < 0 || indexPath.row >= stations.size())
        return MetroStationSimpleTableViewCell::RowHeight;
    return MetroStationSimpleTableViewCell::heightForStation(
        stations.at(indexPath.row), indexPath.row, tableView->viewport()->width(),
        m_matchedArray.value(indexPath.row));
}
