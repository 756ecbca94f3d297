#pragma once

#include <QColor>
#include <QLabel>

namespace platform {

// A text label. Colours are set directly (text, background; an invalid or
// fully transparent background is clear), the alignment is horizontal text
// alignment with vertical centring, numberOfLines 0 wraps without limit.
//
// As on the phone, a text too wide for one line can shrink to fit
// (adjustsFontSizeToFitWidth, down to minimumFontSize); a label of more than
// one line then wraps it onto as few lines as it may use (two when it may use
// any number), as large as fits, and past that at the smallest size onto as
// many lines as it takes. Wrapped lines never start with
// closing Chinese punctuation ("！", "，", "。" and the like): the character
// before it goes down with it. Only what is left over past the last line
// ends in "…".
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
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    // In points; 0 keeps the label's own size.
    qreal minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(qreal size);
    // While highlighted (its cell is selected) the text shows in the
    // highlighted colour, white unless set.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QColor highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const QColor &color) { m_highlightedColor = color; }

    // What the label draws at its present width: the font (after shrinking)
    // and the text of each line as shown (a cut line ends in "…").
    QFont displayedFont() const;
    QStringList displayedLines() const;
    // The height the whole text needs at width (as many lines as it may use).
    int heightForWidth(int width) const override;

    // Lays text out in lines of at most width pixels with the same rules
    // (word boundaries, else anywhere; no closing punctuation at the start of
    // a line; line feeds kept). Each entry is one line's text.
    static QStringList wrapText(const QString &text, const QFont &font, int width);

    // How a text is fitted into width: the font after shrinking (down to
    // minimumFontSize when shrinking is asked for) and the lines drawn
    // (numberOfLines 0: as many as it takes).
    struct Fitting {
        QFont font;
        QStringList lines;
    };
    static Fitting fitText(const QString &text, const QFont &font, int width, int numberOfLines,
                           bool adjustsFontSize, qreal minimumFontSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fitting fit(int width) const;

    QColor m_textColor;
    QColor m_backgroundColor;
    int m_lines = 1;
    bool m_adjusts = false;
    qreal m_minimumFontSize = 0;
    bool m_highlighted = false;
    QColor m_highlightedColor = Qt::white;
};

} // namespace platform
