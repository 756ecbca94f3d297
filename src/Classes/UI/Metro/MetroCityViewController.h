#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/UI/Metro/DownloadProgressAlert.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Net/BSConnectionHandle.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnectionDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class BSImageDownloader;

namespace platform {
class ImageView;
} // namespace platform

// Choosing the current city among the installed ones, and adding a city the
// server offers: "更多" asks the server which other cities it has (on a
// worker thread), a tap on one of them downloads its data behind a progress
// alert and installs it in one go, and the new city becomes the current one.
class MetroCityViewController : public BSViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public platform::AlertViewDelegate,
                                public BSHttpURLConnectionDelegate {
    Q_OBJECT
public:
    static constexpr int ConfirmAlertTag = 1;
    static constexpr int DownloadAlertTag = 2;

    explicit MetroCityViewController(QObject *parent = nullptr);
    ~MetroCityViewController() override;

    int metroCityId() const { return m_metroCityId; }
    void setMetroCityId(int cityId) { m_metroCityId = cityId; }

    platform::TableView *cityTableView() const { return m_cityTableView; }
    QList<MetroCity> cityArray() const { return m_cityArray; }
    // Null until the first check for other cities.
    std::optional<QList<MetroCity>> newCityArray() const { return m_newCityArray; }
    QHash<QString, BSImageDownloader *> imageDownloaderDict() const {
        return m_imageDownloaderDict;
    }
    BSHttpURLConnection *connection() const { return m_connection; }
    int downloadCityId() const { return m_downloadCityId; }
    platform::AlertView *confirmAlertView() const { return m_confirmAlertView.get(); }
    // The progress alert with its figures; null until the first download.
    DownloadProgressAlert *downloadProgress() const { return m_progress.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // true: a small spinner as the right bar item; false: the "更多" button.
    void setChangeBarButtonItem(bool busy);
    void changeOtherMetroCityButtonClick();
    // Worker-thread half of the check: asks the server for the cities it
    // offers besides cityIds and hands the answer to the screen on the main
    // thread (if it still exists).
    static void changeOtherMetroCity(QPointer<MetroCityViewController> screen,
                                     const QList<int> &cityIds);
    void startIconDownload(const MetroCity &city, platform::ImageView *imageView);
    void requestCityData(int cityId);
    void initDownloaderAlertView();
    void updateDownloadStatus();
    // Counters and progress display back to their idle state.
    void updateAlertViewTip();

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    QString tableViewTitleForHeaderInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    void connectionDidFinishReceiveJsonObject(int statusCode, const QVariant &jsonObject,
                                              const QString &error) override;

    // Writes the current city id where the home screen reads it.
    static void storeCurrentCityId(int cityId);

signals:
    // The check for other cities has been applied to the table.
    void otherCitiesChecked();
    // A city download has ended (installed, failed or cancelled).
    void cityDownloadFinished();

private:
    void applyNewCities(const std::optional<QList<MetroCity>> &cities);
    void finishDownload(bool dismissAlert);

    platform::TableView *m_cityTableView = nullptr;
    QList<MetroCity> m_cityArray;
    int m_metroCityId = 0;
    std::optional<QList<MetroCity>> m_newCityArray;
    QHash<QString, BSImageDownloader *> m_imageDownloaderDict;
    BSConnectionHandle m_connection;
    int m_downloadCityId = 0;
    std::unique_ptr<platform::AlertView> m_confirmAlertView;
    std::unique_ptr<DownloadProgressAlert> m_progress;
};
