#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroStation.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"

#include <QPointer>

class MetroDBHelper;

namespace platform {
class Label;
class Slider;
} // namespace platform

// The city's stations near a position, nearest first. The position starts as
// the process-wide one and is this screen's own copy afterwards: "定位" takes
// the process-wide position again or lets the user set one on a map; the
// slider sets the range in kilometres.
class LocalMetroStationViewController : public BSViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate,
                                        public platform::ActionSheetDelegate {
    Q_OBJECT
public:
    // Range of the first search, in metres (the slider's 2.5 km).
    static constexpr float kStartRange = 2500.0f;

    explicit LocalMetroStationViewController(QObject *parent = nullptr);
    ~LocalMetroStationViewController() override;

    platform::Slider *localRangeSlider() const { return m_localRangeSlider; }
    platform::Label *distanceRangeLabel() const { return m_distanceRangeLabel; }
    platform::TableView *localStationTable() const { return m_localStationTable; }
    const QList<MetroStation> &localStationArray() const { return m_localStationArray; }

    MetroCity metroCity() const { return m_metroCity; }
    void setMetroCity(const MetroCity &city) { m_metroCity = city; }

    float lat() const { return m_lat; }
    void setLat(float lat) { m_lat = lat; }
    float lng() const { return m_lng; }
    void setLng(float lng) { m_lng = lng; }
    // In metres.
    float distanceRange() const { return m_distanceRange; }

    void loadView() override;
    void viewDidLoad() override;

    void sliderValueChange();
    // Runs the nearby query for the screen's position, range and city; the
    // caller reloads the table.
    void localStationSearch();
    void positionButtonClick();
    // The sheet of positionButtonClick while it is shown (null otherwise).
    platform::ActionSheet *positionActionSheet() const { return m_actionSheet; }

    void actionSheetClickedButtonAtIndex(platform::ActionSheet *actionSheet,
                                         int buttonIndex) override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;

private:
    platform::Slider *m_localRangeSlider = nullptr;
    platform::Label *m_distanceRangeLabel = nullptr;
    platform::TableView *m_localStationTable = nullptr;
    QList<MetroStation> m_localStationArray;
    MetroCity m_metroCity;
    MetroDBHelper *m_dbHelper = nullptr;
    float m_lat = 0.0f;
    float m_lng = 0.0f;
    float m_distanceRange = kStartRange;
    QPointer<platform::ActionSheet> m_actionSheet;
};
