#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroStation.h"
#include "Classes/Search/StationSearch.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <functional>

// Picks a station of the city for the journey planner: the station search
// as the search screen has it, and, before anything is typed, the stations
// near the rider when a position is known. A pick is handed to the callback
// and the picker goes back.
class JourneyStationPickerViewController : public BSViewController,
                                           public platform::TableViewDataSource,
                                           public platform::TableViewDelegate,
                                           public platform::SearchBarDelegate {
    Q_OBJECT
public:
    // How far around the rider's position nearby stations are offered.
    static constexpr float kNearbyRange = 2000.0f;
    static constexpr int kNearbyCount = 8;

    explicit JourneyStationPickerViewController(QObject *parent = nullptr);

    void setMetroCity(const MetroCity &city) { m_metroCity = city; }
    // "选择起点" or "选择终点".
    void setPickerTitle(const QString &title) { m_pickerTitle = title; }
    void setOnPick(std::function<void(const MetroStation &)> onPick) {
        m_onPick = std::move(onPick);
    }

    platform::SearchBar *stationSearchBar() const { return m_searchBar; }
    platform::TableView *stationTableView() const { return m_tableView; }
    QList<MetroStation> stations() const { return m_stations; }
    // The Latin form each row matched; empty texts for nearby stations and a
    // Chinese search.
    QStringList matchedTexts() const { return m_matched; }
    bool showsNearby() const { return m_nearby; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void searchBarTextDidChange(platform::SearchBar *searchBar, const QString &searchText) override;
    void searchBarSearchButtonClicked(platform::SearchBar *searchBar) override;

    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;

private:
    void showNearby();
    // Opens the search on the picker's city unless it is open on it.
    void openSearch();

    MetroCity m_metroCity;
    QString m_pickerTitle;
    std::function<void(const MetroStation &)> m_onPick;
    platform::SearchBar *m_searchBar = nullptr;
    platform::TableView *m_tableView = nullptr;
    QList<MetroStation> m_stations;
    QStringList m_matched;
    StationSearch m_search;
    bool m_searchOpen = false;
    bool m_nearby = false;
};
