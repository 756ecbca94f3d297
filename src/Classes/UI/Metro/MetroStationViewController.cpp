/*
 * Shows the stations of one line, read from the metro database whenever the screen is about to
 * appear. The line has to be set before that, as its id selects the stations and its names form
 * the title. The read replaces m_stationArray and reloads the table, whose header, cells and
 * heights are all computed from that list.
 */
#include "Classes/UI/Metro/MetroStationViewController.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"

MetroStationViewController::MetroStationViewController(QObject *parent)
    : BSViewController(parent) {}

void MetroStationViewController::loadView() {
    m_stationTableView = loadTableView(platform::TableView::Style::Plain, this, this);
    m_stationTableView->setRowHeight(MetroStationTableViewCell::RowHeight);
}

void MetroStationViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    setTitle(QStringLiteral("%1(%2)").arg(m_metroLine.lineName(), m_metroLine.cityName()));
    searchMetroStationThreadHelper();
}

// Without a database, or when the query yields no value, the list becomes empty rather than
// keeping the previous line's stations. The table is checked because it exists only once
// loadView() has run.
void MetroStationViewController::searchMetroStationThreadHelper() {
    MetroDBHelper *db = MetroDBHelper::instance();
    m_stationArray =
        db ? db->queryStationWithLine(m_metroLine.lineId()).value_or(QList<MetroStation>())
           : QList<MetroStation>();
    if (m_stationTableView)
        m_stationTableView->reloadData();
}

int MetroStationViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 1;
}

int MetroStationViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return int(m_stationArray.size());
}

// The header joins both terminals and the station count: 23 stations from A to B give "A -
// B(23站)". An empty list shows a count of 0.
QString MetroStationViewController::tableViewTitleForHeaderInSection(platform::TableView *, int) {
    // A line without stations names its terminals as the line record has them.
    const QString first = m_stationArray.isEmpty() ? m_metroLine.startStation()
                                                   : m_stationArray.first().stationName();
    const QString last =
        m_stationArray.isEmpty() ? m_metroLine.endStation() : m_stationArray.last().stationName();
    return QStringLiteral("%1 - %2(%3站)").arg(first, last).arg(m_stationArray.size());
}

platform::TableViewCell *
MetroStationViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                           const platform::IndexPath &indexPath) {
    auto *cell = dequeueCellFromNib<MetroStationTableViewCell>(
        tableView, QStringLiteral("MetroStationTableViewCell"),
        [](MetroStationTableViewCell *fresh) {
            fresh->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
        });
    const int row = indexPath.row;
    const int count = int(m_stationArray.size());
    // The test for row 0 comes first, so the only station of a one-station line is bound as
    // FirstStation. With 5 stations, row 4 is the last one and rows 1 to 3 are intermediate.
    const int flag = row == 0           ? MetroStationTableViewCell::FirstStation
                     : row == count - 1 ? MetroStationTableViewCell::LastStation
                                        : MetroStationTableViewCell::IntermediateStation;
    if (row >= 0 && row < count)
        cell->bindStationData(m_stationArray.at(row), m_metroLine, flag);
    return cell;
}

void MetroStationViewController::tableViewDidSelectRowAtIndexPath(platform::TableView *,
                                                                  const platform::IndexPath &) {}

// The line is passed along with the station, as in the binding of the cell, so the height is
// worked out from the same data. A row outside the list gets the standard height.
qreal MetroStationViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_stationArray.size())
        return MetroStationTableViewCell::RowHeight;
    return MetroStationTableViewCell::heightForStation(m_stationArray.at(indexPath.row),
                                                       m_metroLine, tableView->viewport()->width());
}
