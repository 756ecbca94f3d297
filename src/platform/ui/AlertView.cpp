/*
 * Builds an alert of fixed width with a title, a message and buttons, and paints its glossy
 * background. The constructor creates the labels and buttons, and layoutPanel() stacks the visible
 * parts and works out the height. A text changed while the alert is shown sends it back through
 * its overlay layer for a new layout. The base panel handles presentation and the button list, and
 * its notifications go on to the delegate.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayLayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace platform {

namespace {
constexpr int kPad = 12;
constexpr int kButtonHeight = 43;
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles,
                     QWidget *parent)
    : OverlayPanel(parent), m_title(title), m_message(message), m_delegate(delegate) {
    setObjectName(QStringLiteral("qvAlertView"));
    // Wrapped by the platform label, which keeps closing punctuation off the
    // start of a line.
    m_titleLabel = new Label(this);
    m_titleLabel->setObjectName(QStringLiteral("qvAlertTitle"));
    m_titleLabel->setFont(boldSystemFontOfSize(18));
    m_messageLabel = new Label(this);
    m_messageLabel->setObjectName(QStringLiteral("qvAlertMessage"));
    m_messageLabel->setFont(systemFontOfSize(16));
    for (Label *l : {m_titleLabel, m_messageLabel}) {
        l->setTextAlignment(Qt::AlignHCenter);
        l->setNumberOfLines(0);
        l->setTextColor(Qt::white);
    }
    // Cancel is appended first and so gets index 0, which firstOtherButtonIndex() relies on. A
    // null title makes no button; an empty, non-null one does.
    if (!cancelButtonTitle.isNull()) {
        setCancelButtonIndex(appendButton(cancelButtonTitle, QStringLiteral("cancel")));
    }
    for (const QString &t : otherButtonTitles)
        appendButton(t, QStringLiteral("normal"));
    // The labels were created without text, so the setters fill them once both exist.
    setTitle(title);
    setMessage(message);
}

void AlertView::setTitle(const QString &title) {
    m_title = title;
    m_titleLabel->setText(title);
    // New text can wrap to a different height, so a shown alert needs a new layout. The layer does
    // it, since it is the parent that holds the panel.
    if (visible())
        if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
            layer->relayout();
}

void AlertView::setMessage(const QString &message) {
    m_message = message;
    m_messageLabel->setText(message);
    if (visible())
        if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
            layer->relayout();
}

int AlertView::addButtonWithTitle(const QString &title) {
    return appendButton(title, QStringLiteral("normal"));
}

// With a cancel button and nothing else, the candidate 1 is not below the count 1, so the result
// is -1. Without cancel and with two others it is 0.
int AlertView::firstOtherButtonIndex() const {
    const int first = cancelButtonIndex() >= 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::show() {
    presentIn(nullptr, true);
}

// Ignores the window width, as the alert has a fixed one; only the height depends on the content.
QSize AlertView::layoutPanel(int) {
    const int inner = Width - 2 * kPad;
    int y = 16;
    const bool hasTitle = !m_title.isEmpty();
    const bool hasMessage = !m_message.isEmpty();
    // An empty text hides its label and takes up no space below.
    m_titleLabel->setVisible(hasTitle);
    m_messageLabel->setVisible(hasMessage);
    if (hasTitle) {
        const int h = m_titleLabel->heightForWidth(inner);
        m_titleLabel->setGeometry(kPad, y, inner, qMax(h, 22));
        y += qMax(h, 22) + 8;
    }
    if (hasMessage) {
        const int h = qMax(m_messageLabel->heightForWidth(inner), 21);
        m_messageLabel->setGeometry(kPad, y, inner, h);
        y += h + 8;
    }
    // Room for views added by the owner.
    for (QObject *o : children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Tests isHidden() and not isVisible(), because the latter is false for every child until
        // the alert itself is on screen.
        if (!w || w == m_titleLabel || w == m_messageLabel || isInternalChild(w) || w->isHidden())
            continue;
        // Added views keep the place their owner gave them, and the buttons move below the lowest
        // one. A view at y 60 with height 30 has its bottom at 89, so y becomes at least 100.
        y = qMax(y, w->geometry().bottom() + 1 + 10);
        w->raise();
    }
    y += 4;
    const QList<QPushButton *> bs = buttons();
    // Exactly two buttons share a row, with 10 pixels between them; any other number is stacked at
    // full width.
    if (bs.size() == 2) {
        const int w = (inner - 10) / 2;
        bs[0]->setGeometry(kPad, y, w, kButtonHeight);
        bs[1]->setGeometry(kPad + w + 10, y, w, kButtonHeight);
        y += kButtonHeight + 8;
    } else {
        for (QPushButton *b : bs) {
            b->setGeometry(kPad, y, inner, kButtonHeight);
            y += kButtonHeight + 8;
        }
    }
    return QSize(Width, y + 6);
}

void AlertView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is 2 pixels wide and centred on this outline, so an inset of 1 keeps it from
    // being cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(52, 70, 110, 250));
    fill.setColorAt(1, QColor(22, 32, 58, 250));
    p.setPen(QPen(QColor(255, 255, 255, 210), 2));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    // The glossy top half.
    QPainterPath gloss;
    gloss.addRoundedRect(r.adjusted(2, 2, -2, -2), 9, 9);
    QPainterPath top;
    // An ellipse wider than the panel gives the shine a shallow curved lower edge. It spans y -60
    // to 50, which is where the gradient below ends, and the intersection keeps it inside the
    // rounded corners.
    top.addEllipse(QRectF(-r.width() * 0.4, -60, r.width() * 1.8, 110));
    QLinearGradient shine(0, 0, 0, 50);
    shine.setColorAt(0, QColor(255, 255, 255, 70));
    shine.setColorAt(1, QColor(255, 255, 255, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(gloss.intersected(top));
}

void AlertView::notifyClicked(int index) {
    // The delegate is optional and not owned: without one the click is simply not reported.
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(this, index);
}

void AlertView::notifyDismissed(int index) {
    if (m_delegate)
        m_delegate->alertViewDidDismissWithButtonIndex(this, index);
}

} // namespace platform
