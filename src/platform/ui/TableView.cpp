/*
 * Shows sections of rows in a scrolling viewport and keeps cell widgets only for the rows on
 * screen. reloadData asks the data source for the sections, computeLayout and arrangeRows turn
 * them into positions in m_sections, and layoutCells fills m_visible, moving cells that scroll off
 * into m_reuse for the data source to dequeue. The vertical scroll bar's value is the one scroll
 * position: drags, momentum and callers change it through setContentOffset, and scrollContentsBy
 * then lays the cells out again. With an estimated row height, rows are measured only when the
 * screen or a caller reaches them, so content height and scroll range can change while scrolling.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/KineticScroll.h"
#include "platform/ui/Label.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <limits>

namespace platform {

namespace {

// Also the height of a plain table's footer.
constexpr qreal kPlainHeader = 23;
constexpr qreal kGroupedHeader = 38;
// Stands in for a missing header or footer in a grouped table, and is added once more below the
// last section.
constexpr qreal kGroupedGap = 10;
// Vertical movement has to exceed this before a press becomes a drag; a movement of exactly 6
// still counts as a tap.
constexpr int kDragThreshold = 6;
// Header texts shrink no further than this before they wrap.
constexpr qreal kHeaderMinimumFontSize = 13;
// A drag released slower than this (points per millisecond) does not carry on.
constexpr qreal kFlickMinimum = 0.1;
// Older samples are dropped from the drag track, so the release speed reflects the last movement
// and not the whole drag.
constexpr qint64 kDragTrackMs = 100;

// These two switches are shared by all tables. They are read at each use, so a change takes effect
// at the next flick or the next layout.
bool g_momentum = true;
bool g_stickyHeaders = true;

// Milliseconds since the first call. Only differences between two readings mean anything.
qint64 nowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Draws the header stuck at the top of a plain table, over the rows.
class StuckHeader : public QWidget {
public:
    StuckHeader(QWidget *parent, std::function<void(QPainter &, const QRect &)> paint)
        : QWidget(parent), m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        m_paint(p, rect());
    }

private:
    std::function<void(QPainter &, const QRect &)> m_paint;
};

// The thin bar that shows where the list stands while it scrolls.
class ScrollIndicator : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(QRectF(rect()), width() / 2.0, width() / 2.0);
    }
};

} // namespace

TableView::TableView(Style style, QWidget *parent)
    : QAbstractScrollArea(parent), m_style(style),
      m_backgroundColor(style == Style::Grouped ? QColor(236, 239, 243) : QColor(Qt::white)) {
    setObjectName(style == Style::Grouped ? QStringLiteral("qvGroupedTableView")
                                          : QStringLiteral("qvPlainTableView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    m_indicator = new ScrollIndicator(viewport());
    // Presses on the bar go through to the viewport, so a drag can start there too.
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
    m_indicatorTimer = new QTimer(this);
    m_indicatorTimer->setSingleShot(true);
    m_indicatorTimer->setInterval(700);
    connect(m_indicatorTimer, &QTimer::timeout, m_indicator, &QWidget::hide);
    // The section is looked up when painting, not when the header was placed. The range check
    // covers a reload that left fewer sections in between.
    m_stuckHeader = new StuckHeader(viewport(), [this](QPainter &p, const QRect &r) {
        if (m_stuckSection >= 0 && m_stuckSection < m_sections.size())
            paintHeader(p, r, m_sections[m_stuckSection]);
    });
    m_stuckHeader->setObjectName(QStringLiteral("qvStuckHeader"));
    m_stuckHeader->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stuckHeader->hide();
    m_momentumTimer = new QTimer(this);
    // About 60 steps per second. The interval sets only the smoothness, as stepMomentum works from
    // elapsed time.
    m_momentumTimer->setInterval(16);
    m_momentumTimer->setTimerType(Qt::PreciseTimer);
    connect(m_momentumTimer, &QTimer::timeout, this, &TableView::stepMomentum);
    resize(320, 416);
}

bool TableView::momentumScrollingEnabled() {
    return g_momentum;
}

void TableView::setMomentumScrollingEnabled(bool enabled) {
    g_momentum = enabled;
}

bool TableView::stickyHeadersEnabled() {
    return g_stickyHeaders;
}

void TableView::setStickyHeadersEnabled(bool enabled) {
    g_stickyHeaders = enabled;
}

// Holds once arrangeRows has set the tops. A section at 100 with a header of 23, no rows and no
// footer ends at 123.
qreal TableView::Section::bottom() const {
    const qreal rowsEnd =
        rowTops.isEmpty() ? top + headerHeight : rowTops.last() + rowHeights.last();
    return rowsEnd + footerHeight;
}

TableView::~TableView() = default;

// Loading is put off to the event loop, so the caller can still set a delegate or row height
// first. If something else loads the table before then, m_loaded is set and the queued call does
// nothing. The timer is bound to this, so the call is dropped if the table is destroyed first.
void TableView::setDataSource(TableViewDataSource *dataSource) {
    m_dataSource = dataSource;
    m_loaded = false;
    // Loaded on first display, or by reloadData.
    QTimer::singleShot(0, this, [this] {
        if (!m_loaded)
            reloadData();
    });
}

void TableView::setDelegate(TableViewDelegate *delegate) {
    m_delegate = delegate;
}

void TableView::setRowHeight(qreal height) {
    m_rowHeight = height;
    if (m_loaded)
        reloadData();
}

// Zero turns estimating off, and negative values count as zero. computeLayout also needs a
// delegate before it estimates.
void TableView::setEstimatedRowHeight(qreal height) {
    m_estimatedRowHeight = qMax<qreal>(0, height);
    if (m_loaded)
        reloadData();
}

void TableView::setBackgroundColor(const QColor &color) {
    m_backgroundColor = color;
    viewport()->update();
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < m_sections.size() ? m_sections[section].rowTops.size() : 0;
}

QString TableView::headerTitleForSection(int section) const {
    return section >= 0 && section < m_sections.size() ? m_sections[section].header : QString();
}

QString TableView::footerTitleForSection(int section) const {
    return section >= 0 && section < m_sections.size() ? m_sections[section].footer : QString();
}

bool TableView::isValid(const IndexPath &ip) const {
    return ip.section >= 0 && ip.section < m_sections.size() && ip.row >= 0 &&
           ip.row < m_sections[ip.section].rowTops.size();
}

qreal TableView::heightOfRow(const IndexPath &indexPath) const {
    // The delegate's questions take the table as their callers see it.
    auto *self = const_cast<TableView *>(this);
    // A negative answer selects the common row height, so a delegate can decline for single rows.
    // Zero is taken as a real height.
    const qreal h = m_delegate ? m_delegate->tableViewHeightForRowAtIndexPath(self, indexPath) : -1;
    return h < 0 ? m_rowHeight : h;
}

void TableView::computeLayout() {
    m_sections.clear();
    // Without a delegate each row has the common height, so there is nothing to put off.
    const bool estimate = m_delegate && m_estimatedRowHeight > 0;
    const int sections =
        m_dataSource ? qMax(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    for (int s = 0; s < sections; ++s) {
        Section sec;
        sec.header = m_dataSource->tableViewTitleForHeaderInSection(this, s);
        sec.footer = m_dataSource->tableViewTitleForFooterInSection(this, s);
        if (!sec.header.isEmpty()) {
            // Shrink, then wrap: a header always shows its whole text.
            const QFont font = boldSystemFontOfSize(m_style == Style::Grouped ? 16 : 15);
            // Must match the side margins in paintHeader: 20 on each side when grouped, 12 when
            // plain. At a width of 320 the text gets 280 or 296.
            const int inset = m_style == Style::Grouped ? 40 : 24;
            const Label::Fitting fit = Label::fitText(sec.header, font, viewport()->width() - inset,
                                                      0, true, kHeaderMinimumFontSize);
            sec.headerFont = fit.font;
            sec.headerLines = fit.lines;
        }
        // The base height already covers one line. Three lines with a spacing of 18 add 36, which
        // makes a plain header 59 high.
        const qreal extra =
            sec.headerLines.size() > 1
                ? (sec.headerLines.size() - 1) * QFontMetricsF(sec.headerFont).lineSpacing()
                : 0;
        if (m_style == Style::Grouped)
            sec.headerHeight = sec.header.isEmpty() ? kGroupedGap : kGroupedHeader + extra;
        else
            sec.headerHeight = sec.header.isEmpty() ? 0 : kPlainHeader + extra;
        const int rows = qMax(0, m_dataSource->tableViewNumberOfRowsInSection(this, s));
        // Only sized here; arrangeRows fills in the tops. Its size also serves as the section's
        // row count elsewhere.
        sec.rowTops.resize(rows);
        sec.rowHeights.reserve(rows);
        for (int r = 0; r < rows; ++r)
            sec.rowHeights.append(estimate ? m_estimatedRowHeight : heightOfRow({s, r}));
        // Counts the rows from the start of the section whose heights are real; those after it
        // still hold the estimate.
        sec.measured = estimate ? 0 : rows;
        if (m_style == Style::Grouped)
            sec.footerHeight = sec.footer.isEmpty() ? kGroupedGap : 34;
        else
            sec.footerHeight = sec.footer.isEmpty() ? 0 : kPlainHeader;
        m_sections.append(sec);
    }
    // The rows down to the bottom of the screen as it stands are measured
    // before the scroll range is set, so the offset is kept or pulled back
    // exactly as with every row measured.
    arrangeRows(verticalScrollBar()->value() + viewport()->height(), {-1, -1});
    updateScrollRange();
}

// Walks the whole content and sets the tops, replacing estimates by real heights for rows that
// start at or above throughY or come no later than indexPath. The first row beyond both ends the
// measuring, so measured rows always form an unbroken run from the top. With estimates of 50, real
// heights of 80, no headers and throughY 100, the rows at 0 and 80 are measured and the one at 160
// is not; m_unmeasuredTop becomes 160. It stays infinite when no row is left to measure.
void TableView::arrangeRows(qreal throughY, const IndexPath &indexPath) const {
    qreal y = 0;
    bool measuring = true;
    m_unmeasuredTop = std::numeric_limits<qreal>::infinity();
    for (int s = 0; s < m_sections.size(); ++s) {
        Section &sec = m_sections[s];
        sec.top = y;
        y += sec.headerHeight;
        const int rows = int(sec.rowHeights.size());
        for (int r = 0; r < rows; ++r) {
            // Rows measured earlier are skipped, so the delegate is asked for each height once per
            // computeLayout.
            if (measuring && r >= sec.measured) {
                const IndexPath here{s, r};
                if (y <= throughY || here < indexPath || here == indexPath) {
                    sec.rowHeights[r] = heightOfRow(here);
                    sec.measured = r + 1;
                } else {
                    measuring = false;
                    m_unmeasuredTop = y;
                }
            }
            sec.rowTops[r] = y;
            y += sec.rowHeights[r];
        }
        y += sec.footerHeight;
    }
    if (m_style == Style::Grouped && !m_sections.isEmpty())
        y += kGroupedGap;
    m_contentHeight = y;
}

// Returns at once when the rows asked for are already measured, which is the usual case while
// scrolling. Otherwise all tops below the newly measured rows move, so the whole content is
// arranged again.
void TableView::measureRows(qreal throughY, const IndexPath &indexPath) const {
    const bool rowLeft =
        isValid(indexPath) && indexPath.row >= m_sections[indexPath.section].measured;
    if (throughY < m_unmeasuredTop && !rowLeft)
        return;
    arrangeRows(throughY, indexPath);
    // A smaller range can pull the bar's value back, which calls scrollContentsBy. When
    // layoutCells is the caller, m_inLayout stops that from starting a second layout inside the
    // first.
    updateScrollRange();
}

void TableView::updateScrollRange() const {
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content of 1000 in a viewport of 416 scrolls from 0 to 584; shorter content does not scroll.
    bar->setRange(0, qMax(0, int(m_contentHeight) - viewport()->height()));
}

void TableView::reloadData() {
    m_loaded = true;
    m_selected.reset();
    // m_visible is emptied first, so layoutCells asks the data source for every cell again. The
    // old cells are queued before that, ready to be dequeued in the same pass.
    const auto visible = m_visible;
    m_visible.clear();
    for (const QPointer<TableViewCell> &c : visible)
        if (c)
            enqueue(c);
    computeLayout();
    layoutCells();
    viewport()->update();
}

void TableView::enqueue(TableViewCell *cell) {
    cell->hide();
    // Without an identifier no one could ask for the cell again, so it is deleted once control is
    // back in the event loop.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    m_reuse[cell->reuseIdentifier()].append(cell);
}

// Hands out the cell queued last and skips entries whose cell is gone. A null result tells the
// data source to make a new cell.
TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier) {
    auto it = m_reuse.find(identifier);
    if (it == m_reuse.end())
        return nullptr;
    while (!it->isEmpty()) {
        QPointer<TableViewCell> c = it->takeLast();
        if (c) {
            c->prepareForReuse();
            return c;
        }
    }
    return nullptr;
}

// In viewport coordinates, unlike the row rectangles, which are in content coordinates. A grouped
// section without a title has a gap but no header, so it gives an empty rectangle.
QRect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= m_sections.size() || m_sections[section].headerHeight <= 0 ||
        m_sections[section].header.isEmpty())
        return {};
    const Section &sec = m_sections[section];
    // While the header is stuck, its rectangle is where the overlay stands. isHidden also gives
    // the right answer while the table itself is not on screen.
    if (section == m_stuckSection && !m_stuckHeader->isHidden())
        return m_stuckHeader->geometry();
    return QRect(0, int(sec.top) - verticalScrollBar()->value(), viewport()->width(),
                 int(sec.headerHeight));
}

QStringList TableView::headerLinesForSection(int section) const {
    return section >= 0 && section < m_sections.size() ? m_sections[section].headerLines
                                                       : QStringList();
}

int TableView::stuckSection() const {
    if (!g_stickyHeaders || m_style != Style::Plain)
        return -1;
    const int top = verticalScrollBar()->value();
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &sec = m_sections[s];
        if (sec.header.isEmpty())
            continue;
        // The section must have begun above the viewport's top edge and end below it. At an offset
        // equal to its top the header is still in its natural place, so nothing is stuck.
        if (sec.top < top && sec.bottom() > top)
            return s;
    }
    return -1;
}

void TableView::placeStuckHeader() {
    m_stuckSection = stuckSection();
    if (m_stuckSection < 0) {
        m_stuckHeader->hide();
        return;
    }
    // Pushed up by the end of its section.
    const Section &sec = m_sections[m_stuckSection];
    const int top = verticalScrollBar()->value();
    // With the section ending at 200, an offset of 100 and a header of 23, the sum is 77 and the
    // header stays at 0. At offset 190 it is -13, so 13 points of the header have left the screen.
    const int y = qMin(0, int(sec.bottom() - top - sec.headerHeight));
    m_stuckHeader->setGeometry(0, y, viewport()->width(), int(sec.headerHeight));
    m_stuckHeader->show();
    m_stuckHeader->raise();
    // Another section may have the same geometry, which alone would cause no repaint.
    m_stuckHeader->update();
}

// Measures all rows down to this one first, so the result rests on real heights. This can change
// the scroll range.
QRect TableView::rectForRowAtIndexPath(const IndexPath &ip) const {
    if (!isValid(ip))
        return {};
    measureRows(-1, ip);
    return rowRect(ip);
}

// Takes the heights as they stand, estimates included, so callers have to measure first.
// layoutCells does so for the whole screen.
QRect TableView::rowRect(const IndexPath &ip) const {
    if (!isValid(ip))
        return {};
    const Section &s = m_sections[ip.section];
    return QRect(0, int(s.rowTops[ip.row]), viewport()->width(), int(s.rowHeights[ip.row]));
}

void TableView::layoutCells() {
    // The data source, the delegate or a changed scroll range can lead back here during a layout,
    // while m_visible is being changed.
    if (m_inLayout || !m_dataSource)
        return;
    m_inLayout = true;
    // A shorter content than estimated may pull the offset back, so the
    // screen is read after measuring.
    measureRows(verticalScrollBar()->value() + viewport()->height());
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Rows that left the screen give their cells back first.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        const QRect r = rowRect(it.key());
        // QRect::bottom is the last line inside the row. A row at 0 with a height of 44 ends at
        // 43, so it stays at offset 43 and leaves at 44. A null rectangle means the row no longer
        // exists. Freed cells go into the queue now so the new rows below can reuse them.
        if (!it.value() || r.isNull() || r.bottom() < top || r.top() >= bottom) {
            if (it.value())
                enqueue(it.value());
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    bool below = false;
    for (int s = 0; s < m_sections.size() && !below; ++s) {
        const Section &sec = m_sections[s];
        const int rows = sec.rowTops.size();
        for (int r = 0; r < rows; ++r) {
            const IndexPath ip{s, r};
            const QRect rr = rowRect(ip);
            // Rows come in order down the content: the rest are below too.
            if (rr.top() >= bottom) {
                below = true;
                break;
            }
            if (rr.bottom() < top)
                continue;
            // A row that stays on screen keeps its cell and is only moved; the data source is
            // asked only for rows that have none.
            QPointer<TableViewCell> cell = m_visible.value(ip);
            const bool fresh = !cell;
            if (fresh) {
                cell = m_dataSource->tableViewCellForRowAtIndexPath(this, ip);
                if (!cell)
                    continue;
                // A data source may hand out a cell it already placed elsewhere.
                for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
                    if (it.value() == cell) {
                        m_visible.erase(it);
                        break;
                    }
                // A cell still waiting in a queue must leave it, or it could be dequeued for a
                // second row while in use here.
                for (auto &queue : m_reuse)
                    queue.removeAll(cell);
                if (cell->parentWidget() != viewport())
                    cell->setParent(viewport());
                // Entered before the delegate is told, so that cellForRowAtIndexPath already finds
                // the cell from within that call.
                m_visible.insert(ip, cell);
            }
            if (m_style == Style::Grouped) {
                using GP = TableViewCell::GroupPosition;
                // Set on each pass, for kept cells too. Three rows give Top, Middle and Bottom.
                cell->setGroupPosition(rows == 1       ? GP::Single
                                       : r == 0        ? GP::Top
                                       : r == rows - 1 ? GP::Bottom
                                                       : GP::Middle);
            }
            // Turns content coordinates into viewport coordinates.
            cell->setGeometry(rr.translated(0, -top));
            if (fresh) {
                // A reused cell may still carry the state of its earlier row.
                cell->setSelected(m_selected && *m_selected == ip);
                if (m_delegate)
                    m_delegate->tableViewWillDisplayCell(this, cell, ip);
                // The delegate may have deleted the cell, in which case the pointer is null by
                // now.
                if (cell)
                    cell->show();
            }
        }
    }
    placeStuckHeader();
    // Comes after placeStuckHeader, which raises the header above the cells, so the indicator ends
    // up on top of both.
    m_indicator->raise();
    m_inLayout = false;
}

// Null for a row that is off screen; no cell is made for it.
TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &ip) const {
    return m_visible.value(ip);
}

QList<TableViewCell *> TableView::visibleCells() const {
    QList<TableViewCell *> out;
    for (const QPointer<TableViewCell> &c : m_visible)
        if (c)
            out.append(c);
    return out;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const {
    return m_visible.keys();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell *cell) const {
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        if (it.value() == cell)
            return it.key();
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPoint &pt) const {
    // The point is in viewport coordinates and the rows are in content coordinates.
    const int y = pt.y() + verticalScrollBar()->value();
    measureRows(y);
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &sec = m_sections[s];
        // A point on the border between two rows belongs to the lower one. Points on headers,
        // footers and gaps match no row.
        for (int r = 0; r < sec.rowTops.size(); ++r)
            if (y >= sec.rowTops[r] && y < sec.rowTops[r] + sec.rowHeights[r])
                return IndexPath{s, r};
    }
    return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath &ip, bool) {
    const QRect r = rectForRowAtIndexPath(ip);
    if (r.isNull())
        return;
    const int top = verticalScrollBar()->value();
    // Scrolls as little as needed, and not at all when the row is fully visible. A row from 600 to
    // 643 in a viewport of 416 at offset 100 leads to 643 + 1 - 416 = 228.
    if (r.top() < top)
        setContentOffset(r.top());
    else if (r.bottom() >= top + viewport()->height())
        setContentOffset(r.bottom() + 1 - viewport()->height());
}

int TableView::contentOffset() const {
    return verticalScrollBar()->value();
}

void TableView::setContentOffset(int y) {
    // Rows not yet measured may make room for the offset asked for.
    measureRows(y + viewport()->height());
    // The bar limits the value to its range and, if it changes, calls scrollContentsBy, which
    // places the cells.
    verticalScrollBar()->setValue(y);
}

void TableView::selectRowAtIndexPath(const IndexPath &ip, bool) {
    if (m_selected)
        if (TableViewCell *old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false);
    // An invalid path serves to clear the selection, as the old row has been unlit above.
    if (!isValid(ip)) {
        m_selected.reset();
        return;
    }
    // Kept even when the row is off screen; layoutCells lights its cell when it appears.
    m_selected = ip;
    if (TableViewCell *c = cellForRowAtIndexPath(ip))
        c->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath &ip, bool) {
    if (TableViewCell *c = cellForRowAtIndexPath(ip))
        c->setSelected(false);
    if (m_selected && *m_selected == ip)
        m_selected.reset();
}

void TableView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!m_loaded)
        return;
    // Row heights and header lines depend on the width.
    if (event->size().width() != event->oldSize().width())
        computeLayout();
    // The page step and range depend on the viewport's height, so they are set even when the width
    // is unchanged.
    updateScrollRange();
    layoutCells();
}

// The distances are not needed: layoutCells places the cells afresh from the bar's value.
void TableView::scrollContentsBy(int, int) {
    layoutCells();
    showIndicator();
    viewport()->update();
}

void TableView::showIndicator() {
    const int h = viewport()->height();
    if (m_contentHeight <= h) {
        m_indicator->hide();
        return;
    }
    const qreal frac = qreal(h) / m_contentHeight;
    // For a viewport of 400 and content of 1600 the bar is 100 long. Halfway through the scroll
    // range it stands at 150, half of the 300 left over. Very long lists still get a length of 20.
    const int len = qMax(20, int(h * frac));
    // Content that exceeds the viewport by less than one point gives a maximum of 0, which must
    // not become a divisor.
    const int range = qMax(1, verticalScrollBar()->maximum());
    const int y = int((h - len) * (qreal(verticalScrollBar()->value()) / range));
    m_indicator->setGeometry(viewport()->width() - 6, y, 3, len);
    m_indicator->show();
    m_indicator->raise();
    // Starting a running timer begins its interval anew, so the bar stays until 700 ms after the
    // last scroll.
    m_indicatorTimer->start();
}

bool TableView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Show && !m_loaded && m_dataSource)
        reloadData();
    return QAbstractScrollArea::viewportEvent(event);
}

// Takes points per second, positive towards the end of the list, and converts to points per
// millisecond: 1500 becomes 1.5. Any earlier momentum ends first, even if the new flick is too
// slow to move anything.
void TableView::flick(qreal velocity) {
    m_momentumTimer->stop();
    const KineticScroll motion(verticalScrollBar()->value(), velocity / 1000);
    if (!g_momentum || !animationsEnabled() || motion.isFinished(0))
        return;
    m_momentumVelocity = velocity / 1000;
    m_momentumFrom = verticalScrollBar()->value();
    m_momentumStart = nowMs();
    m_momentumTimer->start();
}

bool TableView::isDecelerating() const {
    return m_momentumTimer->isActive();
}

void TableView::stopDecelerating() {
    m_momentumTimer->stop();
}

void TableView::stepMomentum() {
    const KineticScroll motion(m_momentumFrom, m_momentumVelocity);
    // The position follows from the time since the flick, not from the previous step, so late
    // timer ticks do not slow the movement.
    const qreal t = qreal(nowMs() - m_momentumStart);
    QScrollBar *bar = verticalScrollBar();
    setContentOffset(qRound(motion.position(t)));
    // The limits are read after the move, because setContentOffset may have measured more rows and
    // changed the range. Only the end in the direction of travel stops the movement.
    const bool atEnd = (m_momentumVelocity > 0 && bar->value() >= bar->maximum()) ||
                       (m_momentumVelocity < 0 && bar->value() <= bar->minimum());
    if (atEnd || motion.isFinished(t))
        m_momentumTimer->stop();
}

void TableView::trackDrag(int y) {
    const qint64 now = nowMs();
    m_dragTrack.append({now, y});
    // At least two samples stay, so a speed can be worked out. With samples at 0, 50, 120 and 160
    // ms, the first two are dropped at 160.
    while (m_dragTrack.size() > 2 && now - m_dragTrack.first().first > kDragTrackMs)
        m_dragTrack.removeFirst();
}

void TableView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A touch on a list that still moves only stops it.
    m_pressStoppedMomentum = isDecelerating();
    stopDecelerating();
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    // The drag is measured from this offset and the press position, so rounding does not add up
    // over many moves.
    m_pressOffset = verticalScrollBar()->value();
    m_dragTrack.clear();
    trackDrag(m_pressPos.y());
    event->accept();
}

void TableView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed)
        return;
    const int y = event->position().toPoint().y();
    const int dy = y - m_pressPos.y();
    // Once set, it stays set until the next press, so moving back to the start does not turn the
    // drag into a tap.
    if (!m_dragging && qAbs(dy) > kDragThreshold)
        m_dragging = true;
    trackDrag(y);
    // Moving up by 30 gives dy = -30, so an offset of 100 becomes 130.
    if (m_dragging)
        setContentOffset(m_pressOffset - dy);
}

void TableView::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragging) {
        trackDrag(event->position().toPoint().y());
        const auto &first = m_dragTrack.first();
        const auto &last = m_dragTrack.last();
        const qint64 ms = last.first - first.first;
        // Samples within the same millisecond give no speed, so the list stays where it was
        // released.
        if (ms > 0) {
            // Upward movement raises the offset, hence the minus sign. Going from y 300 to 220 in
            // 80 ms gives 1 point per ms, passed to flick as 1000.
            const qreal speed = -qreal(last.second - first.second) / ms; // points per ms
            if (qAbs(speed) >= kFlickMinimum)
                flick(speed * 1000);
        }
        return;
    }
    if (m_pressStoppedMomentum)
        return;
    const auto ip = indexPathForRowAtPoint(event->position().toPoint());
    if (!ip)
        return;
    TableViewCell *cell = cellForRowAtIndexPath(*ip);
    if (cell && cell->selectionStyle() != TableViewCell::SelectionStyle::None)
        selectRowAtIndexPath(*ip);
    else
        m_selected = *ip;
    if (m_delegate) {
        QPointer<TableView> self(this);
        m_delegate->tableViewDidSelectRowAtIndexPath(this, *ip);
    }
}

// Used by paintEvent for headers that scroll and by the stuck header for its own widget, so
// positions are taken from hr alone.
void TableView::paintHeader(QPainter &p, const QRectF &hr, const Section &sec) const {
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(sec.headerFont);
    const qreal step = QFontMetricsF(sec.headerFont).lineSpacing();
    if (m_style == Style::Plain) {
        QLinearGradient g(0, hr.top(), 0, hr.bottom());
        g.setColorAt(0, QColor(150, 162, 178));
        g.setColorAt(1, QColor(126, 140, 158));
        p.fillRect(hr, g);
        p.setPen(QColor(112, 124, 140));
        p.drawLine(hr.topLeft(), hr.topRight());
        const QRectF tr = hr.adjusted(12, 0, -12, 0);
        // Centres the block of lines. Three lines with a step of 18 in a header 59 high start 2.5
        // below its top.
        qreal y = tr.center().y() - step * sec.headerLines.size() / 2;
        for (const QString &line : sec.headerLines) {
            const QRectF lr(tr.left(), y, tr.width(), step);
            p.setPen(QColor(70, 80, 96));
            // The dark copy, one point lower, is drawn first so that the white text lies over it
            // as its shadow.
            p.drawText(lr.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, line);
            p.setPen(Qt::white);
            p.drawText(lr, Qt::AlignVCenter | Qt::AlignLeft, line);
            y += step;
        }
    } else {
        // The lines stand on a base 8 points above the header's bottom, so extra lines grow
        // upwards. With a height of 38 and one line of 20, the text starts at 10.
        const QRectF tr = hr.adjusted(20, 0, -20, -8);
        qreal y = tr.bottom() - step * sec.headerLines.size();
        for (const QString &line : sec.headerLines) {
            const QRectF lr(tr.left(), y, tr.width(), step);
            p.setPen(Qt::white);
            p.drawText(lr.translated(0, 1), Qt::AlignBottom | Qt::AlignLeft, line);
            p.setPen(QColor(76, 86, 108));
            p.drawText(lr, Qt::AlignBottom | Qt::AlignLeft, line);
            y += step;
        }
    }
}

// Paints only the background, headers and footers, at their scrolled positions; the rows are child
// widgets drawn over them.
void TableView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_backgroundColor);
    const int top = verticalScrollBar()->value();
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Section &sec : std::as_const(m_sections)) {
        if (!sec.header.isEmpty())
            paintHeader(p, QRectF(0, sec.top - top, viewport()->width(), sec.headerHeight), sec);
        if (!sec.footer.isEmpty()) {
            // The footer follows the last row, or the header when the section has no rows.
            const qreal fy = (sec.rowTops.isEmpty() ? sec.top + sec.headerHeight
                                                    : sec.rowTops.last() + sec.rowHeights.last());
            const QRectF fr(20, fy - top, viewport()->width() - 40, sec.footerHeight);
            p.setFont(systemFontOfSize(14));
            p.setPen(QColor(96, 106, 124));
            p.drawText(fr, Qt::AlignCenter | Qt::TextWordWrap, sec.footer);
        }
    }
}

} // namespace platform
