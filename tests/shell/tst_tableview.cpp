/*
 * Checks the table view through small screens that serve as its data source and delegate. A test
 * fills in the screen's sections, shows it in a window, acts through UserActions or the table
 * itself, and compares texts, frames, selection and taps. The table asks the screen for rows,
 * heights and cells when it loads or scrolls, so content changed after that is followed by
 * reloadData(). Two limits run through the tests: few cells may be made for a long list, and a
 * reused cell may show nothing of its earlier row.
 */
#include "support/UserActions.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QSet>
#include <QTest>

using namespace platform;

// A screen with one table whose content the test sets.
class ListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    // Stores the style only. The table is made in loadView(), so a test can set the fields below
    // before the screen is shown.
    explicit ListScreen(TableView::Style style) : m_style(style) {}

    QList<QStringList> sections;
    QStringList headers;
    QList<IndexPath> taps;
    // Counts how many cells were really made, as opposed to handed out again.
    QSet<TableViewCell *> madeCells;
    TableViewCell::SelectionStyle selectionStyle = TableViewCell::SelectionStyle::Gray;
    // A negative height leaves the row at the table's own height. The value applies to row 1 of
    // each section.
    qreal tallRowHeight = -1;
    TableView *table = nullptr;

    void loadView() override {
        auto *v = new QWidget;
        setView(v);
        table = new TableView(m_style, v);
        table->setGeometry(0, 0, 320, 416);
        table->setDataSource(this);
        table->setDelegate(this);
    }
    int numberOfSectionsInTableView(TableView *) override { return sections.size(); }
    int tableViewNumberOfRowsInSection(TableView *, int s) override { return sections[s].size(); }
    QString tableViewTitleForHeaderInSection(TableView *, int s) override {
        // Sections beyond the end of headers get an empty title.
        return headers.value(s);
    }
    TableViewCell *tableViewCellForRowAtIndexPath(TableView *t, const IndexPath &ip) override {
        TableViewCell *cell = t->dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = new TableViewCell(TableViewCell::CellStyle::Default, "Cell");
            // Given to a cell when it is made, so a test has to set selectionStyle before the
            // table asks for its first cells.
            cell->setSelectionStyle(selectionStyle);
            madeCells.insert(cell);
        }
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        // Sets None as well as Checkmark, because the cell may have served a first row before.
        cell->setAccessoryType(ip.row == 0 ? TableViewCell::AccessoryType::Checkmark
                                           : TableViewCell::AccessoryType::None);
        return cell;
    }
    qreal tableViewHeightForRowAtIndexPath(TableView *, const IndexPath &ip) override {
        return ip.row == 1 ? tallRowHeight : -1;
    }
    void tableViewDidSelectRowAtIndexPath(TableView *, const IndexPath &ip) override {
        // Keeps the taps in order, so a test can see both which row was reported and how often.
        taps.append(ip);
    }

private:
    TableView::Style m_style;
};

// A custom cell as the list screens build them: labels at fixed frames.
class BadgeCell : public TableViewCell {
    Q_OBJECT
public:
    BadgeCell() : TableViewCell(CellStyle::Default, "BadgeCell") {
        name = new Label(contentView());
        // The frames fit a row of 44 points: the upper labels end at 24 and the times at 28 + 16 =
        // 44.
        name->setGeometry(10, 4, 150, 20);
        badge = new Label(contentView());
        badge->setGeometry(170, 4, 40, 20);
        badge->setBackgroundColor(QColor(200, 30, 30));
        times = new Label(contentView());
        times->setGeometry(10, 28, 200, 16);
    }
    // Children of the content view, kept as pointers so that a reused cell can be refilled without
    // searching for them.
    Label *name, *badge, *times;
};

class TestTableView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void cleanup() { delete m_window; }

    void sectionsHeadersAndRows_data() {
        QTest::addColumn<int>("style");
        // The style passes through the data table as an int and is cast back in the test.
        QTest::newRow("plain") << int(TableView::Style::Plain);
        QTest::newRow("grouped") << int(TableView::Style::Grouped);
    }
    void sectionsHeadersAndRows() {
        QFETCH(int, style);
        auto *screen = new ListScreen(TableView::Style(style));
        // The last section is empty on purpose: it must still count as a section, with a blank
        // header and no rows.
        screen->sections = {{"选择城市: 北京"}, {"线路图片", "线路站点", "搜索站点"}, {}};
        screen->headers = {QString(), "其他的城市（数据未安装）", QString()};
        m_window = UserActions::showInWindow(screen);
        QCOMPARE(UserActions::headerTexts(), QStringList({"", "其他的城市（数据未安装）", ""}));
        QCOMPARE(UserActions::rowTexts(0), QStringList({"选择城市: 北京"}));
        QCOMPARE(UserActions::rowTexts(1), QStringList({"线路图片", "线路站点", "搜索站点"}));
        QCOMPARE(UserActions::rowTexts(2), QStringList());
        QCOMPARE(screen->table->cellForRowAtIndexPath({1, 0})->accessoryType(),
                 TableViewCell::AccessoryType::Checkmark);
    }

    void rowsOffScreenReuseCells() {
        auto *screen = new ListScreen(TableView::Style::Plain);
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many.append(QString("站 %1").arg(i));
        screen->sections = {many};
        m_window = UserActions::showInWindow(screen);
        // The texts of all 200 rows can be read although few have a cell. The count of cells is
        // taken after this, so reading must not make more of them.
        QCOMPARE(UserActions::rowTexts(0), many);
        // 416 points of 44-point rows: ten rows on screen, a spare or two.
        QVERIFY2(screen->madeCells.size() <= 12,
                 qPrintable(QString::number(screen->madeCells.size())));
        // A reused cell carries nothing of its earlier row.
        QVERIFY(UserActions::tapRowWithText("站 150"));
        QCOMPARE(screen->taps.last(), IndexPath({0, 150}));
        // Back at the top, the cells that showed the rows around 150 may now serve the first rows.
        screen->table->setContentOffset(0);
        QCOMPARE(UserActions::rowText(screen->table, {0, 0}), QString("站 0"));
        // Row 150 stays selected but is out of sight, so none of the visible cells may be lit.
        for (TableViewCell *c : screen->table->visibleCells())
            QCOMPARE(c->isSelected(), screen->table->indexPathForCell(c) == IndexPath({0, 150}));
    }

    void tapsSelectAndReachTheDelegate_data() {
        QTest::addColumn<int>("selectionStyle");
        QTest::addColumn<bool>("lit");
        // With the style None the tap still reaches the delegate, but the cell does not light up.
        QTest::newRow("gray") << int(TableViewCell::SelectionStyle::Gray) << true;
        QTest::newRow("none") << int(TableViewCell::SelectionStyle::None) << false;
    }
    void tapsSelectAndReachTheDelegate() {
        QFETCH(int, selectionStyle);
        QFETCH(bool, lit);
        auto *screen = new ListScreen(TableView::Style::Grouped);
        screen->sections = {{"A"}, {"B", "C"}};
        screen->selectionStyle = TableViewCell::SelectionStyle(selectionStyle);
        m_window = UserActions::showInWindow(screen);
        QVERIFY(UserActions::tapRow(1, 1));
        QCOMPARE(screen->taps, QList<IndexPath>({{1, 1}}));
        QCOMPARE(screen->table->cellForRowAtIndexPath({1, 1})->isSelected(), lit);
        // Must also do no harm where nothing is lit, as in the second data row.
        screen->table->deselectRowAtIndexPath({1, 1});
        QVERIFY(!screen->table->cellForRowAtIndexPath({1, 1})->isSelected());
        // Reloading clears the selection.
        QVERIFY(UserActions::tapRow(0, 0));
        screen->table->reloadData();
        QVERIFY(!screen->table->indexPathForSelectedRow());
    }

    void rowHeightsComeFromTheDelegate() {
        auto *screen = new ListScreen(TableView::Style::Plain);
        screen->sections = {{"a", "b", "c"}};
        screen->tallRowHeight = 90;
        m_window = UserActions::showInWindow(screen);
        UserActions::settle();
        // Row 0 has the usual 44 points, so row 1 starts at 44 and, being 90 high, puts row 2 at
        // 134.
        QCOMPARE(screen->table->rectForRowAtIndexPath({0, 1}), QRect(0, 44, 320, 90));
        QCOMPARE(screen->table->rectForRowAtIndexPath({0, 2}).top(), 134);
        QCOMPARE(screen->table->cellForRowAtIndexPath({0, 1})->height(), 90);
    }

    // A table that measures rows only as they come on screen shows, at every
    // offset, exactly the rows and frames of one that measured every row at
    // reload, with estimates below and above the real heights: scrolled page
    // by page to the end, scrolled to a far row, reloaded while scrolled down.
    void estimatedHeightsShowWhatMeasuredOnesShow_data() {
        QTest::addColumn<qreal>("estimate");
        QTest::newRow("below the rows") << qreal(44);
        QTest::newRow("above the rows") << qreal(150);
    }
    void estimatedHeightsShowWhatMeasuredOnesShow() {
        QFETCH(qreal, estimate);
        struct Varied : ListScreen {
            Varied() : ListScreen(TableView::Style::Plain) {}
            // Kept per table, because two tables share this one delegate and their questions have
            // to be told apart.
            QHash<TableView *, QSet<int>> asked;
            qreal tableViewHeightForRowAtIndexPath(TableView *t, const IndexPath &ip) override {
                asked[t].insert(ip.row);
                // Uneven on purpose: rows 0 to 4 are 44, 52, 60, 90 and 52 points high, so a wrong
                // height moves the rows after it.
                return ip.row % 7 == 3 ? 90 : 44 + (ip.row % 3) * 8;
            }
        };
        auto *screen = new Varied;
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many.append(QString("站 %1").arg(i));
        screen->sections = {many};
        screen->headers = {"某线"};
        m_window = UserActions::showInWindow(screen);
        TableView *lazy = screen->table;
        // The table to compare with: same rows and size, placed to the right of the first, but
        // without an estimate, so it measures each row at reload.
        auto *full = new TableView(TableView::Style::Plain, screen->view());
        full->setGeometry(lazy->geometry().translated(lazy->width(), 0));
        full->setDataSource(screen);
        full->setDelegate(screen);
        full->show();
        // Forgets the first load, when the lazy table had no estimate yet. It must come before the
        // estimate is set, as that reloads.
        screen->asked.clear();
        lazy->setEstimatedRowHeight(estimate); // reloads
        full->reloadData();
        UserActions::settle();
        QCOMPARE(screen->asked[full].size(), 300);
        // No row is lower than 44 points, so about ten fill the 416 points of the table. The limit
        // leaves a little to spare.
        QVERIFY2(screen->asked[lazy].size() <= 12,
                 qPrintable(QString::number(screen->asked[lazy].size())));

        // Sorted by row number, so the order in which visibleCells() lists the cells does not
        // matter.
        const auto frames = [](TableView *t) {
            QMap<int, QPair<QRect, QString>> out;
            for (TableViewCell *c : t->visibleCells())
                out.insert(t->indexPathForCell(c)->row, {c->geometry(), c->textLabel()->text()});
            return out;
        };
        const auto sameAt = [&](int offset) {
            lazy->setContentOffset(offset);
            full->setContentOffset(offset);
            // Compared before the frames, as both tables must also hold back an offset beyond the
            // end at the same place.
            QCOMPARE(lazy->contentOffset(), full->contentOffset());
            QCOMPARE(frames(lazy), frames(full));
        };
        QSet<int> seen;
        // Half a view at a time, so that each row is on screen at some step. The content height is
        // read again on each pass, since it can change while estimates give way to measured
        // heights.
        for (int y = 0;; y += lazy->viewport()->height() / 2) {
            sameAt(y);
            // A failed QCOMPARE in the lambda returns from the lambda alone, so the loop has to
            // stop the test itself.
            if (QTest::currentTestFailed())
                return;
            for (TableViewCell *c : lazy->visibleCells())
                seen.insert(lazy->indexPathForCell(c)->row);
            if (y >= lazy->contentHeight())
                break;
        }
        QCOMPARE(seen.size(), 300);
        QCOMPARE(lazy->contentHeight(), full->contentHeight());

        // A far row asked for at once, then a shorter list while scrolled down.
        lazy->reloadData();
        full->reloadData();
        // Asked right after the reload and before any scrolling there, so the estimate alone
        // cannot give the answer.
        QCOMPARE(lazy->rectForRowAtIndexPath({0, 250}), full->rectForRowAtIndexPath({0, 250}));
        lazy->scrollToRowAtIndexPath({0, 250});
        full->scrollToRowAtIndexPath({0, 250});
        QCOMPARE(lazy->contentOffset(), full->contentOffset());
        QCOMPARE(frames(lazy), frames(full));
        QCOMPARE(lazy->indexPathForRowAtPoint({5, 5}), full->indexPathForRowAtPoint({5, 5}));
        // Leaves 40 rows while both tables are scrolled to row 250, far past the new end. Both
        // have to come back to the same valid offset.
        screen->sections = {many.mid(0, 40)};
        lazy->reloadData();
        full->reloadData();
        QCOMPARE(lazy->contentOffset(), full->contentOffset());
        QCOMPARE(frames(lazy), frames(full));
    }

    // A row's image that arrives after the row was shown (a downloaded logo)
    // takes its place before the text; clearing it gives the room back.
    void lateImageMovesTheText() {
        auto *screen = new ListScreen(TableView::Style::Grouped);
        screen->sections = {{"北京"}};
        m_window = UserActions::showInWindow(screen);
        TableViewCell *cell = UserActions::cellAt(screen->table, {0, 0});
        // Where the text starts without an image, to compare with after the image is cleared.
        const int textX = cell->textLabel()->x();
        QImage logo(30, 30, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        cell->imageView()->setImage(logo);
        QCOMPARE(cell->imageView()->size(), QSize(30, 30));
        // right() is the image's last pixel column, so the text may not start to the left of it.
        QVERIFY(cell->textLabel()->x() >= cell->imageView()->geometry().right());
        // A null image stands for none: the text has to return to exactly where it was.
        cell->imageView()->setImage(QImage());
        QCOMPARE(cell->textLabel()->x(), textX);
    }

    void customCellsReadLikeTheScreen() {
        // Replaces the cells of ListScreen, so the sections set below give only the number of
        // rows; "x" and "y" are not shown.
        struct Custom : ListScreen {
            Custom() : ListScreen(TableView::Style::Plain) {}
            TableViewCell *tableViewCellForRowAtIndexPath(TableView *t,
                                                          const IndexPath &ip) override {
                // The cast relies on the identifier "BadgeCell" being used for cells of that class
                // alone.
                auto *cell =
                    static_cast<BadgeCell *>(t->dequeueReusableCellWithIdentifier("BadgeCell"));
                if (!cell)
                    cell = new BadgeCell;
                cell->name->setText(QString("%1. 西单").arg(ip.row + 1));
                cell->badge->setText("1");
                cell->times->setText("05:10 - 23:00");
                return cell;
            }
        };
        auto *screen = new Custom;
        screen->sections = {{"x", "y"}};
        m_window = UserActions::showInWindow(screen);
        // A row with several labels reads as their texts joined by " | ", here name, badge and
        // times.
        QCOMPARE(UserActions::rowTexts(0),
                 QStringList({"1. 西单 | 1 | 05:10 - 23:00", "2. 西单 | 1 | 05:10 - 23:00"}));
    }

private:
    QPointer<Window> m_window;
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
