#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/TableView.h"

#include <QDate>

#include <functional>

namespace platform {
class Label;
class Slider;
} // namespace platform

// When a journey leaves (or arrives): "现在出发", or any minute of today or
// the next days on China's calendar and clock.
struct JourneyTimeChoice {
    bool now = true;
    bool arriveBy = false;
    int day = 0;    // days after today: 0 today, 1 tomorrow, 2 the day after
    int minute = 0; // of the clock, 0 .. 1439

    // Seconds of the service day the planner takes: 00:30 belongs to the
    // service of the day before (24:30).
    int seconds() const;
    // "今天", "明天", "后天"
    QString dayText() const;
    // "现在出发", else the day and clock ("明天 00:30").
    QString text() const;
    bool operator==(const JourneyTimeChoice &o) const {
        return now == o.now &&
               (now || (arriveBy == o.arriveBy && day == o.day && minute == o.minute));
    }
};

// The time of a journey: "现在出发" first; else leaving ("出发时间") or
// arriving ("到达时间") at any minute, set with the hour and minute sliders,
// today or on one of the next two days; "确定" takes it. The choice goes to
// the callback and the screen goes back.
class JourneyTimeViewController : public BSViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kDays = 3;

    // today: China's date; nowMinute: China's clock; chosen: the current
    // choice.
    JourneyTimeViewController(const QDate &today, int nowMinute, const JourneyTimeChoice &chosen,
                              QObject *parent = nullptr);

    void setOnChoose(std::function<void(const JourneyTimeChoice &)> onChoose) {
        m_onChoose = std::move(onChoose);
    }
    // What "确定" would take.
    const JourneyTimeChoice &choice() const { return m_choice; }
    platform::Slider *hourSlider() const { return m_hourSlider; }
    platform::Slider *minuteSlider() const { return m_minuteSlider; }
    platform::TableView *timeTableView() const { return m_tableView; }

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

private:
    void choose(const JourneyTimeChoice &choice);
    void showChoice();

    QDate m_today;
    JourneyTimeChoice m_choice;
    std::function<void(const JourneyTimeChoice &)> m_onChoose;
    platform::TableView *m_tableView = nullptr;
    platform::Label *m_shown = nullptr;
    platform::Slider *m_hourSlider = nullptr;
    platform::Slider *m_minuteSlider = nullptr;
    platform::Label *m_hourValue = nullptr;
    platform::Label *m_minuteValue = nullptr;
};
