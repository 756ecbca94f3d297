#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <optional>

// The departure time of a journey: "现在出发", or a time later today in
// quarter hours up to the night's last trains (00:45 still belongs to
// today's service). The choice goes to the callback and the screen goes back.
class JourneyTimeViewController : public BSViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kStep = 15 * 60;

    // now: seconds of the service day (JourneyTime); chosen: the current
    // choice, nullopt for "现在出发".
    JourneyTimeViewController(int now, std::optional<int> chosen, QObject *parent = nullptr);

    void setOnChoose(std::function<void(std::optional<int>)> onChoose) {
        m_onChoose = std::move(onChoose);
    }
    // Seconds of the service day of each row after the first.
    const QList<int> &times() const { return m_times; }
    platform::TableView *timeTableView() const { return m_tableView; }

    void loadView() override;
    void viewDidLoad() override;

    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

private:
    std::optional<int> m_chosen;
    QList<int> m_times;
    std::function<void(std::optional<int>)> m_onChoose;
    platform::TableView *m_tableView = nullptr;
};
