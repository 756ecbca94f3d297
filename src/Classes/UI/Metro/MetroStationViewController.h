/*
 * Declares a table screen that is its own data source and delegate. The owner hands it a line; the
 * stations are read when the screen is about to appear, and the table callbacks answer from that
 * stored list.
 */
#pragma once

#include "Classes/Model/Metro/MetroLine.h"
#include "Classes/Model/Metro/MetroStation.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/TableView.h"

// The stations of one line in order, with first and last trains in both
// directions and the lines to change to.
class MetroStationViewController : public BSViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
    Q_OBJECT
public:
    explicit MetroStationViewController(QObject *parent = nullptr);

    MetroLine metroLine() const { return m_metroLine; }
    // Only stores the line. The title and the rows follow at the next viewWillAppear(), so a
    // screen kept between visits can be given another line before it is shown again.
    void setMetroLine(const MetroLine &line) { m_metroLine = line; }
    platform::TableView *stationTableView() const { return m_stationTableView; }
    QList<MetroStation> stationArray() const { return m_stationArray; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Reads the line's stations (on the calling thread) and reloads the table.
    void searchMetroStationThreadHelper();

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    // Does nothing: a station here leads to no further screen.
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;

private:
    // Null until loadView() has run.
    platform::TableView *m_stationTableView = nullptr;
    MetroLine m_metroLine;
    // Kept in the order the query returns, because the first and last entries serve as the line's
    // terminals in the header and the cells. Empty before the first read.
    QList<MetroStation> m_stationArray;
};
