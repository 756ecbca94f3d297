/*
 * Draws a busy indicator of twelve spokes whose brightest one moves round while a timer runs. Each
 * tick advances the step and asks for a repaint, and paintEvent() derives each spoke's opacity
 * from its distance behind that step. Starting and stopping also control visibility, which event()
 * completes when the widget gets a parent late.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace platform {

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget *parent)
    : QWidget(parent), m_style(style), m_timer(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    resize(sizeHint());
    setVisible(false);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(Style style) {
    m_style = style;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    // While the spinner runs it stays visible; the new setting then takes effect in
    // stopAnimating().
    if (!m_animating)
        setVisible(!hides);
}

void ActivityIndicatorView::setDrawsBackdrop(bool draws) {
    m_backdrop = draws;
    update();
}

QSize ActivityIndicatorView::sizeHint() const {
    return m_style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicatorView::startAnimating() {
    if (m_animating)
        return;
    m_animating = true;
    m_timer->start();
    // A spinner made before it has a place shows once it gets one (a
    // parentless widget would open a window of its own).
    if (parentWidget())
        setVisible(true);
    update();
}

void ActivityIndicatorView::stopAnimating() {
    if (!m_animating)
        return;
    m_animating = false;
    m_timer->stop();
    if (m_hidesWhenStopped)
        setVisible(false);
    update();
}

void ActivityIndicatorView::setAnimating(bool animating) {
    animating ? startAnimating() : stopAnimating();
}

bool ActivityIndicatorView::event(QEvent *e) {
    // Qt hides a widget when its parent changes, so a running spinner, or one that stays visible
    // when stopped, has to be shown again here.
    if (e->type() == QEvent::ParentChange && parentWidget() && (m_animating || !m_hidesWhenStopped))
        setVisible(true);
    return QWidget::event(e);
}

void ActivityIndicatorView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_backdrop) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(r, r.width() / 5, r.width() / 5);
    }
    const QColor base = m_style == Style::Gray ? QColor(90, 90, 90) : QColor(255, 255, 255);
    // With a backdrop the spokes shrink to 72 percent, which leaves a dark margin around them.
    const qreal side = qMin(r.width(), r.height()) * (m_backdrop ? 0.72 : 1.0);
    const qreal outer = side / 2;
    const qreal inner = outer * 0.5;
    const qreal width = qMax(1.5, side / 11);
    p.translate(r.center());
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative: at step 2, spoke 2 has age 0, spoke 1
        // age 1 and spoke 3 age 11.
        const int age = (m_step - i + 12) % 12; // 0 is the newest spoke
        QColor c = base;
        // Opacity falls by a twelfth per step but not below 0.18, so the oldest spokes stay
        // visible. When stopped, spokes alternate between 0.35 and 0.40.
        c.setAlphaF(m_animating ? qMax(0.18, 1.0 - age / 12.0) : 0.35 + 0.05 * (i % 2));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points straight up, and the others follow clockwise in steps of 30 degrees.
        const qreal a = qDegreesToRadians(i * 30.0 - 90);
        // The outer end is drawn in by half the pen width because the round cap adds that much
        // again.
        p.drawLine(QPointF(qCos(a) * inner, qSin(a) * inner),
                   QPointF(qCos(a) * (outer - width / 2), qSin(a) * (outer - width / 2)));
    }
}

} // namespace platform
