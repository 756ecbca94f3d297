#pragma once

#include <QColor>
#include <QLabel>

namespace platform {

// A text label. Colours are set directly (text, background; an invalid or
// fully transparent background is clear), the alignment is horizontal text
// alignment with vertical centring, numberOfLines 0 wraps without limit.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    Qt::Alignment textAlignment() const { return alignment() & Qt::AlignHorizontal_Mask; }
    void setTextAlignment(Qt::Alignment alignment);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // While highlighted (its cell is selected) the text shows in the
    // highlighted colour, white unless set.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QColor highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const QColor &color) { m_highlightedColor = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor;
    QColor m_backgroundColor;
    int m_lines = 1;
    bool m_highlighted = false;
    QColor m_highlightedColor = Qt::white;
};

} // namespace platform
