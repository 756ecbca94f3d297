#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/UI/Metro/DownloadProgressAlert.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Net/BSConnectionHandle.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnectionDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

#include <QPointer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class BSImageDownloader;

namespace platform {
class ImageView;
} // namespace platform

// The metro home screen: the current city with its logo, the menu of what
// can be done with its data, and "更新", which brings the city's lines up to
// date from the server behind a progress alert. Its first load installs the
// shipped database and starts the position service and the version check.
class MetroViewController : public BSViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public platform::AlertViewDelegate,
                            public BSHttpURLConnectionDelegate {
    Q_OBJECT
public:
    explicit MetroViewController(QObject *parent = nullptr);
    ~MetroViewController() override;

    platform::TableView *metroTableView() const { return m_metroTableView; }
    std::optional<MetroCity> metroCity() const { return m_metroCity; }
    MetroLineViewController *metroLineViewCtrl() const { return m_metroLineViewCtrl; }
    platform::ImageView *logoImage() const { return m_logoImage; }
    BSImageDownloader *downloader() const { return m_downloader; }
    BSHttpURLConnection *connection() const { return m_connection; }
    // The progress alert with its figures; null until the first download.
    DownloadProgressAlert *downloadProgress() const { return m_progress.get(); }

    // Screens opened from the menu that this screen does not know by name:
    // each factory makes the screen for the given city (null: the row does
    // nothing). The city screen gets the current city's id.
    using ScreenFactory = std::function<platform::ViewController *(const MetroCity &city)>;
    static void setCityScreenFactory(ScreenFactory factory);
    static void setMapScreenFactory(ScreenFactory factory);
    static void setNearbyScreenFactory(ScreenFactory factory);

    // Starts the first read of the next home screen to load on a worker at
    // once: the shipped database installed on a first start, its connection
    // opened (the library loaded, the key derived) and the stored city read.
    // main() calls it as soon as the application object exists, so that this
    // work runs while the screens are made; the documents folder, preferences
    // and application name must already be final. Quitting waits for it as
    // for every worker.
    static void startFirstReadAhead();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Reads the current city (CACHE_METRO_CITY_ID, else 1) from the database.
    void cacheCity();
    void selectCity();
    // true: a small spinner as the right bar item; false: the "更新" button.
    void setChangeBarButtonItem(bool busy);
    void metroUpdateButtonClick();
    void initDownloaderAlertView();
    // Sends the update request for the current city.
    void updateMetroData();
    // Shows the received and expected sizes in the progress alert.
    void updateDownloadStatus();
    // Progress alert back to its idle look; counters to 0.
    void updateAlertViewTip();

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    void connectionDidReceiveResponse(BSHttpURLConnection *connection,
                                      const BSHttpURLResponse &response) override;
    void connectionDidFinishReceiveJsonObject(int statusCode, const QVariant &jsonObject,
                                              const QString &error) override;

signals:
    // An update has ended (result alert shown, or cancelled).
    void updateFinished();

private:
    static int storedCityId();
    void firstFramePainted();
    void pushScreen(platform::ViewController *screen);
    void showUpdateFailure();

    platform::TableView *m_metroTableView = nullptr;
    // The first read of the current city, done by a worker that also
    // installs and opens the database; started when the view loads unless it
    // was started ahead.
    struct FirstRead {
        int cityId = 0;
        std::optional<MetroCity> city;
    };
    static FirstRead readFirstCity(int cityId);
    // Puts next in the place of the read started ahead (an invalid future:
    // none) and hands back the one that was there.
    static std::future<FirstRead> exchangeFirstReadAhead(std::future<FirstRead> next);
    std::future<FirstRead> m_firstRead;
    bool m_firstFramePainted = false;
    bool m_logoWaitsForFrame = false; // a logo request held back for the first frame
    std::optional<MetroCity> m_metroCity;
    QPointer<MetroLineViewController> m_metroLineViewCtrl;
    platform::ImageView *m_logoImage = nullptr;
    BSImageDownloader *m_downloader = nullptr;
    BSConnectionHandle m_connection;
    std::unique_ptr<DownloadProgressAlert> m_progress;
};
