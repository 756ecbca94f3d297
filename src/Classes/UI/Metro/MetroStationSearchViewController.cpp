#include "Classes/UI/Metro/MetroStationSearchViewController.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"

#include <QVBoxLayout>

MetroStationSearchViewController::MetroStationSearchViewController(QObject *parent)
    : BSViewController(parent) {}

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
    m_stationTableView->setDataSource(this);
    m_stationTableView->setDelegate(this);
    layout->addWidget(m_stationSearchBar);
    layout->addWidget(m_stationTableView);
    setView(view);
}

void MetroStationSearchViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("搜索站点 - (%1)").arg(m_metroCity.cityName()));
}

void MetroStationSearchViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    m_stationSearchBar->becomeFirstResponder();
}

void MetroStationSearchViewController::searchBarTextDidChange(platform::SearchBar *,
                                                              const QString &searchText) {
    if (!m_dbHelper)
        m_dbHelper = MetroDBHelper::instance();
    if (searchText.isEmpty()) {
        m_stationArray = QList<MetroStation>();
    } else if (m_dbHelper) {
        // The text goes to the query exactly as typed.
        m_stationArray = m_dbHelper->queryStationWithLikeName(searchText, m_metroCity.cityId())
                             .value_or(QList<MetroStation>());
    } else {
        m_stationArray = QList<MetroStation>();
    }
    m_stationTableView->reloadData();
}

void MetroStationSearchViewController::searchBarSearchButtonClicked(
    platform::SearchBar *searchBar) {
    searchBar->resignFirstResponder();
}

int MetroStationSearchViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 1;
}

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
    if (m_stationArray && indexPath.row >= 0 && indexPath.row < m_stationArray->size())
        cell->bindStationData(m_stationArray->at(indexPath.row), indexPath.row);
    return cell;
}

void MetroStationSearchViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    // A result opens nothing; only the highlight goes.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

qreal MetroStationSearchViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    const QList<MetroStation> stations = m_stationArray.value_or(QList<MetroStation>());
    if (indexPath.row < 0 || indexPath.row >= stations.size())
        return MetroStationSimpleTableViewCell::RowHeight;
    return MetroStationSimpleTableViewCell::heightForStation(
        stations.at(indexPath.row), indexPath.row, tableView->viewport()->width());
}
