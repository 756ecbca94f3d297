/*
 * Builds a sheet with a title above a column of full-width buttons and paints its background. The
 * constructor appends the buttons in the order that fixes their indexes, and layoutPanel() later
 * places them for a given window width. The base panel presents the sheet and owns the button
 * list; its click and dismiss notifications are passed on to the delegate with the button's index.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPushButton>

namespace platform {

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate,
                         const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                         const QStringList &otherButtonTitles, QWidget *parent)
    : OverlayPanel(parent), m_title(title), m_delegate(delegate) {
    setObjectName(QStringLiteral("qvActionSheet"));
    m_titleLabel = new Label(title, this);
    m_titleLabel->setObjectName(QStringLiteral("qvSheetTitle"));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setFont(systemFontOfSize(14));
    // A null title means no button, while an empty but non-null title still makes one.
    if (!destructiveButtonTitle.isNull())
        m_destructiveIndex = appendButton(destructiveButtonTitle, QStringLiteral("destructive"));
    for (const QString &t : otherButtonTitles)
        appendButton(t, QStringLiteral("normal"));
    // Appended last: with a destructive title and two others at 0, 1 and 2, cancel gets index 3.
    if (!cancelButtonTitle.isNull())
        setCancelButtonIndex(appendButton(cancelButtonTitle, QStringLiteral("cancel")));
    // Has to follow the creation of the title label, which it colours.
    setActionSheetStyle(Style::Default);
}

void ActionSheet::setTitle(const QString &title) {
    m_title = title;
    m_titleLabel->setText(title);
}

void ActionSheet::setActionSheetStyle(Style style) {
    m_style = style;
    m_titleLabel->setTextColor(style == Style::Default ? QColor(40, 48, 62)
                                                       : QColor(235, 235, 235));
    update();
}

void ActionSheet::showInView(QWidget *view) {
    presentIn(view, true);
}

// Stacks from the top and returns the size needed. At width 320 with no title, one button and
// cancel, the buttons sit at y 20 and 82, and the result is 320 by 146.
QSize ActionSheet::layoutPanel(int windowWidth) {
    const int pad = 20;
    const int inner = windowWidth - 2 * pad;
    int y = 14;
    m_titleLabel->setVisible(!m_title.isEmpty());
    if (!m_title.isEmpty()) {
        const int h = qMax(m_titleLabel->heightForWidth(inner), 18);
        m_titleLabel->setGeometry(pad, y, inner, h);
        y += h + 12;
    } else {
        y = 20;
    }
    const QList<QPushButton *> bs = buttons();
    for (int i = 0; i < bs.size(); ++i) {
        // Sets cancel apart by 10 extra pixels, unless it is the first button and has nothing
        // above it.
        if (i == cancelButtonIndex() && i > 0)
            y += 10;
        bs[i]->setGeometry(pad, y, inner, 44);
        y += 44 + 8;
    }
    return QSize(windowWidth, y + 12);
}

void ActionSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    if (m_style == Style::Default) {
        g.setColorAt(0, QColor(236, 239, 244, 250));
        g.setColorAt(1, QColor(206, 212, 222, 250));
    } else {
        const int a = m_style == Style::BlackTranslucent ? 215 : 255;
        g.setColorAt(0, QColor(44, 46, 52, a));
        g.setColorAt(1, QColor(12, 12, 14, a));
    }
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, m_style == Style::Default ? 200 : 60));
    p.drawLine(0, 0, width(), 0);
}

void ActionSheet::notifyClicked(int index) {
    // The delegate may be null. It is not owned, so it must outlive the sheet or be cleared with
    // setDelegate().
    if (m_delegate)
        m_delegate->actionSheetClickedButtonAtIndex(this, index);
}

void ActionSheet::notifyDismissed(int index) {
    if (m_delegate)
        m_delegate->actionSheetDidDismissWithButtonIndex(this, index);
}

} // namespace platform
