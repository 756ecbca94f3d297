#pragma once

#include "Classes/Journey/JourneyPlan.h"
#include "Classes/Journey/JourneyPlanner.h"
#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/UI/Metro/Journey/JourneyHistory.h"
#include "Classes/UI/Metro/Journey/JourneyTimeViewController.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/TableView.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// The journey planner of the current city: origin ("起点") and destination
// ("终点"), each picked with the station picker, a swap button, and the
// time ("出发时间 | 现在出发" unless the rider picks a minute of today or the
// next days, or "到达时间" to arrive by then), always China's clock. As soon
// as both ends are set the journeys show beneath: each with its total
// minutes, clock times, changes, latest departure, walks and rides; a ride
// opens its line's timetable, "在地图上显示" the journey on the city's line
// map. Before both ends are set, the starred ("收藏") and recent journeys are
// offered; a pair becomes a recent one once its journeys were shown and the
// rider used them (opened a ride or the map, starred it, or left the planner),
// not while picking another end.
class JourneyPlannerViewController : public BSViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
    Q_OBJECT
public:
    // What each row of the table is.
    enum class RowKind {
        From,
        To,
        Time,
        Favourite,
        Recent,
        Star,
        Message,
        Summary,
        Leg,
        Change,
        Walk,
        Map,
    };

    explicit JourneyPlannerViewController(QObject *parent = nullptr);
    ~JourneyPlannerViewController() override;

    void setMetroCity(const MetroCity &city) { m_metroCity = city; }
    MetroCity metroCity() const { return m_metroCity; }

    // The ends by station id (0: not set); setting both plans at once.
    void setFrom(int stationId);
    void setTo(int stationId);
    int fromId() const { return m_fromId; }
    int toId() const { return m_toId; }
    void swapEnds();
    void setTimeChoice(const JourneyTimeChoice &choice);
    const JourneyTimeChoice &timeChoice() const { return m_time; }

    const JourneyPlan &plan() const { return m_plan; }
    platform::TableView *plannerTableView() const { return m_tableView; }
    RowKind rowKind(const platform::IndexPath &indexPath) const;

    // Test seam: the instant "现在出发" reads (the system clock when unset);
    // the planner reads it on China's clock.
    static void setClock(std::function<QDateTime()> clock);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForFooterInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

private:
    struct Row {
        RowKind kind;
        int journey = -1; // index into the plan's journeys
        int leg = -1;     // index into its legs
        int entry = -1;   // index into favourites or recents
    };
    struct Section {
        QString header;
        QString footer;
        QList<Row> rows;
    };

    void loadNetwork();
    void replan();
    void rebuildSections();
    void updateBarButtons();
    QDateTime nowInChina() const;
    int now() const;
    QString stationName(int stationId) const;
    void openPicker(bool origin);
    void openTimes();
    void openLine(const JourneyLeg &leg);
    void openMap(int journey);
    void toggleStar();
    void useEntry(const JourneyHistory::Entry &entry);
    void rememberShownPlan();

    MetroCity m_metroCity;
    std::shared_ptr<const JourneyNetwork> m_network;
    std::unique_ptr<JourneyPlanner> m_planner;
    std::unique_ptr<JourneyHistory> m_history;
    int m_fromId = 0;
    int m_toId = 0;
    JourneyTimeChoice m_time;
    // Picking an end or the time: the pair on screen is being edited.
    bool m_editing = false;
    JourneyPlan m_plan;
    QList<Section> m_sections;
    platform::TableView *m_tableView = nullptr;
};
