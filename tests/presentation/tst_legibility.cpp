// What a rider reads on every screen, checked on the real data of every
// served city: badges that show the whole line name, station names never cut
// off, one badge per line as a rider sees it, emoji in nicknames, and alert
// texts that never start a line with closing punctuation.
#include "AllCities.h"
#include "support/ScreenFixture.h"
#include "support/UserActions.h"

#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

namespace {

// The scroll indicator takes the last 6 points of a row.
constexpr int kIndicatorSpace = 6;

// Takes its argument by value because remove changes the string in place. Just the plain space is
// dropped, not the wide one. Comparisons go through here since a space at a line break may be
// missing from the displayed lines.
QString withoutSpaces(QString s) {
    return s.remove(QLatin1Char(' '));
}

// A label shows its whole text: nothing cut, every line within its height,
// no smaller than the legible minimum.
QString labelProblem(const platform::Label *label, int minimumSize) {
    // Both values describe the text as displayed after fitting, which may differ from the font and
    // text that were set.
    const QStringList lines = label->displayedLines();
    const QFont font = label->displayedFont();
    // A shortened name fails here: "机场南" displayed as "机场…" no longer joins up to the full text.
    if (withoutSpaces(lines.join(QString())) != withoutSpaces(label->text()))
        return QStringLiteral("\"%1\" shows as \"%2\"").arg(label->text(), lines.join('/'));
    // QFont answers -1 for a font that was sized in points, so such a font is reported as too
    // small as well.
    if (font.pixelSize() < minimumSize)
        return QStringLiteral("\"%1\" at %2 px").arg(label->text()).arg(font.pixelSize());
    // Two pixels of slack are allowed. Two lines with a spacing of 20 need 40, so a label 38 high
    // passes and one 37 high is reported.
    if (lines.size() * QFontMetrics(font).lineSpacing() > label->height() + 2)
        return QStringLiteral("\"%1\": %2 lines in %3 px")
            .arg(label->text())
            .arg(lines.size())
            .arg(label->height());
    // An empty string means nothing is wrong; callers test for that.
    return {};
}

// Everything wrong with one station row: its name, its badges (whole,
// inside the row and clear of the scroll indicator, apart from each other and
// from the name), and badges a rider would read as the same line twice.
QString rowProblem(const platform::Label *name, const QList<platform::Label *> &badges,
                   int rowWidth) {
    // Checks stop at the first problem, the name before the badges, so fixing one may bring up the
    // next.
    QString problem = labelProblem(name, 13);
    if (!problem.isEmpty())
        return problem;
    // Starts with the name's rectangle and gains each accepted badge, so a badge is compared with
    // the name and with the badges before it. The rectangles are relative to the parent widget, so
    // all labels must share one parent.
    QList<QRect> taken{name->geometry()};
    QSet<QString> seen;
    for (platform::Label *badge : badges) {
        // Unused badge labels are hidden and do not count. isVisibleTo asks about the label within
        // its parent, so the answer does not depend on the cell itself being on screen.
        if (!badge->isVisibleTo(badge->parentWidget()))
            continue;
        problem = labelProblem(badge, MetroLineBadge::MinimumFontSize);
        if (!problem.isEmpty())
            return QStringLiteral("badge ") + problem;
        if (badge->width() > MetroLineBadge::MaxWidth)
            return QStringLiteral("badge \"%1\" is %2 wide").arg(badge->text()).arg(badge->width());
        const QRect r = badge->geometry();
        // QRect::right is the last pixel covered, left + width - 1. In a row 320 wide the limit is
        // 320 - 6 - 2 = 312, so a badge may reach pixel 311 and no further.
        if (r.left() < 0 || r.right() >= rowWidth - kIndicatorSpace - 2)
            return QStringLiteral("badge \"%1\" ends at %2 of %3")
                .arg(badge->text())
                .arg(r.right())
                .arg(rowWidth);
        // Rectangles that merely touch do not intersect, so a badge may begin at the pixel right
        // after its neighbour.
        for (const QRect &other : std::as_const(taken))
            if (other.intersects(r))
                return QStringLiteral("badge \"%1\" overlaps").arg(badge->text());
        taken << r;
        // Text and colour together make a badge distinct: two "5" badges of one colour are a
        // repeat, two "6" badges of different colours are two lines.
        const QString key = badge->text() + badge->backgroundColor().name();
        if (seen.contains(key))
            return QStringLiteral("badge \"%1\" twice").arg(badge->text());
        seen << key;
    }
    return {};
}

// The order matters: the current line's badge leads, and shownBadges keeps this order for the
// tests that compare it. Hidden labels are included.
QList<platform::Label *> badgesOf(MetroStationTableViewCell *cell) {
    return {cell->currentLineLabel, cell->tmpLabel1, cell->tmpLabel2, cell->tmpLabel3,
            cell->tmpLabel4};
}

// This cell has no badge for a current line, just the four shared ones.
QList<platform::Label *> badgesOf(MetroStationSimpleTableViewCell *cell) {
    return {cell->tmpLabel1, cell->tmpLabel2, cell->tmpLabel3, cell->tmpLabel4};
}

// Gives the texts of the badges in use, in list order. It works on a cell that was never shown, as
// isVisibleTo looks no further up than the badge's parent.
QStringList shownBadges(const QList<platform::Label *> &badges) {
    QStringList out;
    for (platform::Label *b : badges)
        if (b->isVisibleTo(b->parentWidget()))
            out << b->text();
    return out;
}

// Glyph index 0 is the font's "missing" box.
bool drawsEveryCharacter(const QString &text, const QFont &font) {
    // Glyph runs exist only after a layout pass. The single line gets no width, so it takes in the
    // whole text.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Nothing laid out counts as not drawn, so an empty text gives false.
    if (runs.isEmpty())
        return false;
    // A run has one font. Text that borrows its emoji from another font comes as several runs, and
    // all must be searched for glyph 0.
    for (const QGlyphRun &run : runs)
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

} // namespace

// Checks displayed text in three ways: sweeps over the real lines and stations in m_all, made-up
// names and texts at chosen lengths, and a few stations with known badges. labelProblem and
// rowProblem hold the shared rules and answer with a description, which ends up in the failure
// message. Some cases put full screens into m_shown, while others lay out bare cells, labels or
// alerts. m_cities and m_all are filled once and only read by the cases.
class TestLegibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void everyLineBadgeReads();
    void timetablesShowWholeNamesAndBadges();
    void searchAndNearbyRowsShowWholeNames();
    void longNamesShrinkThenWrapAndTheRowGrows_data();
    void longNamesShrinkThenWrapAndTheRowGrows();
    void searchRowsOfLongNames_data();
    void searchRowsOfLongNames();
    void branchServicesShareOneBadge_data();
    void branchServicesShareOneBadge();
    void alertLinesNeverStartWithClosingPunctuation();
    void fittingsFollowTextFontAndWidth();
    void emojiNicknameDraws();

private:
    QList<MetroStation> stationsOf(int cityId) const;

    AllCities m_cities;
    QList<MetroCity> m_all;
    ShownScreen m_shown;
};

void TestLegibility::initTestCase() {
    UserActions::prepare();
    QVERIFY(m_cities.setUp());
    // Read after setUp, so the list includes the cities that setUp installed.
    m_all = MetroDBHelper::instance()->queryAllCity().value_or(QList<MetroCity>());
    // A failed query becomes an empty list above. Without this floor the sweeps would loop over
    // nothing and pass.
    QVERIFY(m_all.size() >= 4);
}

void TestLegibility::cleanupTestCase() {
    m_cities.tearDown();
}

void TestLegibility::cleanup() {
    m_shown.close();
    UserActions::settle();
}

// A failed query gives an empty list, so callers must check that they got stations.
QList<MetroStation> TestLegibility::stationsOf(int cityId) const {
    // The name search with an empty pattern matches every station.
    return MetroDBHelper::instance()
        ->queryStationWithLikeName(QString(""), cityId)
        .value_or(QList<MetroStation>());
}

void TestLegibility::everyLineBadgeReads() {
    QWidget parent;
    int lines = 0;
    for (const MetroCity &c : std::as_const(m_all)) {
        for (const MetroLine &line : MetroDBHelper::instance()
                                         ->queryLineWithCity(c.cityId())
                                         .value_or(QList<MetroLine>())) {
            // Starts from a small 30 by 18 box; apply then fits the badge to the line, and the
            // checks below look at the resulting width.
            platform::Label *badge = MetroLineBadge::create(&parent, QRect(0, 0, 30, 18));
            MetroLineBadge::apply(badge, line);
            const QString problem = labelProblem(badge, MetroLineBadge::MinimumFontSize);
            QVERIFY2(problem.isEmpty(), qPrintable(c.cityName() + ": " + problem));
            // labelProblem would accept a name that was shrunk or wrapped. This asks for more: the
            // short name must fit on one line in the badge's own font.
            QVERIFY(QFontMetrics(badge->font()).horizontalAdvance(line.shortLineName()) <=
                    badge->width());
            QVERIFY(badge->width() <= MetroLineBadge::MaxWidth);
            ++lines;
        }
    }
    // Guards against line queries that fail and quietly leave nothing to check.
    QVERIFY(lines > 80);
}

// Opens the timetable of each line and pages through it, so that real cells, made by the table
// itself, are checked with the heights the table gave them.
void TestLegibility::timetablesShowWholeNamesAndBadges() {
    int rows = 0;
    for (const MetroCity &c : std::as_const(m_all)) {
        const QList<MetroLine> lines =
            MetroDBHelper::instance()->queryLineWithCity(c.cityId()).value_or(QList<MetroLine>());
        for (const MetroLine &line : lines) {
            auto *screen = new MetroStationViewController;
            screen->setMetroLine(line);
            m_shown.showInNavigation(screen);
            platform::TableView *table = screen->stationTableView();
            const QString where = c.cityName() + " " + line.lineName();
            const QString header = table->headerTitleForSection(0);
            QCOMPARE(withoutSpaces(table->headerLinesForSection(0).join(QString())),
                     withoutSpaces(header));
            // A header of one line needs at least 23, a wrapped one at least 23 * 1.5 = 34.5.
            QVERIFY2(table->rectForHeaderInSection(0).height() >=
                         23 * (table->headerLinesForSection(0).size() > 1 ? 1.5 : 1),
                     qPrintable(where + " header " + header));
            // A row cut by a page edge can be visible at two stops; the set keeps it from being
            // checked and counted twice.
            QSet<int> checked;
            const int page = table->viewport()->height();
            // Moves on by one viewport at a time. With a content height of 1000 and a page of 400
            // it stops at 0, 400 and 800, then leaves as 1200 passes the end. The viewport must
            // have a height, since a step of 0 would not advance.
            for (int y = 0;; y += page) {
                table->setContentOffset(y);
                // In this loop c is a cell and hides the city of the same name, which is why the
                // text in where is put together beforehand.
                for (platform::TableViewCell *c : table->visibleCells()) {
                    auto *cell = qobject_cast<MetroStationTableViewCell *>(c);
                    QVERIFY(cell);
                    const int row = table->indexPathForCell(cell)->row;
                    if (checked.contains(row))
                        continue;
                    checked << row;
                    const QString problem =
                        rowProblem(cell->stationLabel, badgesOf(cell), cell->width());
                    QVERIFY2(problem.isEmpty(), qPrintable(where + ": " + problem));
                    // The timetable lines sit below the name, however tall it is.
                    QVERIFY(cell->downLabel->y() >= cell->stationLabel->geometry().bottom());
                    // bottom is the last pixel covered, so staying below the height means the
                    // label ends inside the row.
                    QVERIFY(cell->upLabel->geometry().bottom() < cell->height());
                }
                if (y + page >= table->contentHeight())
                    break;
            }
            // The set holds distinct rows, so equal sizes mean that paging met a cell for each
            // station.
            QCOMPARE(checked.size(), screen->stationArray().size());
            rows += int(checked.size());
            // cleanup runs once, after the whole sweep, so each screen is closed here before the
            // next one opens.
            m_shown.close();
        }
    }
    QVERIFY2(rows > 1500, qPrintable(QString::number(rows)));
}

// One cell is bound again and again, as a table reuses its cells. A badge or size left over from
// the station before would show up as a problem here.
void TestLegibility::searchAndNearbyRowsShowWholeNames() {
    // Every station of every city, numbered as far down a list as it could
    // stand, in a row as wide as the lists'.
    MetroStationSimpleTableViewCell cell;
    cell.show(); // lays itself out on every resize, as in a table
    int rows = 0;
    for (const MetroCity &c : std::as_const(m_all)) {
        const QList<MetroStation> stations = stationsOf(c.cityId());
        QVERIFY(!stations.isEmpty());
        for (int i = 0; i < stations.size(); ++i) {
            // The height is worked out from the station, position and width before the cell is
            // laid out. The same i and the same 320 must go into the bind and the resize, or the
            // two would describe different rows.
            const int height =
                MetroStationSimpleTableViewCell::heightForStation(stations[i], i, 320);
            cell.bindStationData(stations[i], i);
            cell.resize(320, height);
            const QString problem = rowProblem(cell.stationLabel, badgesOf(&cell), cell.width());
            QVERIFY2(problem.isEmpty(), qPrintable(c.cityName() + ": " + problem));
            QVERIFY(cell.stationLabel->geometry().bottom() < height);
            ++rows;
        }
    }
    QVERIFY(rows > 1000);
}

// wraps says whether the timetable row's name takes more than one line; how many more does not
// matter to the flag.
void TestLegibility::longNamesShrinkThenWrapAndTheRowGrows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("fits") << "西单" << false;
    QTest::newRow("shrinks") << "国际旅游度假区" << false;
    QTest::newRow("wraps") << "上海国际旅游度假区北" << true;
    QTest::newRow("wraps onto three lines") << "机场南（1号航站楼）国际到达层西" << true;
}

void TestLegibility::longNamesShrinkThenWrapAndTheRowGrows() {
    // Beside four badges, two of them widened.
    QFETCH(QString, name);
    QFETCH(bool, wraps);
    // All these lines share one colour, so their badges differ by text alone, and the short names
    // must differ or rowProblem reports a repeat.
    auto badge = [](int id, const QString &shortName) {
        MetroLine l;
        l.setLineId(id);
        l.setShortLineName(shortName);
        l.setLineColor(QColor(0, 129, 135));
        return l;
    };
    const MetroLine shown = badge(1, "1");
    MetroStation station;
    station.setStationName(name);
    // The station lists five lines, the shown one among them. The timetable cell has five badge
    // labels to put them in, the simple cell four.
    station.setTransferLineArray(QList<MetroLine>{shown, badge(2, "磁悬浮"), badge(3, "市域机场线"),
                                                  badge(4, "16"), badge(5, "APM")});
    MetroStationTableViewCell row;
    MetroStationSimpleTableViewCell simple;
    // Qt holds back the resize event of a hidden widget until it is shown, so both cells are shown
    // before they are resized below.
    row.show();
    simple.show();
    const int rowHeight = MetroStationTableViewCell::heightForStation(station, shown, 320);
    // The position 99 gives a two-digit value or more, and the bind below must use the same one.
    const int simpleHeight = MetroStationSimpleTableViewCell::heightForStation(station, 99, 320);
    row.bindStationData(station, shown, MetroStationTableViewCell::IntermediateStation);
    row.resize(320, rowHeight);
    simple.bindStationData(station, 99);
    simple.resize(320, simpleHeight);
    QCOMPARE(rowProblem(row.stationLabel, badgesOf(&row), 320), QString());
    QCOMPARE(rowProblem(simple.stationLabel, badgesOf(&simple), 320), QString());
    QCOMPARE(row.stationLabel->displayedLines().size() > 1, wraps);
    // Ties the height to the wrapping: a name that merely shrinks must keep the standard row
    // height, and one that wraps must make the row taller.
    QCOMPARE(rowHeight > MetroStationTableViewCell::RowHeight, wraps);
    // The simple row is held to its own line count and not to the flag, as its name may have a
    // different width to fit in.
    QCOMPARE(simpleHeight > MetroStationSimpleTableViewCell::RowHeight,
             simple.stationLabel->displayedLines().size() > 1);
    QVERIFY(row.upLabel->geometry().bottom() < rowHeight);
    // 17 is the size of a name that needs no fitting. "西单" must keep it, while the "shrinks" name
    // must come out smaller yet stay on one line.
    if (QTest::currentDataTag() == QLatin1String("fits"))
        QCOMPARE(row.stationLabel->displayedFont().pixelSize(), 17);
    if (QTest::currentDataTag() == QLatin1String("shrinks"))
        QVERIFY(row.stationLabel->displayedFont().pixelSize() < 17);
}

// The tag is the station the row is about. The typed text may be just a part of it, such as "机场",
// so other matches in the list get checked too.
void TestLegibility::searchRowsOfLongNames_data() {
    QTest::addColumn<QString>("cityName");
    QTest::addColumn<QString>("typed");
    QTest::newRow("上海国际旅游度假区") << "上海"
                                        << "上海国际旅游度假区";
    QTest::newRow("浦东1号2号航站楼") << "上海"
                                      << "航站楼";
    QTest::newRow("机场南（1号航站楼）") << "广州"
                                         << "机场";
}

void TestLegibility::searchRowsOfLongNames() {
    QFETCH(QString, cityName);
    QFETCH(QString, typed);
    auto *screen = AllCities::showSearch(m_shown, cityName, typed);
    QVERIFY(screen);
    platform::TableView *table = screen->stationTableView();
    // Without any match the loop below would check nothing and pass.
    QVERIFY(table->numberOfRowsInSection(0) > 0);
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        auto *cell =
            qobject_cast<MetroStationSimpleTableViewCell *>(UserActions::cellAt(table, {0, row}));
        // The cast gives null both for a missing cell and for one of another class.
        QVERIFY(cell);
        const QString problem = rowProblem(cell->stationLabel, badgesOf(cell), cell->width());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// badges lists the texts in the order the simple cell shows them. Repeats count: "6" twice stands
// for two badges, whereas both 5 services at 莘庄 must come out as a single "5".
void TestLegibility::branchServicesShareOneBadge_data() {
    QTest::addColumn<QString>("cityName");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QStringList>("badges");
    QTest::newRow("莘庄: 1 and both 5 services") << "上海"
                                                 << "莘庄" << QStringList{"1", "5"};
    QTest::newRow("豫园: both 10 services") << "上海"
                                            << "豫园" << QStringList{"10", "14"};
    QTest::newRow("曹杨路: both 11 services") << "上海"
                                              << "曹杨路" << QStringList{"3", "4", "11", "14"};
    QTest::newRow("体育西路: 3 and its extension") << "广州"
                                                   << "体育西路" << QStringList{"1", "3"};
    // Another colour is another line to the rider, even with the same number.
    QTest::newRow("深圳 6 and its branch") << "深圳"
                                           << "光明" << QStringList{"6", "6"};
}

void TestLegibility::branchServicesShareOneBadge() {
    QFETCH(QString, cityName);
    QFETCH(QString, station);
    QFETCH(QStringList, badges);
    const MetroCity c = AllCities::city(cityName);
    std::optional<MetroStation> found;
    for (const MetroStation &s : stationsOf(c.cityId()))
        if (s.stationName() == station)
            found = s;
    // An optional stays empty when no station has exactly this name, and it is dereferenced from
    // here on.
    QVERIFY(found);
    MetroStationSimpleTableViewCell simple;
    simple.bindStationData(*found, 0);
    QCOMPARE(shownBadges(badgesOf(&simple)), badges);

    // In a timetable of any of its lines the line's own badge stands first
    // and no other badge repeats it.
    for (const MetroLine &line : found->transferLineArray().value_or(QList<MetroLine>())) {
        // A new cell for each line, so no badge can be left over from the line before.
        MetroStationTableViewCell row;
        row.bindStationData(*found, line, MetroStationTableViewCell::IntermediateStation);
        const QStringList shown = shownBadges(badgesOf(&row));
        QCOMPARE(shown.first(), line.shortLineName());
        // The own line comes first, so the order changes from line to line and the texts are
        // compared as sets. Sets drop repeats, {"6", "6"} becoming {"6"}, so the count is compared
        // as well.
        QCOMPARE(shown.size(), badges.size());
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()),
                 QSet<QString>(badges.begin(), badges.end()));
    }
}

// Combines the app's messages with made-up ones: 40 lengths times 4 marks give 160 texts that move
// the mark along the line one character at a time.
void TestLegibility::alertLinesNeverStartWithClosingPunctuation() {
    QStringList texts{QStringLiteral("数据安装成功 ！"),
                      QStringLiteral("服务器繁忙，请稍后再操作！"),
                      QStringLiteral("穗岚客软件已经升级，您需要更新才能使用 ！"),
                      QStringLiteral("连接网络失败，无法定位！")};
    for (const MetroCity &c : std::as_const(m_all))
        texts << QStringLiteral("%1的地铁数据是最新的，不用更新 ！").arg(c.cityName());
    // Every length at which a plain break would put the mark first.
    for (int n = 1; n <= 40; ++n)
        for (const QString &mark : {QStringLiteral(" ！"), QStringLiteral("，"),
                                    QStringLiteral("。"), QStringLiteral("！")})
            texts << QString(n, QChar(0x5730)) + mark + QStringLiteral("下一句");
    for (const QString &text : std::as_const(texts)) {
        // Title and message are separate labels, so each text is tried in both places.
        for (bool asTitle : {false, true}) {
            platform::AlertView alert(asTitle ? text : QString("标题"), asTitle ? QString() : text,
                                      nullptr, QStringLiteral("确定"));
            // Nothing here shows the alert, so its panel is laid out by hand at the width of 320.
            alert.layoutPanel(320);
            // The labels are found by object name; renaming them in the alert breaks this lookup,
            // which the check below reports.
            auto *label =
                alert.findChild<platform::Label *>(asTitle ? "qvAlertTitle" : "qvAlertMessage");
            QVERIFY(label);
            const QStringList lines = label->displayedLines();
            QCOMPARE(withoutSpaces(lines.join(QString())), withoutSpaces(text));
            // An empty line fails too: left(1) is then empty, and any string contains the empty
            // string.
            for (const QString &line : lines)
                QVERIFY2(!QStringLiteral("！，。").contains(line.left(1)),
                         qPrintable(text + " → " + lines.join(" / ")));
            // No slack here, unlike in labelProblem: the label must hold the full height of all
            // its lines.
            QVERIFY(label->height() >= lines.size() * QFontMetrics(label->font()).lineSpacing());
        }
    }
}

void TestLegibility::fittingsFollowTextFontAndWidth() {
    // Fittings are kept between calls: asking again in another font, box or
    // text must never hand back the one kept for the first.
    const QString name = QStringLiteral("国家会展中心北广场东站");
    const QFont large = platform::systemFontOfSize(17);
    const QFont small = platform::systemFontOfSize(12);
    // Fixes the remaining arguments, so calls differ in text, font and width alone.
    auto fit = [&](const QString &text, const QFont &font, int width) {
        return platform::Label::fitText(text, font, width, 0, true, 12);
    };
    // Eleven full-width characters at 17 px take about 187 px, so they fit in 400 on one line but
    // not in the 120 used further down.
    const auto wide = fit(name, large, 400);
    QCOMPARE(wide.font.pixelSize(), 17);
    QCOMPARE(wide.lines, QStringList{name});
    // Same text and width in a smaller font; a fitting kept without regard to the font would
    // answer 17.
    QCOMPARE(fit(name, small, 400).font.pixelSize(), 12);
    const auto narrow = fit(name, large, 120);
    // Either way of fitting will do, a smaller font or more lines, as long as the wide answer does
    // not come back.
    QVERIFY(narrow.font.pixelSize() < 17 || narrow.lines.size() > 1);
    QCOMPARE(fit(name.left(2), large, 400).lines, QStringList{name.left(2)});
    // Repeats the first question after the others, so a kept fitting that a later call had
    // replaced would show.
    const auto again = fit(name, large, 400);
    QCOMPARE(again.font, wide.font);
    QCOMPARE(again.lines, wide.lines);
}

void TestLegibility::emojiNicknameDraws() {
    // Checked first, so that a machine without the font fails with a clear reason and not at the
    // glyph checks below.
    QVERIFY2(QFontDatabase::families().contains(platform::emojiFontFamily()),
             "no emoji font: scripts/setup installs fonts-noto-color-emoji");
    const QString nick = QStringLiteral("地铁迷🚇");
    BSCommon::setUserID(42);
    platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
    d.setObject(42, QStringLiteral("CACHE_PELQIN_USER_ID"));
    d.setObject(nick, QStringLiteral("CACHE_PELQIN_USER_NICK"));
    // The pointer is kept for reaching the settings table after the controller goes to the app; it
    // is not used once the app is gone.
    auto *settings = new SettingViewController;
    auto app = std::make_unique<QuorvaneAppDelegate>(QuorvaneAppDelegate::RootScreens{
        new platform::ViewController, settings, new platform::ViewController});
    app->applicationDidFinishLaunching();
    UserActions::settle();
    QVERIFY(UserActions::tapTab(1));
    platform::TableViewCell *row = UserActions::cellAt(settings->settingTableView(), {1, 0});
    QVERIFY(row);
    QCOMPARE(row->textLabel()->text(), "注销 " + nick);
    // The text can be right while the font has no glyph for it, so the drawing is checked apart
    // from the text.
    QVERIFY(drawsEveryCharacter(row->textLabel()->text(), row->textLabel()->font()));

    QVERIFY(UserActions::tapRowWithText("注销 " + nick));
    // The sheet comes up through the tap on the row, so it can be fetched only after that.
    platform::ActionSheet *sheet = UserActions::topActionSheet();
    QVERIFY(sheet);
    auto *title = sheet->findChild<platform::Label *>("qvSheetTitle");
    QVERIFY(title);
    QCOMPARE(title->text(), "您确定要注销 " + nick + " 吗 ？");
    QVERIFY(drawsEveryCharacter(title->text(), title->font()));

    // Closes the sheet by its cancel button before the app is destroyed.
    QVERIFY(UserActions::pressAlertButton(QStringLiteral("取消")));
    app.reset();
    BSCommon::setUserID(0);
    UserActions::settle();
}

// The Q_OBJECT class stands in a source file, so the moc output has to be included after it for
// the test to link.
QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
