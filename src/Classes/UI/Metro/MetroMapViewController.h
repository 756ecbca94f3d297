#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/UI/Metro/DownloadProgressAlert.h"
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "ZuviZerurar/Base/Net/BSConnectionHandle.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnectionDelegate.h"
#include "platform/ui/AlertView.h"

#include <QImage>
#include <QPointer>

#include <memory>

namespace platform {
class Button;
class ImageView;
class ScrollView;
} // namespace platform

// The current city's line map: one large image in a scrolling area, at its
// natural size. Downloaded once behind a progress alert and kept in the file
// cache, so later visits show it at once, also offline. A button switches a
// full-screen mode without status and navigation bars.
class MetroMapViewController : public BSViewController,
                               public platform::AlertViewDelegate,
                               public BSHttpURLConnectionDelegate {
    Q_OBJECT
public:
    static constexpr int DownloadAlertTag = 1;
    // Decoding limit for line maps, in megabytes of pixels: far above Qt's
    // default, which refuses large maps (a 6000 x 4000 map at 16 bits per
    // channel needs 192 MB while it decodes).
    static constexpr int ImageAllocationLimitMB = 1024;

    explicit MetroMapViewController(QObject *parent = nullptr);
    ~MetroMapViewController() override;

    MetroCity metroCity() const { return m_metroCity; }
    void setMetroCity(const MetroCity &city) { m_metroCity = city; }

    platform::ScrollView *mapScrollView() const { return m_mapScrollView; }
    platform::ImageView *mapImageView() const { return m_mapImageView; }
    platform::Button *fullScreenButton() const { return m_fullScreenButton; }
    bool fullScreen() const { return m_fullScreen; }
    bool first() const { return m_first; }
    BSHttpURLConnection *connection() const { return m_connection; }
    // The progress alert with its figures; null until the first download.
    DownloadProgressAlert *downloadProgress() const { return m_progress.get(); }

    // The map's address: server base URL and the city's map path. Also the
    // map's key in the file cache.
    QString lineMapAddress() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void requestLineMap();
    // Worker-thread half of a cache hit: reads the cached map of the address
    // and hands it to the screen on the main thread (if it still exists). A
    // file that does not decode is dropped and the map downloaded again.
    static void loadLineMap(QPointer<MetroMapViewController> screen, const QString &address);
    void loadImage(const QImage &image);
    void fullScreenButtonClick();
    void initDownloaderAlertView();
    void updateDownloadStatus();

    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    void connectionDidFinishReceiveData(int statusCode, const QByteArray &data,
                                        const QString &error) override;

    // Raises Qt's image allocation limit once per process.
    static void ensureImageAllocationLimit();

signals:
    // The map is on screen.
    void mapShown();
    // The first appearance's work has ended without a map (failed
    // download, no network, cancelled).
    void mapUnavailable();

private:
    void startDownload();
    void resetDownloadStatus();
    void setFullScreen(bool fullScreen);

    MetroCity m_metroCity;
    platform::ScrollView *m_mapScrollView = nullptr;
    platform::ImageView *m_mapImageView = nullptr;
    platform::Button *m_fullScreenButton = nullptr;
    bool m_fullScreen = false;
    bool m_first = false;
    BSConnectionHandle m_connection;
    std::unique_ptr<DownloadProgressAlert> m_progress;
};
