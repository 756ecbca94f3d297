#include "platform/ui/Label.h"

#include "platform/ui/Font.h"

#include <QPainter>

namespace platform {

Label::Label(QWidget *parent) : Label(QString(), parent) {}

Label::Label(const QString &text, QWidget *parent) : QLabel(text, parent), m_textColor(Qt::black) {
    setObjectName(QStringLiteral("qvLabel"));
    setFont(systemFontOfSize(17));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Label::setTextColor(const QColor &color) {
    m_textColor = color;
    update();
}

void Label::setBackgroundColor(const QColor &color) {
    m_backgroundColor = color;
    update();
}

void Label::setTextAlignment(Qt::Alignment alignment) {
    setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void Label::setNumberOfLines(int lines) {
    m_lines = lines;
    setWordWrap(lines != 1);
    update();
}

void Label::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void Label::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        p.fillRect(rect(), m_backgroundColor);
    if (text().isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(m_highlighted ? m_highlightedColor
                           : (m_textColor.isValid() ? m_textColor : QColor(Qt::black)));
    const QRect r = contentsRect();
    if (m_lines == 1) {
        const QString t = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        p.drawText(r, int(alignment()), t);
    } else {
        p.drawText(r, int(alignment()) | Qt::TextWordWrap, text());
    }
}

} // namespace platform
