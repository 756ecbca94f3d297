/*
 * Keeps the shown panels in a stack above the window and paints the backdrop behind them. push()
 * and remove() both finish the running transition before they change the list, then bring the
 * widgets in line with it through relayout(), which gives each panel its geometry and shows just
 * the last one. Action sheets slide in from and out to the bottom edge, while other panels appear
 * and vanish at once. The layer parents the panels only while they are listed, and the list holds
 * guarded pointers because a panel may be deleted elsewhere.
 */
#include "platform/ui/OverlayLayer.h"

#include "platform/ui/Animation.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/StatusBar.h"

#include <QEvent>
#include <QPainter>

namespace platform {

OverlayLayer::OverlayLayer(QWidget *window) : QWidget(window), m_transition(new Transition(this)) {
    setObjectName(QStringLiteral("qvOverlayLayer"));
    hide();
}

OverlayLayer::~OverlayLayer() {
    releasePanels();
}

// Detaching matters because QWidget's destructor deletes its children: a panel still parented here
// would die with the layer.
void OverlayLayer::releasePanels() {
    m_transition->finish();
    for (const QPointer<OverlayPanel> &p : std::as_const(m_panels))
        if (p) {
            p->hide();
            p->setParent(nullptr);
        }
    m_panels.clear();
    hide();
}

QList<OverlayPanel *> OverlayLayer::panels() const {
    QList<OverlayPanel *> out;
    for (const QPointer<OverlayPanel> &p : m_panels)
        if (p)
            out.append(p);
    return out;
}

void OverlayLayer::push(OverlayPanel *panel, bool animated) {
    m_transition->finish();
    // A panel pushed a second time moves to the front instead of being listed twice.
    m_panels.removeAll(panel);
    m_panels.removeAll(nullptr);
    m_panels.append(panel);
    panel->setParent(this);
    show();
    raise();
    // Must come before the slide is set up: it gives the panel the resting position that is read
    // below as the end point.
    relayout();
    if (panel->isActionSheet()) {
        const QPoint end = panel->pos();
        m_transition->add(panel, "pos", QPoint(end.x(), height()), end);
        m_transition->start(animated, {}, 250);
    }
}

void OverlayLayer::remove(OverlayPanel *panel, bool animated) {
    m_transition->finish();
    if (!m_panels.contains(panel))
        return;
    m_panels.removeAll(panel);
    m_panels.removeAll(nullptr);
    QPointer<OverlayPanel> guard(panel);
    // The panel may have been deleted or pushed again by the time a slide ends. It is detached
    // only if it still exists and is not back in the list.
    auto done = [this, guard] {
        if (guard && !m_panels.contains(guard.data())) {
            guard->hide();
            guard->setParent(nullptr);
        }
        relayout();
    };
    if (panel->isActionSheet() && animated && animationsEnabled()) {
        m_transition->add(panel, "pos", panel->pos(), QPoint(panel->x(), height()));
        m_transition->start(true, done, 200);
    } else {
        done();
    }
}

void OverlayLayer::relayout() {
    m_panels.removeAll(nullptr);
    if (m_panels.isEmpty()) {
        hide();
        return;
    }
    raise();
    const int top = parentWidget() && parentWidget()->findChild<StatusBar *>() &&
                            parentWidget()->findChild<StatusBar *>()->isVisible()
                        ? StatusBar::Height
                        : 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        OverlayPanel *p = m_panels[i];
        const bool front = i == m_panels.size() - 1;
        const QSize s = p->layoutPanel(width());
        // A sheet rests on the bottom edge. Other panels are centred below the status bar and
        // raised by 10, but not above top: with height 480, top 20 and a panel 200 high, y is 20 +
        // (480 - 20 - 200) / 2 - 10 = 140.
        if (p->isActionSheet())
            p->setGeometry(0, height() - s.height(), s.width(), s.height());
        else
            p->setGeometry((width() - s.width()) / 2,
                           top + qMax(0, (height() - top - s.height()) / 2 - 10), s.width(),
                           s.height());
        p->setVisible(front);
        if (front)
            p->raise();
    }
    update();
}

void OverlayLayer::resizeEvent(QResizeEvent *) {
    relayout();
}

void OverlayLayer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool sheet = !m_panels.isEmpty() && m_panels.last() && m_panels.last()->isActionSheet();
    if (sheet) {
        p.fillRect(rect(), QColor(0, 0, 0, 90));
        return;
    }
    // A soft vignette like a phone's alert backdrop.
    QRadialGradient g(rect().center(), height() * 0.7);
    g.setColorAt(0, QColor(0, 0, 0, 70));
    g.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(rect(), g);
}

// Accepted mouse and wheel events do not travel on to the parent widget, so the window beneath
// gets no clicks through the backdrop.
bool OverlayLayer::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        e->accept();
        return true;
    default:
        return QWidget::event(e);
    }
}

} // namespace platform
