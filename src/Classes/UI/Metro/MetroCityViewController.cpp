/*
 * Lists the installed cities and, after a check with the server, the cities that can be added.
 * Choosing an installed city stores its id and leaves the screen; choosing another one asks first,
 * then downloads and installs its data. The check runs on a worker thread and ends in
 * applyNewCities, while the download's answer arrives in connectionDidFinishReceiveJsonObject.
 * m_downloadCityId ties the confirm alert, the request and the answer together. loadView has to
 * make the table before viewWillAppear or applyNewCities reloads it.
 */
#include "Classes/UI/Metro/MetroCityViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/Common/ServerApi.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Threads.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace {
const QColor kCellTextColour = Palette::kListText;
const QString kCityIdKey = QStringLiteral("CACHE_METRO_CITY_ID");
const QString kDownloadTitle = QStringLiteral("正在下载数据...");
} // namespace

MetroCityViewController::MetroCityViewController(QObject *parent) : BSViewController(parent) {}

MetroCityViewController::~MetroCityViewController() {
    // The connection handle stops its own callbacks.
    for (BSImageDownloader *downloader : std::as_const(m_imageDownloaderDict))
        downloader->cancelDownload();
    // The alert is destroyed with the members, after this body has run, so it must lose its
    // delegate first and cannot call into a screen that is half gone.
    if (m_confirmAlertView)
        m_confirmAlertView->setDelegate(nullptr);
}

void MetroCityViewController::loadView() {
    m_cityTableView = loadTableView(platform::TableView::Style::Grouped, this, this);
}

void MetroCityViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("请选择城市"));
    m_imageDownloaderDict.clear();
    m_connection = new BSHttpURLConnection(this, this);
    setChangeBarButtonItem(false);
}

void MetroCityViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    MetroDBHelper *db = MetroDBHelper::instance();
    // No database and a failed query both end as an empty list, so the table shows no installed
    // rows instead of old ones.
    m_cityArray = db ? db->queryAllCity().value_or(QList<MetroCity>()) : QList<MetroCity>();
    m_cityTableView->reloadData();
}

void MetroCityViewController::storeCurrentCityId(int cityId) {
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // The id is stored as an archive, not as a plain number, so whoever reads this key has to
    // unarchive it.
    defaults.setObject(platform::KeyedArchiver::archivedDataWithRootObject(cityId), kCityIdKey);
    defaults.synchronize();
}

void MetroCityViewController::setChangeBarButtonItem(bool busy) {
    setBusyRightBarButtonItem(busy, QStringLiteral("更多"),
                              [this] { changeOtherMetroCityButtonClick(); });
}

// --- Other cities --------------------------------------------------------------

void MetroCityViewController::changeOtherMetroCityButtonClick() {
    if (!requireNetwork())
        return;
    // The spinner replaces the button, so a second check cannot be started from it meanwhile.
    // applyNewCities brings the button back, after a failed check too.
    setChangeBarButtonItem(true);
    // The ids are copied out on the main thread, so the worker never touches m_cityArray, which
    // viewWillAppear may replace at the same time.
    QList<int> ids;
    ids.reserve(m_cityArray.size());
    for (const MetroCity &city : std::as_const(m_cityArray))
        ids.append(city.cityId());
    QPointer<MetroCityViewController> self(this);
    platform::detachNewThread([self, ids] { changeOtherMetroCity(self, ids); });
}

void MetroCityViewController::changeOtherMetroCity(QPointer<MetroCityViewController> screen,
                                                   const QList<int> &cityIds) {
    // The screen may be gone by the time the server answers; it is only
    // looked at again on the main thread.
    const std::optional<QList<MetroCity>> cities = MetroSeviceMananger::metroNewCityArray(cityIds);
    // Both captures are copies, so the block does not depend on this function's locals when it
    // runs.
    platform::performOnMainThread([screen, cities] {
        if (screen)
            screen->applyNewCities(cities);
    });
}

void MetroCityViewController::applyNewCities(const std::optional<QList<MetroCity>> &cities) {
    // A failed check (no value) and an answer without cities are treated alike: both leave an
    // empty list and show the same message. From here on the list is no longer null, so the
    // dereference below is valid.
    m_newCityArray = cities.value_or(QList<MetroCity>());
    if (m_newCityArray->isEmpty())
        showAlertView(QString(), QStringLiteral("暂无新的城市数据"));
    setChangeBarButtonItem(false);
    m_cityTableView->reloadData();
    emit otherCitiesChecked();
}

// --- Table ---------------------------------------------------------------------

int MetroCityViewController::numberOfSectionsInTableView(platform::TableView *) {
    // The second section exists only when there is something to offer: before the first check, or
    // with an empty list, the result is 1; with three offered cities it is 2.
    return m_newCityArray && !m_newCityArray->isEmpty() ? 2 : 1;
}

int MetroCityViewController::tableViewNumberOfRowsInSection(platform::TableView *, int section) {
    if (section == 0)
        return m_cityArray.size();
    return m_newCityArray ? m_newCityArray->size() : 0;
}

QString MetroCityViewController::tableViewTitleForHeaderInSection(platform::TableView *,
                                                                  int section) {
    if (section == 1)
        return QStringLiteral("其他的城市（数据未安装）");
    return QString();
}

platform::TableViewCell *
MetroCityViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                        const platform::IndexPath &indexPath) {
    const QString identifier = QStringLiteral("Cell");
    platform::TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new platform::TableViewCell(platform::TableViewCell::CellStyle::Default, identifier);
        cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
        cell->textLabel()->setTextColor(kCellTextColour);
    }
    cell->textLabel()->setTextAlignment(Qt::AlignLeft);
    platform::ImageView *imageView = cell->imageView();
    // A logo still on its way for the row this cell showed before must not
    // land in the row it shows now.
    for (BSImageDownloader *downloader : std::as_const(m_imageDownloaderDict)) {
        if (downloader->imageView() == imageView) {
            downloader->cancelDownload();
            // With its view cleared, this downloader no longer matches the cell when the cell is
            // reused again. startIconDownload gives it a new view once its city's row is drawn.
            downloader->setImageView(nullptr);
        }
    }
    // A reused cell still holds the earlier row's logo. It would stay there for an offered city,
    // which starts no download, and for an installed city without a logo path.
    imageView->setImage(QImage());

    if (indexPath.section == 0) {
        // value() returns a default MetroCity for a row outside the list, where at() must not be
        // called.
        const MetroCity city = m_cityArray.value(indexPath.row);
        cell->textLabel()->setText(QStringLiteral(" %1").arg(city.cityName()));
        cell->setAccessoryType(city.cityId() == m_metroCityId
                                   ? platform::TableViewCell::AccessoryType::Checkmark
                                   : platform::TableViewCell::AccessoryType::None);
        startIconDownload(city, imageView);
    } else {
        const MetroCity city = m_newCityArray ? m_newCityArray->value(indexPath.row) : MetroCity();
        cell->textLabel()->setText(QStringLiteral(" %1").arg(city.cityName()));
        cell->setAccessoryType(platform::TableViewCell::AccessoryType::None);
    }
    return cell;
}

void MetroCityViewController::startIconDownload(const MetroCity &city,
                                                platform::ImageView *imageView) {
    // As on the home screen: no logo path, no request.
    if (city.logoUrl().isEmpty())
        return;
    // One downloader is kept per city. When city 5 scrolls away and back, the entry "5" is found
    // again and only gets the new cell's image view.
    const QString key = QString::number(city.cityId());
    BSImageDownloader *downloader = m_imageDownloaderDict.value(key);
    if (!downloader) {
        downloader = new BSImageDownloader(this);
        m_imageDownloaderDict.insert(key, downloader);
    }
    // The path is appended as it is, so a slash between the two parts has to come from one of
    // them.
    downloader->setImageURLString(QvSettings::serverBaseUrl() + city.logoUrl());
    downloader->setImageView(imageView);
    downloader->setCacheImage(true);
    downloader->startDownload();
}

void MetroCityViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    platform::TableViewCell *cell = tableView->cellForRowAtIndexPath(indexPath);
    if (cell)
        cell->setSelected(false);

    if (indexPath.section == 0) {
        if (indexPath.row < 0 || indexPath.row >= m_cityArray.size())
            return;
        if (cell)
            cell->setAccessoryType(platform::TableViewCell::AccessoryType::Checkmark);
        // Stored before the pop, so a screen that reads the id when it comes back finds the new
        // city.
        storeCurrentCityId(m_cityArray.at(indexPath.row).cityId());
        if (platform::NavigationController *nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }

    // Covers a tap on a row that the list no longer has, and keeps at() below within its range.
    if (!m_newCityArray || indexPath.row < 0 || indexPath.row >= m_newCityArray->size())
        return;
    const MetroCity city = m_newCityArray->at(indexPath.row);
    // The alert's answer comes later and carries only a button index, so the city is remembered
    // here. The request uses this id, and the answer is checked against it.
    m_downloadCityId = city.cityId();
    // Built once and then reused with a new message for each city. The adding button is first in
    // the list, and alertViewClickedButtonAtIndex takes index 0 as consent, so the order of the
    // titles must stay.
    if (!m_confirmAlertView) {
        m_confirmAlertView = std::make_unique<platform::AlertView>(
            QStringLiteral("添加数据提示"), QString(), this, QString(),
            QStringList{QStringLiteral("添加"), QStringLiteral("取消")});
        m_confirmAlertView->setTag(ConfirmAlertTag);
    }
    m_confirmAlertView->setMessage(
        QStringLiteral("您确定要添加%1的地铁数据吗？").arg(city.cityName()));
    m_confirmAlertView->show();
}

// --- Adding a city -------------------------------------------------------------

void MetroCityViewController::alertViewClickedButtonAtIndex(platform::AlertView *alertView,
                                                            int buttonIndex) {
    // Both alerts report to this screen, and only the tag tells them apart.
    if (alertView->tag() == ConfirmAlertTag) {
        if (buttonIndex != 0)
            return;
        // requestCityData also makes a missing alert, but that would be too late here, since the
        // alert is shown before the request.
        if (!m_progress)
            initDownloaderAlertView();
        m_progress->downloadAlertView()->show();
        requestCityData(m_downloadCityId);
    } else if (alertView->tag() == DownloadAlertTag) {
        // The button index is not looked at: a click reported by the progress alert means cancel.
        // The request is stopped before the counters are reset.
        m_connection->cancelRequest();
        updateAlertViewTip();
        emit cityDownloadFinished();
    }
}

void MetroCityViewController::initDownloaderAlertView() {
    m_progress = std::make_unique<DownloadProgressAlert>(kDownloadTitle, this, DownloadAlertTag);
}

void MetroCityViewController::requestCityData(int cityId) {
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("cityId"), cityId);
    if (!m_progress)
        initDownloaderAlertView();
    m_progress->begin(m_connection);
    m_connection->requestPostDataWithURL(
        QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kCityData), parameters);
}

void MetroCityViewController::updateDownloadStatus() {
    // Before the first download there is no progress alert, and the call does nothing.
    if (m_progress)
        m_progress->updateStatus();
}

void MetroCityViewController::updateAlertViewTip() {
    if (m_progress)
        m_progress->reset();
}

void MetroCityViewController::finishDownload(bool dismissAlert) {
    // An answer from the server passes through here, whether it succeeded or not, before the
    // result message is shown. The progress alert is thus told to close before the next one opens.
    if (dismissAlert && m_progress)
        m_progress->downloadAlertView()->dismissWithClickedButtonIndex(0, true);
    updateAlertViewTip();
}

void MetroCityViewController::connectionDidFinishReceiveJsonObject(int statusCode,
                                                                   const QVariant &jsonObject,
                                                                   const QString &) {
    // No null check is needed for a request made through requestCityData, which creates m_progress
    // before it posts.
    m_progress->finishReceiving();
    if (statusCode != 200) {
        finishDownload(true);
        showAlertView(QStringLiteral("服务器繁忙，请稍后再操作！"));
        emit cityDownloadFinished();
        return;
    }

    m_progress->downloadAlertView()->setTitle(QStringLiteral("正在安装数据"));
    const std::optional<MetroCity> city = MetroSeviceMananger::parserMetroCityData(jsonObject);
    // Only the city asked for is installed: an answer without it (or with
    // another one) would leave the current city pointing at nothing.
    const bool carriesCity = city && city->cityId() > 0 && city->cityId() == m_downloadCityId;
    // The && keeps addCityData from being called at all when the answer carries the wrong city.
    const bool installed = carriesCity && MetroSeviceMananger::addCityData(city);
    finishDownload(true);

    if (!installed) {
        showAlertView(QStringLiteral("数据安装失败！"));
        emit cityDownloadFinished();
        return;
    }
    if (m_newCityArray) {
        // The city is now installed, so it leaves the offered list; otherwise the reload below
        // would show it in both sections. The loop stops at the match, because removeAt moves the
        // later items down by one.
        for (qsizetype i = 0; i < m_newCityArray->size(); ++i) {
            if (m_newCityArray->at(i).cityId() == m_downloadCityId) {
                m_newCityArray->removeAt(i);
                break;
            }
        }
    }
    // Has to be set before viewWillAppear, whose reload draws the checkmark from it.
    m_metroCityId = m_downloadCityId;
    storeCurrentCityId(m_downloadCityId);
    // Called directly to query the installed cities again, so the new one gets its row while the
    // screen stays open.
    viewWillAppear(true);
    showAlertView(QStringLiteral("数据安装成功 ！"));
    // Sent last, when the lists, the current id and the stored id are already up to date for a
    // listener.
    emit cityDownloadFinished();
}
