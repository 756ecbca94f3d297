/*
 * Plans journeys between two chosen stations and shows them, or earlier queries while an end is
 * missing, as a grouped table. Changes to the ends or the time go through replan(), which fills
 * m_plan, rebuilds m_sections from it and reloads the table. The table callbacks look up a Row in
 * m_sections and follow its indices into m_plan or m_history, so these must stay in step.
 * loadNetwork() creates the network, planner and history that the rest relies on. The station and
 * time screens report back through callbacks that call the setters here.
 */
#include "Classes/UI/Metro/Journey/JourneyPlannerViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Journey/JourneyTime.h"
#include "Classes/UI/Metro/Cell/JourneyLegTableViewCell.h"
#include "Classes/UI/Metro/Journey/JourneyMapViewController.h"
#include "Classes/UI/Metro/Journey/JourneyNetworkCache.h"
#include "Classes/UI/Metro/Journey/JourneyStationPickerViewController.h"
#include "Classes/UI/Metro/Journey/JourneyTimeViewController.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace {
const QColor kTextColour = Palette::kListText;
const QColor kPlaceholderColour(160, 160, 160);
const QColor kAlertColour(200, 40, 40);

// The static lives inside the function, so it is constructed on first use whatever the order of
// static initialisation. It is empty until setClock() fills it, and an empty one means the
// device's clock.
std::function<QDateTime()> &testClock() {
    static std::function<QDateTime()> c;
    return c;
}

} // namespace

// The clock is shared by all instances of this screen. Passing an empty function brings back the
// device's clock.
void JourneyPlannerViewController::setClock(std::function<QDateTime()> c) {
    testClock() = std::move(c);
}

JourneyPlannerViewController::JourneyPlannerViewController(QObject *parent)
    : BSViewController(parent) {}

JourneyPlannerViewController::~JourneyPlannerViewController() = default;

void JourneyPlannerViewController::loadView() {
    m_tableView = loadTableView(platform::TableView::Style::Grouped, this, this);
}

void JourneyPlannerViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("换乘查询"));
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(
        QStringLiteral("交换"), platform::BarButtonItem::Style::Bordered, [this] { swapEnds(); }));
}

void JourneyPlannerViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    // This must come before replan(), which loads a network by itself only when there is no
    // planner yet. A data update made while another screen was on top is therefore picked up here.
    loadNetwork();
    // "现在出发" means now each time the screen is shown.
    replan();
}

QDateTime JourneyPlannerViewController::nowInChina() const {
    // China's clock, whatever the device's zone.
    return JourneyTime::inChina(testClock() ? testClock()() : QDateTime::currentDateTimeUtc());
}

void JourneyPlannerViewController::viewWillDisappear(bool animated) {
    BSViewController::viewWillDisappear(animated);
    // While the rider goes off to change a station or the time, the plan on show is a step on the
    // way and is not recorded. Leaving for the map, for a line or back does record it. The flag is
    // cleared afterwards so that it covers one departure.
    if (!m_editing)
        rememberShownPlan();
    m_editing = false;
}

void JourneyPlannerViewController::rememberShownPlan() {
    // An id of 0 stands for an end not chosen. A pair without any journey found is not worth
    // offering again, so it stays out of the recents.
    if (m_fromId && m_toId && m_plan.hasJourneys() && m_history)
        m_history->record({m_fromId, stationName(m_fromId), m_toId, stationName(m_toId)});
}

// Gives the time of day in the form plan() takes, the same one that m_time.seconds() supplies for
// a chosen time.
int JourneyPlannerViewController::now() const {
    return JourneyTime::fromClock(nowInChina().time());
}

void JourneyPlannerViewController::loadNetwork() {
    std::shared_ptr<const JourneyNetwork> network =
        JourneyNetworkCache::networkForCity(m_metroCity.cityId(), MetroDBHelper::instance());
    // Without a database an empty network stands in, so the code below and the planner need no
    // null checks.
    if (!network)
        network = std::make_shared<JourneyNetwork>();
    // Comparing pointers is enough: the cache hands out the same object until the city or its line
    // versions change.
    if (network != m_network || !m_planner) {
        // Another city, or its data were updated: stations may be gone.
        m_network = network;
        m_planner = std::make_unique<JourneyPlanner>(m_network);
        // An end that the new network lacks falls back to 0, not chosen, so replan() does not ask
        // for a station that is gone. An end that still exists is kept.
        if (m_network->stationIndex(m_fromId) < 0)
            m_fromId = 0;
        if (m_network->stationIndex(m_toId) < 0)
            m_toId = 0;
    }
    if (!m_history)
        m_history = std::make_unique<JourneyHistory>(m_metroCity.cityId());
    // This runs even when the network is unchanged. It must precede rebuildSections(), whose rows
    // hold positions in the history lists, because refresh() can remove entries.
    m_history->refresh(*m_network);
}

// An id the network does not have, 0 included when no station bears it, gives an empty name.
QString JourneyPlannerViewController::stationName(int stationId) const {
    const int index = m_network ? m_network->stationIndex(stationId) : -1;
    return index < 0 ? QString() : m_network->station(index).name;
}

void JourneyPlannerViewController::setFrom(int stationId) {
    m_fromId = stationId;
    replan();
}

void JourneyPlannerViewController::setTo(int stationId) {
    m_toId = stationId;
    replan();
}

void JourneyPlannerViewController::swapEnds() {
    // An end not chosen yet swaps as 0, so a lone start becomes the destination.
    std::swap(m_fromId, m_toId);
    replan();
}

void JourneyPlannerViewController::setTimeChoice(const JourneyTimeChoice &choice) {
    m_time = choice;
    replan();
}

void JourneyPlannerViewController::replan() {
    // The setters can be called before the screen has appeared, when neither planner nor history
    // exists; rebuildSections() needs the history as well.
    if (!m_planner)
        loadNetwork();
    // Starting from an empty plan makes the old journeys vanish when an end is missing.
    m_plan = JourneyPlan();
    if (m_fromId && m_toId) {
        // The "now" choice is tested first, so arriveBy has no effect while it is set. The clock
        // is read afresh at each planning.
        if (m_time.now)
            m_plan = m_planner->plan(m_fromId, m_toId, now());
        else if (m_time.arriveBy)
            m_plan = m_planner->planArriveBy(m_fromId, m_toId, m_time.seconds());
        else
            m_plan = m_planner->plan(m_fromId, m_toId, m_time.seconds());
    }
    // The sections must match the new plan before the table reloads, since the reload asks for
    // rows that index into m_plan.
    rebuildSections();
    updateBarButtons();
    // There is no table until loadView() has run; the plan is still made and shown later.
    if (m_tableView)
        m_tableView->reloadData();
}

void JourneyPlannerViewController::updateBarButtons() {
    // One chosen end is enough, as swapping then moves it to the other side.
    if (platform::BarButtonItem *swap = navigationItem()->rightBarButtonItem())
        swap->setEnabled(m_fromId || m_toId);
}

// Lays out the table as data: the two ends, the time, then either the history or a status section
// and one section per journey. A Row holds its kind and, where needed, indices for journey, leg
// and history entry, with -1 for those that do not apply.
void JourneyPlannerViewController::rebuildSections() {
    m_sections.clear();
    m_sections.append({QString(), QString(), {{RowKind::From}, {RowKind::To}}});
    m_sections.append({QString(), QString(), {{RowKind::Time}}});

    if (!m_fromId || !m_toId) {
        // Nothing planned yet: offer what the rider asked before.
        const QList<JourneyHistory::Entry> favourites = m_history->favourites();
        const QList<JourneyHistory::Entry> recents = m_history->recents();
        if (!favourites.isEmpty()) {
            Section s{QStringLiteral("收藏"), QString(), {}};
            // The row stores a position, not the entry, and drawing and tapping fetch the list
            // again from m_history. This holds because the history is changed by this screen when
            // both ends are chosen, when these rows are absent, or in loadNetwork() before a
            // rebuild.
            for (int i = 0; i < favourites.size(); ++i)
                s.rows.append({RowKind::Favourite, -1, -1, i});
            m_sections.append(s);
        }
        if (!recents.isEmpty()) {
            Section s{QStringLiteral("最近查询"), QString(), {}};
            for (int i = 0; i < recents.size(); ++i)
                s.rows.append({RowKind::Recent, -1, -1, i});
            m_sections.append(s);
        }
        return;
    }

    Section status{QString(), QString(), {}};
    // A pair with equal ends cannot be starred, as setStarred() ignores it, so it gets no star
    // row.
    if (m_plan.status != JourneyPlan::Status::SameStation)
        status.rows.append({RowKind::Star});
    // NextMorning is not Ok, so it shows the star, the message and its own footer, with its
    // journeys below.
    if (m_plan.status != JourneyPlan::Status::Ok)
        status.rows.append({RowKind::Message});
    if (m_plan.status == JourneyPlan::Status::NextMorning)
        status.footer = QStringLiteral("以下是明天早上的首班车方案");
    else
        status.footer = m_plan.estimateNote();
    m_sections.append(status);

    // For two legs with a walk at both ends the rows are Summary, Walk -1, Leg 0, Change 1, Leg 1,
    // Walk 2, Map. A Change carries the index of the leg it leads to, so the first leg has none
    // before it.
    for (int j = 0; j < m_plan.journeys.size(); ++j) {
        const Journey &journey = m_plan.journeys.at(j);
        Section s;
        s.header = QStringLiteral("方案%1 · %2").arg(j + 1).arg(journey.bestText());
        s.rows.append({RowKind::Summary, j});
        if (!journey.startWalk.isEmpty())
            s.rows.append({RowKind::Walk, j, -1});
        for (int l = 0; l < journey.legs.size(); ++l) {
            if (l > 0)
                s.rows.append({RowKind::Change, j, l});
            s.rows.append({RowKind::Leg, j, l});
        }
        // The leg count marks the walk at the end, as -1 marks the one at the start; the cell code
        // tells them apart by the sign.
        if (!journey.endWalk.isEmpty())
            s.rows.append({RowKind::Walk, j, int(journey.legs.size())});
        s.rows.append({RowKind::Map, j});
        m_sections.append(s);
    }
}

JourneyPlannerViewController::RowKind
JourneyPlannerViewController::rowKind(const platform::IndexPath &indexPath) const {
    // QList::value() returns a default section or the given Message row for an index out of range,
    // so a path that no longer exists does not cause an access past the end.
    return m_sections.value(indexPath.section).rows.value(indexPath.row, {RowKind::Message}).kind;
}

int JourneyPlannerViewController::numberOfSectionsInTableView(platform::TableView *) {
    return int(m_sections.size());
}

int JourneyPlannerViewController::tableViewNumberOfRowsInSection(platform::TableView *,
                                                                 int section) {
    return int(m_sections.value(section).rows.size());
}

QString JourneyPlannerViewController::tableViewTitleForHeaderInSection(platform::TableView *,
                                                                       int section) {
    return m_sections.value(section).header;
}

QString JourneyPlannerViewController::tableViewTitleForFooterInSection(platform::TableView *,
                                                                       int section) {
    return m_sections.value(section).footer;
}

qreal JourneyPlannerViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView *, const platform::IndexPath &indexPath) {
    switch (rowKind(indexPath)) {
    case RowKind::Leg:
        return JourneyLegTableViewCell::RowHeight;
    case RowKind::Summary:
        return 52;
    case RowKind::Change:
    case RowKind::Walk:
        return 30;
    default:
        return -1;
    }
}

platform::TableViewCell *
JourneyPlannerViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                             const platform::IndexPath &indexPath) {
    const Row row =
        m_sections.value(indexPath.section).rows.value(indexPath.row, {RowKind::Message});
    using Cell = platform::TableViewCell;
    // An estimated plan has no clock times to show, so its rows give durations alone.
    const bool withTimes = !m_plan.estimated;

    // Legs have a cell class of their own and return early; the shared cell code below does not
    // apply to them.
    if (row.kind == RowKind::Leg) {
        auto *cell =
            qobject_cast<JourneyLegTableViewCell *>(tableView->dequeueReusableCellWithIdentifier(
                QStringLiteral("JourneyLegTableViewCell")));
        if (!cell) {
            cell = new JourneyLegTableViewCell;
            cell->setSelectionStyle(Cell::SelectionStyle::Gray);
            cell->setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        }
        cell->bindLeg(m_plan.journeys.at(row.journey).legs.at(row.leg), withTimes);
        return cell;
    }

    // A cell's style is fixed when it is created, so each of the three styles needs its own reuse
    // identifier. Otherwise a recycled cell could come back in the wrong layout, for example
    // without the detail text on the right.
    const bool value =
        row.kind == RowKind::From || row.kind == RowKind::To || row.kind == RowKind::Time;
    const bool subtitle = row.kind == RowKind::Summary;
    const QString identifier = value      ? QStringLiteral("PlannerValueCell")
                               : subtitle ? QStringLiteral("PlannerSummaryCell")
                                          : QStringLiteral("PlannerCell");
    Cell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new Cell(value      ? Cell::CellStyle::Value1
                        : subtitle ? Cell::CellStyle::Subtitle
                                   : Cell::CellStyle::Default,
                        identifier);
        cell->setSelectionStyle(Cell::SelectionStyle::Gray);
    }
    // Cells are shared by all rows of their kind: every row sets what it shows.
    cell->textLabel()->setTextColor(kTextColour);
    cell->textLabel()->setTextAlignment(Qt::AlignLeft);
    cell->textLabel()->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 16));
    cell->setAccessoryType(Cell::AccessoryType::None);

    switch (row.kind) {
    case RowKind::From:
    case RowKind::To: {
        const int id = row.kind == RowKind::From ? m_fromId : m_toId;
        cell->textLabel()->setText(row.kind == RowKind::From ? QStringLiteral("起点")
                                                             : QStringLiteral("终点"));
        cell->detailTextLabel()->setText(id ? stationName(id) : QStringLiteral("选择车站"));
        cell->detailTextLabel()->setTextColor(id ? kTextColour : kPlaceholderColour);
        cell->setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        break;
    }
    case RowKind::Time: {
        // The test mirrors replan(): arriveBy counts only when the choice is not "now".
        cell->textLabel()->setText(!m_time.now && m_time.arriveBy ? QStringLiteral("到达时间")
                                                                  : QStringLiteral("出发时间"));
        cell->detailTextLabel()->setText(m_time.text());
        cell->detailTextLabel()->setTextColor(kTextColour);
        cell->setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        break;
    }
    case RowKind::Favourite:
    case RowKind::Recent: {
        const QList<JourneyHistory::Entry> list =
            row.kind == RowKind::Favourite ? m_history->favourites() : m_history->recents();
        const JourneyHistory::Entry e = list.value(row.entry);
        // The names go in through one arg() call, which fills the places in a single pass, so a
        // percent sign in a name is not taken for a placeholder.
        cell->textLabel()->setText(
            QStringLiteral("%1%2 → %3")
                .arg(row.kind == RowKind::Favourite ? QStringLiteral("★ ") : QString(), e.from,
                     e.to));
        break;
    }
    case RowKind::Star: {
        const bool starred = m_history->isStarred(m_fromId, m_toId);
        cell->textLabel()->setText(starred ? QStringLiteral("★ 已收藏") : QStringLiteral("☆ 收藏"));
        break;
    }
    case RowKind::Message:
        cell->textLabel()->setText(m_plan.message());
        cell->textLabel()->setTextColor(kAlertColour);
        cell->textLabel()->setTextAlignment(Qt::AlignHCenter);
        break;
    case RowKind::Summary: {
        const Journey &j = m_plan.journeys.at(row.journey);
        cell->textLabel()->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 17));
        // A total of 42 minutes reads "约42分钟" for an estimate; with a timetable the departure and
        // arrival follow the figure.
        cell->textLabel()->setText(
            withTimes ? QStringLiteral("%1分钟  %2–%3")
                            .arg(j.totalMinutes())
                            .arg(JourneyTime::format(j.depart), JourneyTime::format(j.arrive))
                      : QStringLiteral("约%1分钟").arg(j.totalMinutes()));
        // The parts are joined at the end, so one that is left out leaves no stray separator. One
        // change and a five-minute walk give "换乘1次 · 步行5分钟".
        QStringList detail;
        detail << (j.transfers() ? QStringLiteral("换乘%1次").arg(j.transfers())
                                 : QStringLiteral("不用换乘"));
        if (j.walkSeconds > 0)
            detail << QStringLiteral("步行%1分钟").arg(j.walkMinutes());
        // A negative latestDeparture means there is none to show.
        if (withTimes && j.latestDeparture >= 0)
            detail
                << QStringLiteral("最晚出发 %1").arg(JourneyTime::formatFloor(j.latestDeparture));
        cell->detailTextLabel()->setText(detail.join(QStringLiteral(" · ")));
        cell->setSelectionStyle(Cell::SelectionStyle::None);
        break;
    }
    case RowKind::Change: {
        const Journey &j = m_plan.journeys.at(row.journey);
        const JourneyLeg &leg = j.legs.at(row.leg);
        // The index is at least 1 here, because rebuildSections() adds no Change row before leg 0.
        const JourneyLeg &before = j.legs.at(row.leg - 1);
        const int minutes = JourneyTime::minutes(leg.changeSeconds);
        cell->textLabel()->setFont(platform::systemFontOfSize(13));
        cell->textLabel()->setTextColor(kPlaceholderColour);
        // A change on foot outside names both stations, the one left and the one boarded at; a
        // change inside needs just one name.
        cell->textLabel()->setText(
            leg.walkedOutside
                ? QStringLiteral("在 %1 出站换乘，步行至 %2 · 约%3分钟")
                      .arg(before.to, leg.from)
                      .arg(minutes)
                : QStringLiteral("在 %1 换乘 · 步行约%2分钟").arg(leg.from).arg(minutes));
        cell->setSelectionStyle(Cell::SelectionStyle::None);
        break;
    }
    case RowKind::Walk: {
        const Journey &j = m_plan.journeys.at(row.journey);
        cell->textLabel()->setFont(platform::systemFontOfSize(13));
        cell->textLabel()->setTextColor(kPlaceholderColour);
        cell->textLabel()->setText(row.leg < 0 ? j.startWalkText() : j.endWalkText());
        cell->setSelectionStyle(Cell::SelectionStyle::None);
        break;
    }
    case RowKind::Map:
        cell->textLabel()->setText(QStringLiteral("在地图上显示"));
        cell->setAccessoryType(Cell::AccessoryType::DisclosureIndicator);
        break;
    // Leg rows have already returned above; the case keeps the switch complete.
    case RowKind::Leg:
        break;
    }
    // Change and Walk rows turn selection off on cells they share with Star, Message and Map rows.
    // Without this reset a recycled cell would give a tappable row no highlight.
    if (row.kind != RowKind::Summary && row.kind != RowKind::Change && row.kind != RowKind::Walk)
        cell->setSelectionStyle(Cell::SelectionStyle::Gray);
    return cell;
}

void JourneyPlannerViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The row is copied, not referenced, because some of the actions below end in replan(), which
    // clears m_sections.
    const Row row =
        m_sections.value(indexPath.section).rows.value(indexPath.row, {RowKind::Message});
    switch (row.kind) {
    case RowKind::From:
        openPicker(true);
        break;
    case RowKind::To:
        openPicker(false);
        break;
    case RowKind::Time:
        openTimes();
        break;
    case RowKind::Favourite:
        // A position past the end gives an entry with zero ids, which useEntry() ignores.
        useEntry(m_history->favourites().value(row.entry));
        break;
    case RowKind::Recent:
        useEntry(m_history->recents().value(row.entry));
        break;
    case RowKind::Star:
        toggleStar();
        break;
    case RowKind::Leg:
        openLine(m_plan.journeys.at(row.journey).legs.at(row.leg));
        break;
    case RowKind::Map:
        openMap(row.journey);
        break;
    // Summary, Change, Walk and Message rows have no action.
    default:
        break;
    }
}

void JourneyPlannerViewController::openPicker(bool origin) {
    // Set before the push, so that viewWillDisappear() sees it and does not record the plan about
    // to be changed.
    m_editing = true;
    auto *picker = new JourneyStationPickerViewController;
    picker->setMetroCity(m_metroCity);
    picker->setPickerTitle(origin ? QStringLiteral("选择起点") : QStringLiteral("选择终点"));
    // The guarded pointer turns null when this screen is destroyed, so a late pick does nothing
    // instead of reaching a dead object.
    QPointer<JourneyPlannerViewController> self(this);
    picker->setOnPick([self, origin](const MetroStation &station) {
        if (!self)
            return;
        if (origin)
            self->setFrom(station.sid());
        else
            self->setTo(station.sid());
    });
    // The picker has no parent, so without a navigation controller to take it, it must be deleted
    // here. The other screens opened below follow the same rule.
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(picker, true);
    else
        delete picker;
}

void JourneyPlannerViewController::openTimes() {
    m_editing = true;
    const QDateTime china = nowInChina();
    // The clock goes in as whole minutes since midnight: 08:30 is 30,600,000 ms, which gives 510.
    auto *times = new JourneyTimeViewController(
        china.date(), china.time().msecsSinceStartOfDay() / 60000, m_time);
    QPointer<JourneyPlannerViewController> self(this);
    times->setOnChoose([self](const JourneyTimeChoice &chosen) {
        if (self)
            self->setTimeChoice(chosen);
    });
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(times, true);
    else
        delete times;
}

void JourneyPlannerViewController::openLine(const JourneyLeg &leg) {
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db)
        return;
    // A leg carries the line's id, while the station screen needs the whole line, so it is looked
    // up among the city's lines. If none matches, the tap has no effect.
    for (const MetroLine &line :
         db->queryLineWithCity(m_metroCity.cityId()).value_or(QList<MetroLine>())) {
        if (line.lineId() != leg.lineId)
            continue;
        auto *screen = new MetroStationViewController;
        screen->setMetroLine(line);
        if (platform::NavigationController *nav = navigationController())
            nav->pushViewController(screen, true);
        else
            delete screen;
        return;
    }
}

void JourneyPlannerViewController::openMap(int journey) {
    if (journey < 0 || journey >= m_plan.journeys.size())
        return;
    // The map screen copies the journey and shares the network, so a later replan here does not
    // disturb it.
    auto *map = new JourneyMapViewController(m_plan.journeys.at(journey), m_network);
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(map, true);
    else
        delete map;
}

void JourneyPlannerViewController::toggleStar() {
    // Recording first puts the pair among the recents, where the star hides it, so it can still be
    // offered there once the star is taken away.
    rememberShownPlan();
    const JourneyHistory::Entry entry{m_fromId, stationName(m_fromId), m_toId, stationName(m_toId)};
    m_history->setStarred(entry, !m_history->isStarred(m_fromId, m_toId));
    // The set of rows stays the same and just the star's label changes, so the sections need no
    // rebuilding.
    m_tableView->reloadData();
}

void JourneyPlannerViewController::useEntry(const JourneyHistory::Entry &entry) {
    if (!entry.fromId || !entry.toId)
        return;
    // Both ends are set before a single replan. Going through setFrom() and setTo() would plan
    // twice, the first time possibly for a mixed pair.
    m_fromId = entry.fromId;
    m_toId = entry.toId;
    replan();
}
