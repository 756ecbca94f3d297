/*
 * Lists the city's stations within an adjustable distance of a position. Position and range are
 * kept as members; localStationSearch turns them into m_localStationArray, the only list the table
 * callbacks read. The slider changes the range and the action sheet the position, and both
 * handlers search first and reload the table afterwards, because the search does not reload it.
 * The city has to be set before the view loads, when the first search runs.
 */
#include "Classes/UI/Metro/LocalMetroStationViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "Classes/UI/Metro/Location/MapPositionViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/LocationManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabBarController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The slider, in kilometres: tenths from 0.5 to 5.0, starting at the first
// search's 2.5.
constexpr float kSliderMinimum = 0.5f;
constexpr float kSliderMaximum = 5.0f;
// Derived from the starting range in metres, so the slider's first position and the first search
// agree.
constexpr float kSliderStart = LocalMetroStationViewController::kStartRange / 1000.0f;

// Rounds to the nearest tenth: 2.46 becomes 24.6, then 25, then 2.5, while 2.44 becomes 2.4.
float snappedToTenth(float km) {
    return std::round(km * 10.0f) / 10.0f;
}
} // namespace

LocalMetroStationViewController::LocalMetroStationViewController(QObject *parent)
    : BSViewController(parent) {}

LocalMetroStationViewController::~LocalMetroStationViewController() {
    // A sheet still up must not call back into a destroyed screen.
    if (m_actionSheet) {
        // The delegate is removed before the dismissal, because dismissing may itself report a
        // button to the delegate.
        m_actionSheet->setDelegate(nullptr);
        m_actionSheet->dismissWithClickedButtonIndex(m_actionSheet->cancelButtonIndex(), false);
    }
}

void LocalMetroStationViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qvScreenView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *rangeBar = new QWidget(view);
    rangeBar->setObjectName(QStringLiteral("qvNearbyRangeBar"));
    rangeBar->setFixedHeight(44);
    auto *rangeLayout = new QHBoxLayout(rangeBar);
    rangeLayout->setContentsMargins(10, 0, 10, 0);
    rangeLayout->setSpacing(8);
    auto *caption = new platform::Label(QStringLiteral("范围"), rangeBar);
    caption->setFont(platform::systemFontOfSize(15));
    caption->setTextColor(Palette::kListText);
    m_localRangeSlider = new platform::Slider(rangeBar);
    m_localRangeSlider->setMinimumValue(kSliderMinimum);
    m_localRangeSlider->setMaximumValue(kSliderMaximum);
    // Set before the signal is connected, so building the view cannot start a search ahead of
    // viewDidLoad, which supplies the position and the range.
    m_localRangeSlider->setValue(kSliderStart);
    m_distanceRangeLabel = new platform::Label(QString::asprintf("%1.1f", kSliderStart), rangeBar);
    m_distanceRangeLabel->setFont(platform::boldSystemFontOfSize(15));
    m_distanceRangeLabel->setTextColor(Palette::kListText);
    m_distanceRangeLabel->setTextAlignment(Qt::AlignRight);
    // A fixed width keeps the slider beside it from changing length as the digits change.
    m_distanceRangeLabel->setFixedWidth(32);
    auto *unit = new platform::Label(QStringLiteral("公里"), rangeBar);
    unit->setFont(platform::systemFontOfSize(15));
    unit->setTextColor(Palette::kListText);
    rangeLayout->addWidget(caption);
    rangeLayout->addWidget(m_localRangeSlider, 1);
    rangeLayout->addWidget(m_distanceRangeLabel);
    rangeLayout->addWidget(unit);
    // The signal's value is dropped because the handler reads the slider itself and rounds what it
    // finds.
    connect(m_localRangeSlider, &platform::Slider::valueChanged, this,
            [this](float) { sliderValueChange(); });

    m_localStationTable = new platform::TableView(platform::TableView::Style::Plain, view);
    m_localStationTable->setRowHeight(MetroStationSimpleTableViewCell::RowHeight);
    m_localStationTable->setDataSource(this);
    m_localStationTable->setDelegate(this);

    layout->addWidget(rangeBar);
    layout->addWidget(m_localStationTable, 1);
    setView(view);
}

void LocalMetroStationViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("周边站点"));
    navigationItem()->setRightBarButtonItem(
        new platform::BarButtonItem(QStringLiteral("定位"), platform::BarButtonItem::Style::Done,
                                    [this] { positionButtonClick(); }));
    // Range and position must be in place before the search below. The position is a copy, so
    // later slider moves search around this point and not around a newer fix.
    m_distanceRange = kStartRange;
    m_lat = BSCommon::latitude();
    m_lng = BSCommon::longitude();
    localStationSearch();
}

void LocalMetroStationViewController::sliderValueChange() {
    // The label shows one decimal, so the range moves in the same tenths.
    const float km = snappedToTenth(m_localRangeSlider->value());
    // Writing the rounded value back keeps knob, label and range on one figure: 2.46 puts the knob
    // at 2.5, searches 2500 metres and shows "2.5".
    m_localRangeSlider->setValue(km);
    m_distanceRange = km * 1000.0f;
    m_distanceRangeLabel->setText(QString::asprintf("%1.1f", km));
    localStationSearch();
    m_localStationTable->reloadData();
}

void LocalMetroStationViewController::localStationSearch() {
    // Fetched on first use and then kept; if there was no helper, the next search asks again.
    if (!m_dbHelper)
        m_dbHelper = MetroDBHelper::instance();
    // Emptied before the checks, so a search that cannot run leaves no stations of an earlier
    // position or range behind.
    m_localStationArray.clear();
    // A position or range that is not a number would only make the query
    // text invalid; there is nothing near it.
    if (!m_dbHelper || !std::isfinite(m_lat) || !std::isfinite(m_lng) ||
        !std::isfinite(m_distanceRange))
        return;
    // A failed query ends as an empty list, the same as finding no station in range.
    m_localStationArray =
        m_dbHelper->queryLocalStationWithLat(m_lat, m_lng, m_distanceRange, m_metroCity.cityId())
            .value_or(QList<MetroStation>());
}

void LocalMetroStationViewController::positionButtonClick() {
    if (m_actionSheet)
        return; // already asking
    // The red button's title is empty, and the two choices are then reported as 0 for automatic
    // and 1 for manual, the numbers the click handler tests. Changing their order here means
    // changing it there.
    auto *sheet =
        new platform::ActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                  {QStringLiteral("自动定位"), QStringLiteral("手动定位")});
    sheet->setActionSheetStyle(platform::ActionSheet::Style::BlackTranslucent);
    sheet->setDeletesWhenDismissed(true);
    // Kept only to know that a sheet is up and to dismiss it in the destructor; the sheet deletes
    // itself once dismissed.
    m_actionSheet = sheet;
    platform::TabBarController *tabs = tabBarController();
    // Shown over the tab bar controller's view when there is one, so the sheet is not confined to
    // the area above the tabs.
    sheet->showInView(tabs ? tabs->view() : view());
}

void LocalMetroStationViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet *,
                                                                      int buttonIndex) {
    // Cleared for every button, cancel included, or the next tap on the bar button would be
    // ignored. Cancel then matches neither branch and leaves position and list alone.
    m_actionSheet = nullptr;
    if (buttonIndex == 0) {
        // The service normally runs already; its last position is used at
        // once rather than waiting for a new fix.
        if (platform::LocationManager *manager = BSCommon::locationManager())
            manager->startUpdatingLocation();
        m_lat = BSCommon::latitude();
        m_lng = BSCommon::longitude();
        localStationSearch();
        m_localStationTable->reloadData();
    } else if (buttonIndex == 1) {
        // This branch does not search: position and list are unchanged when the map screen opens.
        // It gets a navigation controller of its own because it is presented modally and not
        // pushed.
        auto *mapScreen = new MapPositionViewController;
        mapScreen->setLocalMetroViewController(this);
        auto *navigation = new platform::NavigationController(mapScreen);
        // Presented from the navigation controller where there is one, and from this screen itself
        // otherwise.
        platform::ViewController *presenter = navigationController();
        if (!presenter)
            presenter = this;
        presenter->presentModalViewController(navigation, true);
    }
}

int LocalMetroStationViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 1;
}

QString LocalMetroStationViewController::tableViewTitleForHeaderInSection(platform::TableView *,
                                                                          int) {
    // The hint does not depend on the rows, so it also shows above an empty list, where a wrong
    // position is a likely cause.
    return QStringLiteral("提示：位置错误时请使用手动定位。");
}

int LocalMetroStationViewController::tableViewNumberOfRowsInSection(platform::TableView *, int) {
    return int(m_localStationArray.size());
}

platform::TableViewCell *LocalMetroStationViewController::tableViewCellForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    auto *cell = dequeueCellFromNib<MetroStationSimpleTableViewCell>(
        tableView, QStringLiteral("MetroStationSimpleTableViewCell"),
        [](MetroStationSimpleTableViewCell *fresh) {
            fresh->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
        });
    // A row outside the list still gets a cell, but an unbound one.
    if (indexPath.row >= 0 && indexPath.row < m_localStationArray.size())
        cell->bindStationData(m_localStationArray.at(indexPath.row), indexPath.row);
    return cell;
}

void LocalMetroStationViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    // A station opens nothing; only the highlight goes.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

qreal LocalMetroStationViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    // Copying a QList only shares its data, so this is cheap even though it runs for each row's
    // height.
    const QList<MetroStation> stations = m_localStationArray;
    if (indexPath.row < 0 || indexPath.row >= stations.size())
        return MetroStationSimpleTableViewCell::RowHeight;
    // Measured with the same station and row the cell is bound with, and likewise without a
    // matched text, so height and content agree.
    return MetroStationSimpleTableViewCell::heightForStation(
        stations.at(indexPath.row), indexPath.row, tableView->viewport()->width());
}
