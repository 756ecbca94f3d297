#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroLine.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/TableView.h"

#include <QPointer>

#include <optional>

// The lines of a city in their configured order. The lines are read on a
// worker thread, and only when the city (or its data version) differs from
// the one any line list read last, so going back and forth costs nothing.
class MetroLineViewController : public BSViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
    Q_OBJECT
public:
    explicit MetroLineViewController(QObject *parent = nullptr);

    MetroCity metroCity() const { return m_metroCity; }
    void setMetroCity(const MetroCity &city) { m_metroCity = city; }
    platform::TableView *lineTableView() const { return m_lineTableView; }
    QList<MetroLine> lineArray() const { return m_lineArray; }

    // The city whose lines a line list read last (main thread only).
    static std::optional<MetroCity> lastMetroCityLine();
    static void setLastMetroCityLine(const std::optional<MetroCity> &city);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    // Starts the busy indicator, reads the lines on the calling thread (the
    // screen runs it on a worker) and hands them to the main thread.
    void searchMetroLine();

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

signals:
    // The lines of a query have been put into the table.
    void linesLoaded();

private:
    static void readLines(QPointer<MetroLineViewController> self, int cityId);

    platform::TableView *m_lineTableView = nullptr;
    MetroCity m_metroCity;
    QList<MetroLine> m_lineArray;
};
