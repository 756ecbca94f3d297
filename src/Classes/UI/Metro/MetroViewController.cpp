/*
 * Runs the metro home menu: it loads the stored city, opens the screens that work on it and
 * updates its data from the server. The city is read on a worker thread, possibly before this
 * screen exists, and cacheCity() collects it at the first appearance; later appearances query the
 * database directly. Work that the first frame can do without, such as positioning, the version
 * check and a logo request, starts after that frame is painted. An update runs from the button
 * through a progress alert and one POST request to the JSON callback, which installs the answer
 * and refreshes the menu.
 */
#include "Classes/UI/Metro/MetroViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/Common/ServerApi.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Mananger/VersionManager.h"
#include "Classes/UI/Metro/Journey/JourneyPlannerViewController.h"
#include "Classes/UI/Metro/LocalMetroStationViewController.h"
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"
#include "Classes/UI/Metro/MetroCityViewController.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "Classes/UI/Metro/MetroMapViewController.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSHttpURLResponse.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "ZuviZerurar/Base/Position/BSPosition.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AfterPaint.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace {
const QColor kMenuTextColour = Palette::kListText;
// Handed to the progress alert when it is created. The click handler recognises that alert by its
// pointer, not by this number.
constexpr int kProgressAlertTag = 2;

// This factory and the two below return a reference to a static function object, built on first
// use, so that the setters can replace it by assignment. The replacement counts for every later
// tap. An empty function is allowed: the menu row then opens nothing.
MetroViewController::ScreenFactory &cityFactory() {
    static MetroViewController::ScreenFactory factory =
        [](const MetroCity &city) -> platform::ViewController * {
        auto *screen = new MetroCityViewController;
        screen->setMetroCityId(city.cityId());
        return screen;
    };
    return factory;
}

MetroViewController::ScreenFactory &mapFactory() {
    static MetroViewController::ScreenFactory factory =
        [](const MetroCity &city) -> platform::ViewController * {
        auto *screen = new MetroMapViewController;
        screen->setMetroCity(city);
        return screen;
    };
    return factory;
}

MetroViewController::ScreenFactory &nearbyFactory() {
    static MetroViewController::ScreenFactory factory =
        [](const MetroCity &city) -> platform::ViewController * {
        auto *screen = new LocalMetroStationViewController;
        screen->setMetroCity(city);
        return screen;
    };
    return factory;
}
} // namespace

void MetroViewController::setCityScreenFactory(ScreenFactory factory) {
    cityFactory() = std::move(factory);
}

void MetroViewController::setMapScreenFactory(ScreenFactory factory) {
    mapFactory() = std::move(factory);
}

void MetroViewController::setNearbyScreenFactory(ScreenFactory factory) {
    nearbyFactory() = std::move(factory);
}

// The current city's id as the city screen stored it; 1 when none is.
int MetroViewController::storedCityId() {
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
        QStringLiteral("CACHE_METRO_CITY_ID"));
    if (!stored.isValid())
        return 1;
    const QVariant number = platform::KeyedArchiver::unarchiveObjectWithData(stored.toByteArray());
    bool ok = false;
    const int id = number.toInt(&ok);
    return ok ? id : 1;
}

// Runs on a worker thread, so it touches no member of a screen. The database file is copied into
// place before the helper is asked for, as the helper works on that file. The id travels with the
// result so that cacheCity() can tell whether the read still fits the stored city.
MetroViewController::FirstRead MetroViewController::readFirstCity(int cityId) {
    BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false);
    MetroDBHelper *db = MetroDBHelper::instance();
    return FirstRead{cityId, db ? db->queryCityData(cityId) : std::nullopt};
}

// Swaps the given future with the one held. A valid future is thereby stored for a later screen,
// and an empty one takes the held read out, so no two screens get the same read. The lock covers
// callers on different threads.
std::future<MetroViewController::FirstRead>
MetroViewController::exchangeFirstReadAhead(std::future<FirstRead> next) {
    // Held until a home screen takes it; the state it shares with its worker
    // is a promise's, so dropping it never waits.
    static std::mutex lock;
    static std::future<FirstRead> ahead;
    std::lock_guard guard(lock);
    std::swap(ahead, next);
    return next;
}

// The promise is shared with the worker because this function returns before the read ends. Its
// future is put in place before the thread starts, so a home screen built meanwhile finds it and
// waits for this read instead of starting a second one.
void MetroViewController::startFirstReadAhead() {
    const int cityId = storedCityId();
    auto result = std::make_shared<std::promise<FirstRead>>();
    exchangeFirstReadAhead(result->get_future());
    platform::detachNewThread([result, cityId] {
        // What the read raises reaches the screen that takes it, as from a
        // read of its own.
        try {
            result->set_value(readFirstCity(cityId));
        } catch (...) {
            result->set_exception(std::current_exception());
        }
    });
}

// The view, the city and the first read come later, in loadView(), viewDidLoad() and the
// appearance callbacks.
MetroViewController::MetroViewController(QObject *parent) : BSViewController(parent) {}

MetroViewController::~MetroViewController() {
    // The connection handle stops its own callbacks.
    if (m_downloader)
        m_downloader->cancelDownload();
}

void MetroViewController::loadView() {
    m_metroTableView = loadTableView(platform::TableView::Style::Grouped, this, this);
}

void MetroViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    navigationItem()->setTitle(QStringLiteral("城市地铁"));
    // The database file, its connection (the key derivation, the schema) and
    // the read of the stored city are done on a worker while the screen
    // builds, unless main() started that already; the first appearance takes
    // that read instead of its own.
    m_firstRead = exchangeFirstReadAhead({});
    if (!m_firstRead.valid()) {
        const int cityId = storedCityId();
        // The future has to be kept: one that comes from std::async waits in its destructor for
        // the task, so dropping it here would make this line block. The lambda captures the id
        // alone and does not depend on the screen.
        m_firstRead = std::async(std::launch::async, [cityId] { return readFirstCity(cityId); });
    }
    setChangeBarButtonItem(false);

    // The position service lives as long as the home screen, which in the app
    // is the whole process; the version check for the rest of the process.
    auto *position = new BSPosition(
        nullptr, QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kPositionCorrection),
        nullptr);
    position->setParent(this);
    // Parented to the application, not to this screen, so it outlives the screen.
    auto *versionManager = new VersionManager(QCoreApplication::instance());
    // Both start once the first frame is on screen: opening the system's
    // position source loads its plugins, the check brings up the network, and
    // that frame need not wait for either. So does a request for the logo.
    QPointer<MetroViewController> self(this);
    QPointer<BSPosition> locating(position);
    QPointer<VersionManager> checking(versionManager);
    platform::afterNextPaint(m_metroTableView->viewport(), [self, locating, checking] {
        if (locating)
            locating->startLocation(true);
        if (checking)
            checking->versionUpdate();
        if (self)
            self->firstFramePainted();
    });
}

// Starts the logo request that the city cell held back. The flag is raised only after the cell has
// created the downloader, so the pointer is set whenever the flag is.
void MetroViewController::firstFramePainted() {
    m_firstFramePainted = true;
    if (m_logoWaitsForFrame) {
        m_logoWaitsForFrame = false;
        m_downloader->startDownload();
    }
}

// Reads the city anew at each appearance, so a choice made on the city screen shows on return. The
// read comes before the reload because the first cell takes its name and logo from m_metroCity.
void MetroViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    cacheCity();
    m_metroTableView->reloadData();
}

void MetroViewController::cacheCity() {
    const int cityId = storedCityId();
    // get() waits for the worker if it is still reading, rethrows what the read raised and leaves
    // m_firstRead invalid, so the early result is used at most once.
    std::optional<FirstRead> early;
    if (m_firstRead.valid())
        early = m_firstRead.get();
    // An early read counts only for the city that is stored now. If it read city 1 and city 5 has
    // been stored since, its result is dropped and city 5 is queried here.
    if (early && early->cityId == cityId) {
        m_metroCity = std::move(early->city);
    } else {
        MetroDBHelper *db = MetroDBHelper::instance();
        m_metroCity = db ? db->queryCityData(cityId) : std::nullopt;
    }
    // With no city the menu stays usable: m_metroCity is empty, the first row shows no name, and
    // the rows that need a city repeat this message.
    if (!m_metroCity) {
        showAlertView(QStringLiteral("没有地铁数据"));
        return;
    }
    // The maps draw the city's lines: read once this appearance is on
    // screen, never before its first frame.
    CityLinesMapLayer::showCityAfterPaint(m_metroTableView->viewport(), cityId);
}

// With busy true the button shows that an update is running, with false it is the update button
// again. Each way an update can end has to pass false, or the button stays busy.
void MetroViewController::setChangeBarButtonItem(bool busy) {
    setBusyRightBarButtonItem(busy, QStringLiteral("更新"), [this] { metroUpdateButtonClick(); });
}

// --- Menu --------------------------------------------------------------------

// Sections 0 to 2 as the menu always had them; the journey planner after them.
int MetroViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 4;
}

// Section 1 holds the line map, the line list and the station search; the others have one row
// each, six rows in all.
int MetroViewController::tableViewNumberOfRowsInSection(platform::TableView *, int section) {
    return section == 1 ? 3 : 1;
}

platform::TableViewCell *
MetroViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                    const platform::IndexPath &indexPath) {
    platform::TableViewCell *cell =
        tableView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    if (!cell) {
        cell = new platform::TableViewCell(platform::TableViewCell::CellStyle::Default,
                                           QStringLiteral("Cell"));
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
        cell->textLabel()->setTextColor(kMenuTextColour);
    }
    cell->textLabel()->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 18));

    // Cells are shared by all rows: every row sets what it shows.
    const bool centred = indexPath.section != 1;
    cell->textLabel()->setTextAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    cell->setAccessoryType(centred ? platform::TableViewCell::AccessoryType::None
                                   : platform::TableViewCell::AccessoryType::DisclosureIndicator);
    // The logo is a child of whichever cell last showed section 0. When that cell is reused for
    // another section, the logo is hidden so that it does not appear beside the wrong text.
    if (m_logoImage && m_logoImage->parentWidget() == cell->contentView() && indexPath.section != 0)
        m_logoImage->hide();

    // The sections and rows here have to match those in tableViewDidSelectRowAtIndexPath(), which
    // chooses the screen by the same numbers.
    switch (indexPath.section) {
    case 0: {
        cell->textLabel()->setText(
            QStringLiteral("选择城市: %1").arg(m_metroCity ? m_metroCity->cityName() : QString()));
        // One logo view serves the whole screen and moves to the cell that now shows section 0. Qt
        // hides a widget when its parent changes, hence the show() below; raise() puts it above
        // the cell's label. It ignores the mouse so that a tap on it reaches the row.
        if (!m_logoImage) {
            m_logoImage = new platform::ImageView(cell->contentView());
            m_logoImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else if (m_logoImage->parentWidget() != cell->contentView()) {
            m_logoImage->setParent(cell->contentView());
        }
        m_logoImage->setGeometry(50, 6, 32, 32);
        m_logoImage->show();
        m_logoImage->raise();
        // Created once and tied to the one logo view; later passes only change the address.
        if (!m_downloader) {
            m_downloader = new BSImageDownloader(this);
            m_downloader->setImageView(m_logoImage);
            m_downloader->setCacheImage(true);
        }
        if (m_metroCity && !m_metroCity->logoUrl().isEmpty()) {
            const QString url = QvSettings::serverBaseUrl() + m_metroCity->logoUrl();
            m_downloader->setImageURLString(url);
            m_downloader->cancelDownload();
            // A kept logo shows in the first frame; asking the server for one
            // waits until that frame is painted.
            m_logoWaitsForFrame =
                !m_firstFramePainted && !QFileInfo::exists(BSFileCache::filePath(url));
            if (!m_logoWaitsForFrame)
                m_downloader->startDownload();
        } else {
            // No logo for this city: do not keep another city's.
            m_logoWaitsForFrame = false;
            m_downloader->cancelDownload();
            m_logoImage->setImage(QImage());
        }
        break;
    }
    case 1: {
        static const QStringList texts{QStringLiteral("线路图片"), QStringLiteral("线路站点"),
                                       QStringLiteral("搜索站点")};
        cell->textLabel()->setText(texts.value(indexPath.row));
        break;
    }
    case 2:
        cell->textLabel()->setText(QStringLiteral("我的周边站点"));
        break;
    default:
        cell->textLabel()->setText(QStringLiteral("换乘查询"));
        break;
    }
    return cell;
}

void MetroViewController::tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                                           const platform::IndexPath &indexPath) {
    if (platform::TableViewCell *cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    // Handled before the check for a city, because choosing one is the way out when there is none.
    if (indexPath.section == 0) {
        selectCity();
        return;
    }
    // Every other screen shows the current city's data.
    if (!m_metroCity) {
        showAlertView(QStringLiteral("没有地铁数据"));
        return;
    }
    if (indexPath.section == 1 && indexPath.row == 0) {
        if (mapFactory())
            pushScreen(mapFactory()(*m_metroCity));
    } else if (indexPath.section == 1 && indexPath.row == 1) {
        // This screen is a child of the home screen and is used again, so the current city is
        // handed to it before each push. The other screens are made anew for each tap.
        if (!m_metroLineViewCtrl)
            m_metroLineViewCtrl = new MetroLineViewController(this); // kept across visits
        m_metroLineViewCtrl->setMetroCity(*m_metroCity);
        pushScreen(m_metroLineViewCtrl);
    } else if (indexPath.section == 1 && indexPath.row == 2) {
        auto *search = new MetroStationSearchViewController;
        search->setMetroCity(*m_metroCity);
        pushScreen(search);
    } else if (indexPath.section == 2) {
        if (nearbyFactory())
            pushScreen(nearbyFactory()(*m_metroCity));
    } else if (indexPath.section == 3) {
        auto *planner = new JourneyPlannerViewController;
        planner->setMetroCity(*m_metroCity);
        pushScreen(planner);
    }
}

void MetroViewController::selectCity() {
    if (!cityFactory())
        return;
    // Without a current city the factory receives a default MetroCity, so the city screen opens in
    // that case too.
    MetroCity city = m_metroCity.value_or(MetroCity());
    pushScreen(cityFactory()(city));
}

// Accepts null, which a replaced factory may return. Without a navigation controller nothing would
// take the screen, so it is deleted here, except when it has a parent: the line list belongs to
// this screen and must survive for the next tap.
void MetroViewController::pushScreen(platform::ViewController *screen) {
    if (!screen)
        return;
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(screen, true);
    else if (!screen->parent())
        delete screen;
}

// --- Update ------------------------------------------------------------------

void MetroViewController::metroUpdateButtonClick() {
    if (!requireNetwork())
        return;
    if (!m_metroCity) {
        showAlertView(QStringLiteral("没有地铁数据"));
        return;
    }
    setChangeBarButtonItem(true);
    if (!m_progress)
        initDownloaderAlertView();
    m_progress->downloadAlertView()->show();
    updateMetroData();
}

void MetroViewController::initDownloaderAlertView() {
    m_progress = std::make_unique<DownloadProgressAlert>(QStringLiteral("正在下载数据..."), this,
                                                         kProgressAlertTag);
}

// Tells the server which versions are installed, so that it can answer with what is newer. The
// city goes as id and version: city 1 at version 3 sends civ=1,3.
void MetroViewController::updateMetroData() {
    if (!m_connection)
        m_connection = new BSHttpURLConnection(this, this);
    const MetroCity city = m_metroCity.value_or(MetroCity());
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("civ"),
                      QStringLiteral("%1,%2").arg(city.cityId()).arg(city.cityVersion()));
    QString body = BSHttpURLConnection::stringParameter(parameters);
    MetroDBHelper *db = MetroDBHelper::instance();
    const QStringList lines =
        db ? db->queryLineIdAndVersionStringArray(city.cityId()).value_or(QStringList())
           : QStringList();
    // The lines are appended by hand because a map holds one value per key, while "liv" occurs
    // once for each line. A city without stored lines sends none.
    for (const QString &line : lines)
        body += QStringLiteral("&liv=") + line;
    // Covers a call that does not come through the button, since begin() and the answer's handler
    // both use the alert.
    if (!m_progress)
        initDownloaderAlertView();
    m_progress->begin(m_connection);
    m_connection->requestPostDataWithURL(
        QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kLineUpdate), body);
}

// The button is released as soon as the server responds, while the body may still be arriving; the
// progress alert stays up until the answer has been handled.
void MetroViewController::connectionDidReceiveResponse(BSHttpURLConnection *,
                                                       const BSHttpURLResponse &) {
    setChangeBarButtonItem(false);
}

void MetroViewController::updateDownloadStatus() {
    if (m_progress)
        m_progress->updateStatus();
}

void MetroViewController::updateAlertViewTip() {
    if (m_progress)
        m_progress->reset();
}

void MetroViewController::showUpdateFailure() {
    showAlertView(QStringLiteral("服务器繁忙，请稍后再操作！"));
}

// Sorts the answer into three outcomes: refused, an update to install, or nothing newer. Each one
// dismisses the progress alert, resets its figures, shows a message and ends with
// updateFinished().
void MetroViewController::connectionDidFinishReceiveJsonObject(int statusCode,
                                                               const QVariant &jsonObject,
                                                               const QString &) {
    // Repeated here for a request that ends without a response, for which
    // connectionDidReceiveResponse() did not release the button.
    setChangeBarButtonItem(false);
    m_progress->finishReceiving();
    // Only a readable answer is an update or "up to date": the service
    // refuses an answer without an integer status, an error status and a
    // broken update; an update of another city is refused here.
    MetroSeviceMananger service;
    // The status is tested first, so the body of a failed request is never parsed. The city is
    // compared only after a successful parse, because the service has no city to compare before
    // it.
    const bool update = statusCode == 200 && service.parserUpdateMetroData(jsonObject);
    const bool otherCity =
        update && (!m_metroCity || service._metroCity.cityId() != m_metroCity->cityId());
    // A status of 200 with update false is not yet a failure: if the service did not refuse the
    // answer, the data is up to date and the code goes on below.
    if (statusCode != 200 || service.answerRefused() || otherCity) {
        m_progress->downloadAlertView()->dismissWithClickedButtonIndex(0, true);
        updateAlertViewTip();
        showUpdateFailure();
        emit updateFinished();
        return;
    }

    m_progress->downloadAlertView()->setTitle(QStringLiteral("正在安装数据"));
    QString title;
    QString message;
    bool installed = false;
    if (update) {
        installed = service.updateMetroData();
        title = installed ? QStringLiteral("更新数据成功！") : QStringLiteral("更新数据失败！");
    } else {
        title = QStringLiteral("更新数据提示");
        message = QStringLiteral("%1的地铁数据是最新的，不用更新 ！")
                      .arg(m_metroCity ? m_metroCity->cityName() : QString());
    }
    m_progress->downloadAlertView()->dismissWithClickedButtonIndex(0, true);
    updateAlertViewTip();
    // The early read was used up at the first appearance, so cacheCity() queries the database and
    // gets the city as just installed. After a failed installation the menu keeps the city it had.
    if (installed) {
        // The city now carries its new version; the menu shows it as stored.
        cacheCity();
        m_metroTableView->reloadData();
    }
    showAlertView(title, message);
    emit updateFinished();
}

// Clicks in other alerts are ignored. A click in the progress alert cancels the request, and since
// no answer will then tidy up, the figures, the button and updateFinished() are dealt with here.
void MetroViewController::alertViewClickedButtonAtIndex(platform::AlertView *alertView, int) {
    if (!m_progress || alertView != m_progress->downloadAlertView())
        return;
    if (m_connection)
        m_connection->cancelRequest();
    updateAlertViewTip();
    setChangeBarButtonItem(false);
    emit updateFinished();
}
