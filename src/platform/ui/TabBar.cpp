/*
 * Draws a row of equal tabs and reports which one was tapped. tabRect() is the one source of
 * geometry, shared by hit testing and painting, so what is drawn is also what reacts. A tap only
 * emits tabTapped; the highlight moves when setSelectedIndex() is called. Items are held by
 * guarded pointers, and a deleted one keeps its slot so that the other indexes stay valid.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Font.h"
#include "platform/ui/TabBarItem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

TabBar::TabBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qvTabBar"));
    setFixedHeight(Height);
}

void TabBar::setItems(const QList<TabBarItem *> &items) {
    // Items that leave the bar must stop triggering repaints; those that are also in the new list
    // are connected again below.
    for (const QPointer<TabBarItem> &i : std::as_const(m_items))
        if (i)
            i->disconnect(this);
    m_items.clear();
    for (TabBarItem *i : items) {
        m_items.append(i);
        if (i)
            connect(i, &TabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    update();
}

QList<TabBarItem *> TabBar::items() const {
    QList<TabBarItem *> out;
    // Null entries are passed on, so positions here match the tab indexes.
    for (const QPointer<TabBarItem> &i : m_items)
        out.append(i);
    return out;
}

void TabBar::setSelectedIndex(int index) {
    // The index is stored unchecked; one that matches no tab just leaves all tabs without a
    // highlight.
    m_selected = index;
    update();
}

QRect TabBar::tabRect(int index) const {
    if (m_items.isEmpty() || index < 0 || index >= m_items.size())
        return {};
    const int n = m_items.size();
    // Whole pixels only: at width 320 with 3 tabs, w is 106, tab 1 starts at x 108 and is 102
    // wide, and the last 2 pixels belong to no tab.
    const int w = width() / n;
    return QRect(index * w + 2, 2, w - 4, height() - 4);
}

void TabBar::mousePressEvent(QMouseEvent *event) {
    // Accepting the press makes Qt send the matching release to this widget.
    event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event) {
    // Only the place of release counts, so sliding to another tab before letting go taps that one.
    // A release in the gaps between tabs does nothing.
    for (int i = 0; i < m_items.size(); ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            emit tabTapped(i);
            return;
        }
}

void TabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(62, 62, 64));
    // The two stops at 0.5 and 0.51 make a sharp edge across the middle, for a glossy look.
    g.setColorAt(0.5, QColor(30, 30, 32));
    g.setColorAt(0.51, QColor(12, 12, 12));
    g.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(rect(), g);
    p.setPen(QColor(90, 90, 92));
    p.drawLine(0, 0, width(), 0);

    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items[i];
        if (!item)
            continue;
        const QRectF r = tabRect(i);
        const bool selected = i == m_selected;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 34));
            p.drawRoundedRect(r, 4, 4);
        }
        // The icon is a template: its alpha, tinted.
        const QImage icon = item->image();
        const QRectF iconRect(r.center().x() - 15, r.top() + 2, 30, 30);
        if (!icon.isNull()) {
            QImage tinted(icon.size(), QImage::Format_ARGB32_Premultiplied);
            tinted.setDevicePixelRatio(icon.devicePixelRatio());
            tinted.fill(Qt::transparent);
            QPainter tp(&tinted);
            tp.drawImage(0, 0, icon);
            // SourceIn keeps the alpha already drawn and takes the colour from the gradient, so
            // transparent parts stay transparent.
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient ig(0, 0, 0, icon.height());
            if (selected) {
                ig.setColorAt(0, QColor(150, 215, 255));
                ig.setColorAt(1, QColor(24, 130, 232));
            } else {
                ig.setColorAt(0, QColor(160, 160, 160));
                ig.setColorAt(1, QColor(120, 120, 120));
            }
            tp.fillRect(tinted.rect(), ig);
            tp.end();
            // The size in logical units: a 60 x 40 pixel icon at ratio 2 counts as 30 x 20, which
            // already fits the 30 x 30 box and is centred in it.
            const QSizeF s = QSizeF(icon.size()) / icon.devicePixelRatio();
            QRectF target(QPointF(0, 0), s.scaled(iconRect.size(), Qt::KeepAspectRatio));
            target.moveCenter(iconRect.center());
            p.drawImage(target, tinted);
        }
        p.setFont(boldSystemFontOfSize(10));
        p.setPen(selected ? Qt::white : QColor(150, 150, 150));
        p.drawText(QRectF(r.left(), r.bottom() - 14, r.width(), 13), Qt::AlignCenter,
                   item->title());
        if (!item->badgeValue().isEmpty()) {
            const QString b = item->badgeValue();
            // At least as wide as it is high, so a short value gets a round badge; a text 14 wide
            // gives 24.
            const qreal bw = qMax(18.0, QFontMetricsF(p.font()).horizontalAdvance(b) + 10);
            const QRectF br(iconRect.right() - 6, r.top(), bw, 18);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(QColor(214, 36, 36));
            p.drawRoundedRect(br, 9, 9);
            p.setPen(Qt::white);
            p.drawText(br, Qt::AlignCenter, b);
        }
    }
}

} // namespace platform
