#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMap>
#include <QPointer>

#include <optional>

namespace platform {

class TableView;

// What a table shows. Callbacks whose first pieces clash carry their later
// pieces in their names (tableViewNumberOfRowsInSection, ...).
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView *tableView, int section) = 0;
    // A cell for the row: usually dequeueReusableCellWithIdentifier, else a
    // new one. The table takes ownership of the cell it gets.
    virtual TableViewCell *tableViewCellForRowAtIndexPath(TableView *tableView,
                                                          const IndexPath &indexPath) = 0;
    // Null or empty: no header.
    virtual QString tableViewTitleForHeaderInSection(TableView *tableView, int section) {
        return {};
    }
    virtual QString tableViewTitleForFooterInSection(TableView *tableView, int section) {
        return {};
    }
};

// How a table reacts. All optional.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // A negative height means the table's rowHeight.
    virtual qreal tableViewHeightForRowAtIndexPath(TableView *tableView,
                                                   const IndexPath &indexPath) {
        return -1;
    }
    virtual void tableViewWillDisplayCell(TableView *tableView, TableViewCell *cell,
                                          const IndexPath &indexPath) {}
    virtual void tableViewDidSelectRowAtIndexPath(TableView *tableView,
                                                  const IndexPath &indexPath) {}
};

// A scrolling list of rows in sections. Only the rows on screen have cells;
// a cell that scrolls away goes to the reuse queue of its identifier and
// comes back through dequeueReusableCellWithIdentifier. A tap selects the row
// (lit unless its selection style is none) and tells the delegate; dragging
// scrolls, and a flick carries on with momentum and slows down as on the
// phone (a touch stops it). Plain tables have header bars that stick to the
// top while their section scrolls beneath; grouped tables draw each section
// as a rounded group on a light background. A header text too long for its
// bar shrinks, then wraps and the bar grows.
//
// Momentum runs only while animations are on (platform::animationsEnabled);
// momentum and sticky headers can each be switched off for still pictures.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Style { Plain = 0, Grouped = 1 };

    explicit TableView(Style style = Style::Plain, QWidget *parent = nullptr);
    ~TableView() override;

    Style style() const { return m_style; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource *dataSource);
    TableViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate *delegate);

    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    // Above 0, a reload asks the delegate only for the heights of the rows it
    // shows: rows further down take this height until the screen, a scroll
    // to them or a question about them reaches them, and are measured in
    // order from the top, so every row above one that was measured is
    // measured too. contentHeight() is exact once the last row has been
    // measured. 0 (the default): every row is asked at reload.
    qreal estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(qreal height);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Asks the data source again for everything; clears the selection.
    void reloadData();
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);

    // Process-wide switches (both on by default).
    static bool momentumScrollingEnabled();
    static void setMomentumScrollingEnabled(bool enabled);
    static bool stickyHeadersEnabled();
    static void setStickyHeadersEnabled(bool enabled);

    // Scrolls on as if a drag had ended at this speed (points per second,
    // positive towards the end of the list), slowing down until it stops.
    void flick(qreal velocity);
    bool isDecelerating() const;
    void stopDecelerating();

    int numberOfSections() const { return m_sections.size(); }
    int numberOfRowsInSection(int section) const;
    QString headerTitleForSection(int section) const;
    QString footerTitleForSection(int section) const;

    // The cell of a row on screen, null for rows off screen.
    TableViewCell *cellForRowAtIndexPath(const IndexPath &indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    // Null when the cell is not on screen in this table.
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPoint &viewportPoint) const;
    // In content coordinates; measures the rows down to this one.
    QRect rectForRowAtIndexPath(const IndexPath &indexPath) const;
    // Where the section's header bar is drawn, in viewport coordinates (a
    // stuck header sits at the top); null when it has none.
    QRect rectForHeaderInSection(int section) const;
    // The header's text as drawn, one entry a line.
    QStringList headerLinesForSection(int section) const;

    void scrollToRowAtIndexPath(const IndexPath &indexPath, bool animated = false);
    int contentOffset() const;
    void setContentOffset(int y);
    int contentHeight() const { return int(m_contentHeight); }

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const IndexPath &indexPath, bool animated = false);
    void deselectRowAtIndexPath(const IndexPath &indexPath, bool animated = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Section {
        QString header;
        QString footer;
        qreal top = 0;
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        QList<qreal> rowTops;
        QList<qreal> rowHeights;
        // The first rows whose heights come from the delegate; the others
        // have the estimated height.
        int measured = 0;
        QFont headerFont;
        QStringList headerLines;
        qreal bottom() const;
    };
    void computeLayout();
    qreal heightOfRow(const IndexPath &indexPath) const;
    // Measures the rows, in order, until one reaches past throughY (content
    // coordinates) and indexPath has been measured, then places every row
    // and sets the scroll range to the new content height.
    void measureRows(qreal throughY, const IndexPath &indexPath = {-1, -1}) const;
    void arrangeRows(qreal throughY, const IndexPath &indexPath) const;
    void updateScrollRange() const;
    // The row's place as laid out now, without measuring.
    QRect rowRect(const IndexPath &indexPath) const;
    void layoutCells();
    void enqueue(TableViewCell *cell);
    bool isValid(const IndexPath &indexPath) const;
    void showIndicator();
    void placeStuckHeader();
    // The section whose header is stuck at the top, -1 when none is.
    int stuckSection() const;
    void paintHeader(QPainter &painter, const QRectF &rect, const Section &section) const;
    void stepMomentum();
    void trackDrag(int y);

    Style m_style;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    qreal m_rowHeight = 44;
    qreal m_estimatedRowHeight = 0;
    QColor m_backgroundColor;
    // Measuring rows late changes the layout from const queries as well.
    mutable QList<Section> m_sections;
    mutable qreal m_contentHeight = 0;
    // The top of the first row not yet measured; infinite when none is left.
    mutable qreal m_unmeasuredTop = 0;
    QMap<IndexPath, QPointer<TableViewCell>> m_visible;
    QHash<QString, QList<QPointer<TableViewCell>>> m_reuse;
    std::optional<IndexPath> m_selected;
    bool m_loaded = false;
    bool m_inLayout = false;
    QPoint m_pressPos;
    int m_pressOffset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QWidget *m_indicator;
    class QTimer *m_indicatorTimer;
    QWidget *m_stuckHeader;
    int m_stuckSection = -1;
    // Recent drag positions (time in ms, y) for the speed at release.
    QList<QPair<qint64, int>> m_dragTrack;
    bool m_pressStoppedMomentum = false;
    class QTimer *m_momentumTimer;
    qint64 m_momentumStart = 0;
    qreal m_momentumFrom = 0;
    qreal m_momentumVelocity = 0; // points per millisecond
};

} // namespace platform
