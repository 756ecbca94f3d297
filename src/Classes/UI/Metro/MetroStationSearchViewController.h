#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroStation.h"
#include "Classes/Search/StationSearch.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <QStringList>

#include <optional>

// Finds the city's stations by the typed text, anew on every change of the
// text: text with Chinese characters by the part of the name it holds (the
// name query as typed), Latin text by pinyin, initials or English name
// (StationSearch), with the matched Latin form under the name.
class MetroStationSearchViewController : public BSViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::SearchBarDelegate {
    Q_OBJECT
public:
    explicit MetroStationSearchViewController(QObject *parent = nullptr);

    MetroCity metroCity() const { return m_metroCity; }
    void setMetroCity(const MetroCity &city) { m_metroCity = city; }
    platform::SearchBar *stationSearchBar() const { return m_stationSearchBar; }
    platform::TableView *stationTableView() const { return m_stationTableView; }
    // Absent until the text first changes.
    std::optional<QList<MetroStation>> stationArray() const { return m_stationArray; }
    // The Latin form each row matched; empty texts for a Chinese search.
    QStringList matchedArray() const { return m_matchedArray; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void searchBarTextDidChange(platform::SearchBar *searchBar, const QString &searchText) override;
    void searchBarSearchButtonClicked(platform::SearchBar *searchBar) override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;

private:
    platform::SearchBar *m_stationSearchBar = nullptr;
    platform::TableView *m_stationTableView = nullptr;
    // Opens the search on the screen's city unless it is open on it.
    void openSearch();

    std::optional<QList<MetroStation>> m_stationArray;
    QStringList m_matchedArray;
    StationSearch m_search;
    bool m_searchOpen = false;
    MetroCity m_metroCity;
};
