/*
 * Paints the bar and its buttons by hand and rebuilds the button widgets when the shown item, its
 * contents or the tint changes. setItem swaps the item and, for a push or pop, starts an animation
 * that takes m_titleProgress from 0 to 1; each step asks for a repaint, and paintEvent places the
 * leaving and the coming title from that value. rebuild drops the old buttons, makes new ones and
 * ends in layoutItems, which also runs on resize. Titles are fitted around the buttons' geometry,
 * so layout has to come before painting.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace platform {

namespace {

const QColor kDefaultTint(88, 116, 152);

// The factor is a percentage with 100 as neutral: 150 gives lighter(150), while 80 gives
// darker(120).
QColor shade(const QColor &c, int factor) {
    return factor >= 100 ? c.lighter(factor) : c.darker(200 - factor);
}

} // namespace

BarButton::BarButton(Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind) {
    setObjectName(QStringLiteral("qvBarButton"));
    setFont(boldSystemFontOfSize(12));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void BarButton::setTint(const QColor &tint) {
    m_tint = tint;
    update();
}

void BarButton::setImage(const QImage &image) {
    m_image = image;
    updateGeometry();
    update();
}

// A text 50 wide gives 70, or 78 on a back button, whose arrow needs the room. The result stays
// within 36 to 110, so a longer title is cut with an ellipsis when painted.
QSize BarButton::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    int w = m_image.isNull() ? textWidth + 20 : 36;
    if (m_kind == Kind::Back)
        w += 8;
    return QSize(qBound(36, w, 110), 30);
}

void BarButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the one-pixel outline falls on whole pixels and is not
    // clipped at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor base = m_kind == Kind::Done ? QColor(42, 104, 210) : m_tint.darker(118);
    if (!isEnabled())
        base.setAlpha(140);
    if (isDown())
        base = base.darker(125);

    QPainterPath shape;
    if (m_kind == Kind::Back) {
        // Width of the arrow head. A button 30 high has r 29 high, so the tip at the left spreads
        // over 11.5 before the straight edges begin.
        const qreal a = r.height() / 2 - 3;
        shape.moveTo(r.left(), r.center().y());
        shape.lineTo(r.left() + a, r.top() + 1);
        shape.quadTo(r.left() + a + 2, r.top(), r.left() + a + 5, r.top());
        shape.lineTo(r.right() - 5, r.top());
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + 5);
        shape.lineTo(r.right(), r.bottom() - 5);
        shape.quadTo(r.right(), r.bottom(), r.right() - 5, r.bottom());
        shape.lineTo(r.left() + a + 5, r.bottom());
        shape.quadTo(r.left() + a + 2, r.bottom(), r.left() + a, r.bottom() - 1);
        shape.closeSubpath();
    } else {
        shape.addRoundedRect(r, 5, 5);
    }
    // A Plain button gets no shape, only its image or text.
    if (m_kind != Kind::Plain) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, shade(base, 125));
        g.setColorAt(0.5, base);
        g.setColorAt(1, base.darker(110));
        p.setPen(QPen(base.darker(160), 1));
        p.setBrush(g);
        p.drawPath(shape);
    }
    if (!m_image.isNull()) {
        // Dividing by the pixel ratio gives the logical size. The image is then fitted into 22 by
        // 22 with its proportions kept: 44 by 22 becomes 22 by 11, and a smaller one is enlarged.
        const QSizeF s = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        QRectF target(QPointF(0, 0), s.scaled(QSizeF(22, 22), Qt::KeepAspectRatio));
        target.moveCenter(r.center());
        p.drawImage(target, m_image);
        // An image replaces the text; a button that has both shows only the image.
        return;
    }
    QRectF textRect = r;
    if (m_kind == Kind::Back)
        textRect.adjust(r.height() / 2 - 2, 0, 0, 0);
    p.setFont(font());
    // A dark copy one pixel higher, under the white text, makes the lettering look engraved.
    p.setPen(QColor(0, 0, 0, 90));
    const QString t = fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width()) - 10);
    p.drawText(textRect.translated(0, -1), Qt::AlignCenter, t);
    p.setPen(isEnabled() ? Qt::white : QColor(255, 255, 255, 130));
    p.drawText(textRect, Qt::AlignCenter, t);
}

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent), m_titleAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("qvNavigationBar"));
    setFixedHeight(Height);
    m_titleAnimation->setStartValue(0.0);
    m_titleAnimation->setEndValue(1.0);
    m_titleAnimation->setDuration(TitleAnimationMs);
    m_titleAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_titleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_titleProgress = v.toReal();
        update();
    });
    // Runs only when the animation reaches its end. An early stop() does not emit finished, which
    // is why setItem resets the same fields itself.
    connect(m_titleAnimation, &QVariantAnimation::finished, this, [this] {
        m_titleProgress = 1;
        m_leavingTitle.clear();
        update();
    });
}

bool NavigationBar::isAnimatingTitle() const {
    return m_titleAnimation->state() == QAbstractAnimation::Running;
}

void NavigationBar::setTintColor(const QColor &tint) {
    m_tint = tint;
    // Buttons are given their tint when they are made, so a new tint needs new buttons.
    rebuild();
    update();
}

QColor NavigationBar::effectiveTintColor() const {
    return m_tint.isValid() ? m_tint : kDefaultTint;
}

void NavigationBar::setItem(NavigationItem *item, const QString &backTitle,
                            std::function<void()> backAction, Change change) {
    // Must be read before m_item changes below, since titleText looks at the current item.
    const QString leaving = titleText();
    m_titleAnimation->stop();
    m_titleProgress = 1;
    m_leavingTitle.clear();
    // A hidden bar, or animations turned off, leaves the progress at 1, which shows the new title
    // at once.
    if (change != Change::Set && animationsEnabled() && isVisible()) {
        m_change = change;
        m_leavingTitle = leaving;
        m_titleProgress = 0;
        m_titleAnimation->start();
    }
    // Dropping the old connection first also keeps a second call with the same item from
    // connecting rebuild twice.
    if (m_item)
        m_item->disconnect(this);
    m_item = item;
    m_backTitle = backTitle;
    m_backAction = std::move(backAction);
    if (item)
        connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

QString NavigationBar::titleText() const {
    return m_item ? m_item->title() : QString();
}

void NavigationBar::detach(QPointer<QWidget> &view) {
    if (!view)
        return;
    // Our own buttons are deleted through the event loop because a click on one can lead here:
    // trigger may change the item, whose signal runs rebuild while the button is still handling
    // the click.
    if (qobject_cast<BarButton *>(view)) {
        view->deleteLater();
        view->hide();
    } else {
        // A custom view belongs to its bar item.
        view->hide();
        // Without a parent the view is no longer destroyed together with the bar.
        view->setParent(nullptr);
    }
    view = nullptr;
}

// Returns the item's custom view, moved into the bar, or a new button holding copies of the item's
// title, image and enabled state. The copies are not updated in place: a change signal from the
// item passes through NavigationItem to rebuild.
QWidget *NavigationBar::viewForItem(BarButtonItem *item) {
    if (!item)
        return nullptr;
    if (QWidget *custom = item->customView()) {
        custom->setParent(this);
        custom->show();
        return custom;
    }
    BarButton::Kind kind = BarButton::Kind::Bordered;
    if (item->style() == BarButtonItem::Style::Done)
        kind = BarButton::Kind::Done;
    auto *b = new BarButton(kind, this);
    b->setItem(item);
    b->setText(item->title());
    b->setImage(item->image());
    b->setEnabled(item->isEnabled());
    b->setTint(effectiveTintColor());
    QPointer<BarButtonItem> guard(item);
    // With the item as context, the connection ends when the item is destroyed.
    connect(b, &QAbstractButton::clicked, item, [guard] {
        if (guard)
            guard->trigger();
    });
    b->show();
    return b;
}

void NavigationBar::rebuild() {
    detach(m_leftView);
    detach(m_rightView);
    // m_back is a plain pointer, so it has to be cleared by hand; layoutItems and drawTitle read
    // it.
    if (m_back) {
        m_back->hide();
        m_back->deleteLater();
        m_back = nullptr;
    }
    if (m_item) {
        // A left item takes the place of the back button. Otherwise a null back title means no
        // button, while an empty but non-null one still gives a button.
        if (m_item->leftBarButtonItem()) {
            m_leftView = viewForItem(m_item->leftBarButtonItem());
        } else if (!m_backTitle.isNull() && !m_item->hidesBackButton()) {
            m_back = new BarButton(BarButton::Kind::Back, this);
            m_back->setText(m_backTitle);
            m_back->setTint(effectiveTintColor());
            connect(m_back, &QAbstractButton::clicked, this, [this] {
                if (m_backAction) {
                    // The action is run from a copy because it may call setItem, which overwrites
                    // m_backAction while the function is still running.
                    auto action = m_backAction;
                    action();
                }
            });
            m_back->show();
        }
        m_rightView = viewForItem(m_item->rightBarButtonItem());
    }
    layoutItems();
    update();
}

void NavigationBar::layoutItems() {
    auto place = [this](QWidget *w, bool left) {
        if (!w)
            return;
        // A custom view keeps its own size and falls back to its size hint only when that is
        // empty. In a bar 320 wide, a right button of 60 by 30 lands at x 255, y 7.
        QSize s = qobject_cast<BarButton *>(w) ? w->sizeHint() : w->size();
        if (s.isEmpty())
            s = w->sizeHint();
        const int x = left ? 5 : width() - 5 - s.width();
        w->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
    };
    place(m_back, true);
    place(m_leftView, true);
    place(m_rightView, false);
}

void NavigationBar::resizeEvent(QResizeEvent *) {
    layoutItems();
}

void NavigationBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = effectiveTintColor();
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, shade(tint, 150));
    // The stops at 0.5 and 0.51 lie so close that the gradient breaks sharply at half height, like
    // a glossy surface.
    g.setColorAt(0.5, shade(tint, 112));
    g.setColorAt(0.51, tint);
    g.setColorAt(1, tint.darker(108));
    p.fillRect(rect(), g);
    p.setPen(shade(tint, 170));
    p.drawLine(0, 0, width(), 0);
    p.setPen(tint.darker(160));
    p.drawLine(0, height() - 1, width(), height() - 1);

    const qreal t = m_titleProgress;
    if (t >= 1) {
        drawTitle(p, titleText(), 0, 1);
        return;
    }
    // Push: the old title leaves to the left and the new one comes from the
    // right; pop the other way round. Both fade.
    const qreal travel = width() / 2.0;
    // With a width of 320, a push at t = 0.25 draws the old title 40 to the left at opacity 0.75
    // and the new one 120 to the right at 0.25. A pop mirrors the offsets.
    const qreal sign = m_change == Change::Pop ? -1 : 1;
    drawTitle(p, m_leavingTitle, -sign * travel * t, 1 - t);
    drawTitle(p, titleText(), sign * travel * (1 - t), t);
}

void NavigationBar::drawTitle(QPainter &p, const QString &title, qreal dx, qreal opacity) {
    if (title.isEmpty() || opacity <= 0)
        return;
    // Centred on the bar, kept clear of the buttons.
    int side = 10;
    // The wider side is reserved on both sides so the title stays centred. A back button at x 5,
    // 70 wide, gives 74 + 7 = 81, leaving 158 of 320. QRect::right() is one less than the true
    // edge, hence 7 here and 6 on the right.
    for (QWidget *w : {static_cast<QWidget *>(m_back), m_leftView.data(), m_rightView.data()})
        if (w && w->isVisible())
            side = qMax(side, w == m_rightView ? width() - w->x() + 6 : w->geometry().right() + 7);
    QFont f = boldSystemFontOfSize(20);
    QFontMetrics fm(f);
    // A title that does not fit at size 20 drops to 16, and is shortened only if it is still too
    // wide.
    if (fm.horizontalAdvance(title) > width() - 2 * side) {
        f = boldSystemFontOfSize(16);
        fm = QFontMetrics(f);
    }
    const QRectF area = QRectF(side, 0, width() - 2 * side, height()).translated(dx, 0);
    const QString t = fm.elidedText(title, Qt::ElideRight, int(area.width()));
    p.save();
    p.setOpacity(opacity);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(area.translated(0, -1), Qt::AlignCenter, t);
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignCenter, t);
    p.restore();
}

} // namespace platform
