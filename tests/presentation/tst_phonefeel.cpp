// The phone's motion in the platform layer: the navigation bar's title moves
// with a push or pop, section headers stick while their section scrolls, a
// flick carries on and slows down; each can be switched off for still
// pictures.
#include "support/UserActions.h"

#include "platform/ui/Animation.h"
#include "platform/ui/KineticScroll.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

// Sections "A", "B", "C" of 20 rows each, rows named "A1" ...
class Sections : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    // Raised by the delegate call below, so a test can tell whether a touch ended as a tap on a
    // row.
    int selections = 0;
    int numberOfSectionsInTableView(platform::TableView *) override { return 3; }
    int tableViewNumberOfRowsInSection(platform::TableView *, int) override { return 20; }
    QString tableViewTitleForHeaderInSection(platform::TableView *, int section) override {
        return QString(QChar('A' + section));
    }
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *table,
                                   const platform::IndexPath &ip) override {
        platform::TableViewCell *cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = new platform::TableViewCell(platform::TableViewCell::CellStyle::Default, "row");
        // Set on new and reused cells alike, or a reused cell would keep the text of the row it
        // showed before. Section 1, row 4 becomes "B5".
        cell->textLabel()->setText(QString(QChar('A' + ip.section)) + QString::number(ip.row + 1));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView *,
                                          const platform::IndexPath &) override {
        ++selections;
    }
};

// A screen with nothing but a title, which is all the navigation bar needs.
class Screen : public platform::ViewController {
public:
    explicit Screen(const QString &title) { setTitle(title); }
};

} // namespace

class TestPhoneFeel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    // The switches are static, so a value set by one test would reach the next. All three are set
    // here before each test, which lets a test turn one off and leave it.
    void init() {
        platform::setAnimationsEnabled(true);
        platform::TableView::setMomentumScrollingEnabled(true);
        platform::TableView::setStickyHeadersEnabled(true);
    }
    // Runs after a failed test too. A failed check returns from the test at once, so clearing up
    // at the end of the test itself could be passed over.
    void cleanup() {
        platform::setAnimationsEnabled(false);
        platform::TableView::setStickyHeadersEnabled(true);
        // Both members are QPointers, which turn null when their object goes. A test that shows no
        // table finds null here, and deleting null does nothing.
        delete m_table;
        delete m_window;
        UserActions::settle();
    }

    void titleMovesWithPushAndPop();
    void headersStickWhileTheirSectionScrolls();
    void flickCarriesOnAndSlowsDown();
    void aTouchStopsTheFlickWithoutSelecting();

private:
    // Puts a table that fills the top screen into a new window. Table and window go into the
    // members, so cleanup() can delete them.
    platform::TableView *showTable(Sections &sections);
    QPointer<platform::TableView> m_table;
    QPointer<platform::Window> m_window;
};

void TestPhoneFeel::titleMovesWithPushAndPop() {
    auto *nav = new platform::NavigationController(new Screen("线路站点"));
    m_window = UserActions::showInWindow(nav);
    platform::NavigationBar *bar = nav->navigationBar();
    // The first screen is simply there: only a later push or pop may move the title.
    QVERIFY(!bar->isAnimatingTitle());

    nav->pushViewController(new Screen("1号线(北京)"), true);
    QVERIFY(bar->isAnimatingTitle());
    // The text is already the new one while the title still moves, so it tells nothing about
    // whether the motion has ended.
    QCOMPARE(bar->titleText(), QString("1号线(北京)"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isAnimatingTitle(), 3000);
    // Taken only once the title rests, so the picture does not depend on how far the motion had
    // come.
    const QImage pushed = bar->grab().toImage();

    nav->popViewControllerAnimated(true);
    QVERIFY(bar->isAnimatingTitle());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isAnimatingTitle(), 3000);
    QCOMPARE(bar->titleText(), QString("线路站点"));
    // Compares the painting as well as the text: a bar that reports the old title but still paints
    // the pushed one fails here.
    QVERIFY(bar->grab().toImage() != pushed);

    // Not animated, or animations off: the title changes at once.
    nav->pushViewController(new Screen("2号线(北京)"), false);
    // Asked straight after the push with no waiting, so a motion that had started would still be
    // seen.
    QVERIFY(!bar->isAnimatingTitle());
    platform::setAnimationsEnabled(false);
    nav->popViewControllerAnimated(true);
    // The pop asks for animation, but the general switch is off and wins over the argument.
    QVERIFY(!bar->isAnimatingTitle());
    QCOMPARE(bar->titleText(), QString("线路站点"));
    delete nav;
}

platform::TableView *TestPhoneFeel::showTable(Sections &sections) {
    auto *nav = new platform::NavigationController(new Screen("表"));
    m_window = UserActions::showInWindow(nav);
    m_table = new platform::TableView(platform::TableView::Style::Plain,
                                      nav->topViewController()->view());
    m_table->setGeometry(nav->topViewController()->view()->rect());
    m_table->setDataSource(&sections);
    m_table->setDelegate(&sections);
    m_table->show();
    m_table->reloadData();
    UserActions::settle();
    return m_table;
}

void TestPhoneFeel::headersStickWhileTheirSectionScrolls() {
    Sections sections;
    platform::TableView *table = showTable(sections);
    const int headerHeight = table->rectForHeaderInSection(0).height();
    // Header rectangles are in viewport coordinates and move with scrolling. Measured here, before
    // the first scroll, B's top is also the offset that brings B to the top edge.
    const int sectionB = table->rectForHeaderInSection(1).top();

    // Inside section A its header stays at the top, drawn over the rows.
    table->setContentOffset(200);
    QCOMPARE(table->rectForHeaderInSection(0).top(), 0);
    QImage picture(table->viewport()->size(), QImage::Format_RGB32);
    table->viewport()->render(&picture);
    QVERIFY(qGray(picture.pixel(4, headerHeight / 2)) < 200); // the grey bar, not a white row

    // B's header pushes A's up and out.
    table->setContentOffset(sectionB - headerHeight / 2);
    // With a header 24 high the offset is sectionB - 12, so B's top is at 12 and A's header is
    // squeezed to -12 up to 11. QRect::bottom() is the last row inside, hence the + 1.
    QCOMPARE(table->rectForHeaderInSection(0).bottom() + 1, table->rectForHeaderInSection(1).top());
    QVERIFY(table->rectForHeaderInSection(0).top() < 0);
    table->setContentOffset(sectionB + 100);
    QCOMPARE(table->rectForHeaderInSection(1).top(), 0);

    // Switched off, headers scroll away with their rows.
    platform::TableView::setStickyHeadersEnabled(false);
    table->setContentOffset(201);
    QVERIFY(table->rectForHeaderInSection(0).top() < 0);
    table->viewport()->render(&picture);
    // The same pixel that was grey under the stuck header must now be row white, so the painting
    // has to follow the switch and not only the rectangles.
    QVERIFY(qGray(picture.pixel(4, headerHeight / 2)) > 240);
}

void TestPhoneFeel::flickCarriesOnAndSlowsDown() {
    // The motion itself: on at the flick's speed, slower and slower, resting
    // where the speed has run out.
    const platform::KineticScroll motion(100, 2.0);
    QCOMPARE(motion.velocity(0), 2.0);
    // Two equal spans of time are compared: the second must cover less ground than the first. This
    // shows the slowing without fixing a formula for it.
    QVERIFY(motion.position(16) > 100 &&
            motion.position(32) - motion.position(16) < motion.position(16) - motion.position(0));
    QVERIFY(!motion.isFinished(500));
    QVERIFY(motion.isFinished(5000));
    QVERIFY(qAbs(motion.position(5000) - motion.restingPosition()) < 10);

    // A real drag let go at speed.
    Sections sections;
    platform::TableView *table = showTable(sections);
    QWidget *v = table->viewport();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(160, 350));
    // Seven moves, from 330 to 150, cover 200 pixels with the press at 350. The 16 ms waits give
    // the drag a duration, from which a speed can be told.
    for (int y = 330; y >= 150; y -= 30) {
        QTest::qWait(16);
        QTest::mouseMove(v, QPoint(160, y));
    }
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(160, 150));
    // Read right after the release, so it already holds the distance dragged. What is gained
    // beyond it comes from the flick alone.
    const int released = table->contentOffset();
    QVERIFY(table->isDecelerating());
    QTRY_VERIFY_WITH_TIMEOUT(!table->isDecelerating(), 10000);
    QVERIFY2(table->contentOffset() > released + 100,
             qPrintable(QString("%1 → %2").arg(released).arg(table->contentOffset())));
    QCOMPARE(sections.selections, 0);

    // Switched off, or with animations off, a flick stops dead.
    platform::TableView::setMomentumScrollingEnabled(false);
    table->flick(-2000);
    QVERIFY(!table->isDecelerating());
    // Momentum goes back on before animations go off, so each switch is shown to stop the flick by
    // itself.
    platform::TableView::setMomentumScrollingEnabled(true);
    platform::setAnimationsEnabled(false);
    table->flick(-2000);
    QVERIFY(!table->isDecelerating());
}

void TestPhoneFeel::aTouchStopsTheFlickWithoutSelecting() {
    Sections sections;
    platform::TableView *table = showTable(sections);
    const int start = table->contentOffset();
    table->flick(1500);
    QVERIFY(table->isDecelerating());
    // Waits for the first real movement, so that the touch meets a table under way.
    QTRY_VERIFY(table->contentOffset() != start); // under way
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(160, 200));
    QVERIFY(!table->isDecelerating());
    const int stopped = table->contentOffset();
    // Keeps the event loop running for a moment, so a timer left over from the flick would get its
    // chance to move the table.
    QTest::qWait(50);
    QCOMPARE(table->contentOffset(), stopped);
    QCOMPARE(sections.selections, 0);
    // The next tap selects as usual.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(160, 200));
    // The same point selects now that the table rests, which proves that the first click was on a
    // row and was held back because of the motion.
    QCOMPARE(sections.selections, 1);
}

QTEST_MAIN(TestPhoneFeel)
#include "tst_phonefeel.moc"
