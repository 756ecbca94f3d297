/*
 * Shows a city's metro map as one large scrollable image with a button for full screen. On the
 * first appearance the map comes from the file cache if a file is there, decoded on a worker;
 * otherwise, or if that file does not decode, it is downloaded behind a progress alert that can
 * cancel it. Both paths meet in loadImage(). The alert and the connection are created on first use
 * and then kept. Success ends with mapShown, a failure or a cancelled download with
 * mapUnavailable.
 */
#include "Classes/UI/Metro/MetroMapViewController.h"

#include "Classes/Common/Palette.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Bundle.h"
#include "platform/core/Threads.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>

namespace {
const QString kDownloadTitle = QStringLiteral("正在下载地铁线路图...");
constexpr int kButtonSize = 40;
constexpr int kButtonMargin = 10;

QImage buttonImage(const QString &name) {
    const QString path = platform::Bundle::pathForResource(name, QStringLiteral("png"));
    return path.isNull() ? QImage() : QImage(path);
}

// The screen's view: the scrolling map filling it and the full-screen button
// floating in its lower right corner.
class MapView : public QWidget {
public:
    MapView() { setObjectName(QStringLiteral("qvScreenView")); }
    // Both stay null until loadView() sets them, which is why resizeEvent() tests them.
    platform::ScrollView *scrollView = nullptr;
    platform::Button *button = nullptr;

protected:
    // A light page while there is no map yet (or none could be had).
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Palette::kMapBackground);
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (scrollView)
            scrollView->setGeometry(rect());
        if (button) {
            // In a view of 400 by 700 the button lands at 350, 650 with a size of 40 by 40,
            // leaving 10 free at the right and at the bottom.
            button->setGeometry(width() - kButtonSize - kButtonMargin,
                                height() - kButtonSize - kButtonMargin, kButtonSize, kButtonSize);
            button->raise();
        }
    }
};
} // namespace

MetroMapViewController::MetroMapViewController(QObject *parent) : BSViewController(parent) {
    ensureImageAllocationLimit();
}

// The connection handle stops its own callbacks.
MetroMapViewController::~MetroMapViewController() = default;

void MetroMapViewController::ensureImageAllocationLimit() {
    // The limit is static in QImageReader and so holds for the whole process; an image above it
    // decodes to a null one. A limit that is already higher is kept.
    if (QImageReader::allocationLimit() < ImageAllocationLimitMB)
        QImageReader::setAllocationLimit(ImageAllocationLimitMB);
}

// Serves as download address and as cache key, so the lookup, the request and the write after a
// download must all take it from here.
QString MetroMapViewController::lineMapAddress() const {
    return QvSettings::serverBaseUrl() + m_metroCity.lineMapUrl();
}

void MetroMapViewController::loadView() {
    auto *view = new MapView;
    m_mapScrollView = new platform::ScrollView(view);
    // An empty map area shows the page beneath it, not a cleared hole.
    m_mapScrollView->contentView()->setAttribute(Qt::WA_TranslucentBackground, false);
    m_mapScrollView->contentView()->setAttribute(Qt::WA_NoSystemBackground, false);
    m_mapImageView = new platform::ImageView(m_mapScrollView->contentView());
    m_mapImageView->setGeometry(0, 0, 0, 0);
    m_fullScreenButton = new platform::Button(platform::Button::Type::Custom, view);
    m_fullScreenButton->setObjectName(QStringLiteral("fullScreenButton"));
    m_fullScreenButton->setImage(buttonImage(QStringLiteral("metro_move")));
    connect(m_fullScreenButton, &QAbstractButton::clicked, this,
            &MetroMapViewController::fullScreenButtonClick);
    // Handed over before setView(), so that resizes from then on place both children.
    view->scrollView = m_mapScrollView;
    view->button = m_fullScreenButton;
    setView(view);
}

void MetroMapViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    m_first = true;
}

void MetroMapViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    // The screen appears again when one above it is popped; the map is not loaded a second time
    // then.
    if (!m_first)
        return;
    m_first = false;
    setTitle(QStringLiteral("%1地铁线路图").arg(m_metroCity.cityName()));

    const QString address = lineMapAddress();
    if (BSFileManager::fileExistsAtPath(BSFileCache::filePath(address))) {
        QPointer<MetroMapViewController> self(this);
        // The address is worked out on the main thread and captured by value, so the worker reads
        // no member of the screen.
        platform::detachNewThread([self, address] { loadLineMap(self, address); });
        return;
    }
    startDownload();
}

// Reached from viewDidAppear() when no file is cached, and from loadLineMap() when the cached file
// gave no image.
void MetroMapViewController::startDownload() {
    if (!requireNetwork(QStringLiteral("无法下载地铁线路图，请检查您的网络设置 !"))) {
        emit mapUnavailable();
        return;
    }
    if (!m_progress)
        initDownloaderAlertView();
    m_progress->downloadAlertView()->show();
    requestLineMap();
}

void MetroMapViewController::loadLineMap(QPointer<MetroMapViewController> screen,
                                         const QString &address) {
    platform::performOnMainThread(
        [screen] {
            if (screen)
                screen->startActivityIndicator();
        },
        false);
    // A cache file that is no image is dropped there, and fetched again.
    ensureImageAllocationLimit();
    // Read and decoded on the worker, so a large map does not hold up the main thread.
    QImage image = BSFileCache::cacheImage(address);
    platform::performOnMainThread([screen, image = std::move(image)] {
        if (!screen)
            return;
        screen->stopActivityIndicator();
        if (image.isNull())
            screen->startDownload();
        else
            screen->loadImage(image);
    });
}

// View and content take the bitmap's size: 3000 by 2000 pixels give a scroll area of 3000 by 2000,
// also for an image with a pixel ratio of 2, whose logical size would be 1500 by 1000.
void MetroMapViewController::loadImage(const QImage &image) {
    // Pixels of the bitmap, whatever its device pixel ratio.
    const int width = image.width();
    const int height = image.height();
    m_mapImageView->setImage(image);
    m_mapImageView->setGeometry(0, 0, width, height);
    m_mapScrollView->setContentSize(QSize(width, height));
    emit mapShown();
}

void MetroMapViewController::fullScreenButtonClick() {
    setFullScreen(!m_fullScreen);
}

// Keeps the flag, both bars and the button picture in step, so a change of mode must go through
// here and not through m_fullScreen alone.
void MetroMapViewController::setFullScreen(bool fullScreen) {
    m_fullScreen = fullScreen;
    platform::Application::sharedApplication()->setStatusBarHidden(fullScreen, true);
    if (platform::NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(fullScreen, true);
    m_fullScreenButton->setImage(
        buttonImage(fullScreen ? QStringLiteral("metro_contract") : QStringLiteral("metro_move")));
}

void MetroMapViewController::viewWillDisappear(bool animated) {
    // The screens that follow expect their bars back.
    if (m_fullScreen)
        setFullScreen(false);
    BSViewController::viewWillDisappear(animated);
}

void MetroMapViewController::didReceiveMemoryWarning() {
    BSViewController::didReceiveMemoryWarning();
    // Asks whether a screen of this class is in front, not whether it is this very one.
    if (qobject_cast<MetroMapViewController *>(BSCommon::currentActiveViewController()))
        return;
    // Off screen: leaving the stack frees the map image.
    platform::NavigationController *nav = navigationController();
    // The pop removes whatever is on top, so it is done only when that is this screen. Nothing may
    // touch a member after it, as the screen may be gone.
    if (nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(false);
}

// --- Download ------------------------------------------------------------------

void MetroMapViewController::initDownloaderAlertView() {
    m_progress =
        std::make_unique<DownloadProgressAlert>(kDownloadTitle, this, DownloadAlertTag, 20);
}

void MetroMapViewController::requestLineMap() {
    if (!m_connection) {
        m_connection = new BSHttpURLConnection(this, this);
        m_connection->setAnswerKind(BSNetworkSession::Answer::Image);
    }
    if (!m_progress)
        initDownloaderAlertView();
    // The alert is tied to the connection before the request starts, so that no progress is
    // missed.
    m_progress->begin(m_connection);
    m_connection->requestGetDataWithURL(lineMapAddress(), QString());
}

void MetroMapViewController::updateDownloadStatus() {
    if (m_progress)
        m_progress->updateStatus();
}

void MetroMapViewController::resetDownloadStatus() {
    if (m_progress)
        m_progress->reset();
}

void MetroMapViewController::connectionDidFinishReceiveData(int statusCode,
                                                            const QByteArray &received,
                                                            const QString &) {
    // The bytes belong to the connection, which lets go of them below.
    const QByteArray data = received;
    // The text and JSON readings of the answer that would follow are of no
    // use for an image and would cost copies of a large body.
    m_connection->cancelRequest();
    // m_progress is set by now, as requestLineMap() creates it before it sends anything.
    m_progress->downloadAlertView()->dismissWithClickedButtonIndex(0, true);
    resetDownloadStatus();

    ensureImageAllocationLimit();
    // An error status and a 200 answer that does not decode both become a null image and share the
    // branch below, with the same message.
    const QImage image = statusCode == 200 ? BSFileCache::decodeImage(data) : QImage();
    if (image.isNull()) {
        if (statusCode == 200) {
            // Not an image: keep it out of every cache so the next visit
            // fetches the map again.
            BSNetworkSession::forgetCachedAnswer(
                BSNetworkSession::urlFromEscaped(BSNetworkSession::escapeURLString(
                    BSNetworkSession::getURLString(lineMapAddress(), QString()))));
        }
        showAlertView(QStringLiteral("服务器繁忙，请稍后再操作！"));
        emit mapUnavailable();
        return;
    }
    // Stored only once it has decoded, as the received bytes and under the key viewDidAppear()
    // looks up, so the next visit can do without a download.
    BSFileCache::setCacheData(data, lineMapAddress());
    loadImage(image);
}

void MetroMapViewController::alertViewClickedButtonAtIndex(platform::AlertView *alertView, int) {
    // The button index is ignored: whichever button closes the download alert cancels the
    // download. Alerts with another tag change nothing here.
    if (alertView->tag() != DownloadAlertTag)
        return;
    if (m_connection)
        m_connection->cancelRequest();
    resetDownloadStatus();
    emit mapUnavailable();
    // Popping comes last, since it may end the life of this screen.
    if (platform::NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}
