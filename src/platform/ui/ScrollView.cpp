/*
 * Scrolls a hand-sized content widget inside a QScrollArea by dragging. The hidden scroll bars
 * still hold the offset, so dragging, contentOffset() and setContentOffset() all work through
 * their values, and their ranges limit how far the content moves. The requested content size is
 * kept apart from the widget's real size, which also depends on the viewport.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace platform {

ScrollView::ScrollView(QWidget *parent) : QScrollArea(parent), m_content(new QWidget) {
    setObjectName(QStringLiteral("qvScrollView"));
    Appearance::styleControl(this, QStringLiteral("scroll-view"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_content->setObjectName(QStringLiteral("qvScrollContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of the content widget, which was created without a parent.
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    resize(320, 416);
    setContentSize(QSize(0, 0));
}

void ScrollView::setContentSize(const QSize &size) {
    // Negative sizes become 0. A content size of 100 x 1000 in a 320 x 416 viewport gives a widget
    // of 320 x 1000, which scrolls vertically by 584 and not sideways.
    m_contentSize = size.expandedTo(QSize(0, 0));
    // The content widget at least fills the viewport so subviews lie on it.
    m_content->resize(m_contentSize.expandedTo(viewport()->size()));
}

void ScrollView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // The viewport has changed, so the minimum size of the content widget has to be worked out
    // again from the stored request.
    setContentSize(m_contentSize);
}

QPoint ScrollView::contentOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ScrollView::setContentOffset(const QPoint &offset, bool animated) {
    if (!animated || !animationsEnabled()) {
        horizontalScrollBar()->setValue(offset.x());
        verticalScrollBar()->setValue(offset.y());
        return;
    }
    for (auto [bar, target] : {std::pair{horizontalScrollBar(), offset.x()},
                               std::pair{verticalScrollBar(), offset.y()}}) {
        // No start value is set, so each animation begins at the bar's current value; it deletes
        // itself when it ends.
        auto *a = new QPropertyAnimation(bar, "value", this);
        a->setEndValue(target);
        a->setDuration(250);
        a->setEasingCurve(QEasingCurve::OutCubic);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ScrollView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressPos = event->globalPosition().toPoint();
    m_pressOffset = contentOffset();
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed)
        return;
    const QPoint d = event->globalPosition().toPoint() - m_pressPos;
    // Measured from the press, not from the last move, so nothing accumulates: pressed at y 300
    // with offset 100, a move to y 260 gives d.y() = -40 and offset 140.
    horizontalScrollBar()->setValue(m_pressOffset.x() - d.x());
    verticalScrollBar()->setValue(m_pressOffset.y() - d.y());
}

void ScrollView::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
}

} // namespace platform
