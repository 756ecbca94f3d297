/*
 * Breaks, shrinks and elides text, then draws the resulting lines itself. Painting, height and the
 * displayed font and lines all go through fit(), so they agree for the same width. fitText()
 * caches what fitTextOnce() works out, and that in turn relies on wrapText() for line breaks.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Font.h"

#include <QPainter>
#include <QTextLayout>

namespace platform {

namespace {

// Closing punctuation that must not begin a line (it stays with the
// character before it).
bool opensNoLine(QChar c) {
    static const QString closing = QStringLiteral("！，。？、；：）」』》〉】〕〗”’…");
    return closing.contains(c);
}

// A font set in points reports a pixel size of -1; its point size is then used as it stands.
qreal pixelSize(const QFont &font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

} // namespace

Label::Label(QWidget *parent) : Label(QString(), parent) {}

Label::Label(const QString &text, QWidget *parent) : QLabel(text, parent), m_textColor(Qt::black) {
    setObjectName(QStringLiteral("qvLabel"));
    setFont(systemFontOfSize(17));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Taps pass through to the widget underneath, so a label never blocks its container.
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

// Only the horizontal part is taken; the text goes back to being centred vertically.
void Label::setTextAlignment(Qt::Alignment alignment) {
    setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void Label::setNumberOfLines(int lines) {
    m_lines = lines;
    // Every count but 1 wraps, 0 (unlimited) included. With word wrap on, QLabel also tells
    // layouts that its height depends on its width.
    setWordWrap(lines != 1);
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    m_adjusts = adjusts;
    update();
}

void Label::setMinimumFontSize(qreal size) {
    m_minimumFontSize = size;
    update();
}

void Label::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

// Each newline starts a paragraph that is laid out on its own. An empty paragraph yields an empty
// line, so blank lines keep their height.
QStringList Label::wrapText(const QString &text, const QFont &font, int width) {
    QStringList out;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        if (para.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(para, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax(1, width));
            const int start = line.textStart();
            const int end = start + line.textLength();
            // The next line would begin with closing punctuation. With "你好吗。" and room for three
            // characters, end is 3 and keep goes back to 2: the lines become "你好" and "吗。".
            if (end < para.size() && opensNoLine(para.at(end))) {
                // Carry the last character (before any spaces) down with the
                // punctuation, and any punctuation right before it as well.
                int keep = end;
                while (keep > start && para.at(keep - 1).isSpace())
                    --keep;
                --keep;
                // Stopping on a low surrogate would split a character in two, so step back to its
                // first half.
                while (keep > start &&
                       (opensNoLine(para.at(keep)) || para.at(keep).isLowSurrogate()))
                    --keep;
                // If nothing would remain on this line, the original break stays; a line without
                // characters would make no progress.
                if (keep > start)
                    line.setNumColumns(keep - start);
            }
            // The length is read again because setNumColumns may have shortened the line. Trailing
            // spaces go, as they would shift centred or right-aligned text.
            QString shown = para.mid(line.textStart(), line.textLength());
            while (!shown.isEmpty() && shown.back().isSpace())
                shown.chop(1);
            out << shown;
        }
        layout.endLayout();
    }
    return out;
}

Label::Fitting Label::fit(int width) const {
    return fitText(text(), font(), width, m_lines, m_adjusts, m_minimumFontSize);
}

namespace {

// What a fitting depends on. The same text in the same font and box fits the
// same way every time, so fittings are kept: measuring shapes the text once
// per candidate size, and lists ask for the same rows again and again.
struct FitKey {
    // Every input of fitTextOnce() must be a field here and take part in the comparison, or labels
    // with different settings would share a result.
    QString text;
    QFont font;
    int width;
    int numberOfLines;
    bool adjustsFontSize;
    qreal minimumFontSize;
    bool operator==(const FitKey &o) const {
        return width == o.width && numberOfLines == o.numberOfLines &&
               adjustsFontSize == o.adjustsFontSize && minimumFontSize == o.minimumFontSize &&
               text == o.text && font == o.font;
    }
};

size_t qHash(const FitKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.font, k.width, k.numberOfLines, k.adjustsFontSize,
                      k.minimumFontSize);
}

constexpr qsizetype kKeptFittings = 4096;

Label::Fitting fitTextOnce(const QString &t, const QFont &font, int width, int numberOfLines,
                           bool adjustsFontSize, qreal minimumFontSize);

} // namespace

Label::Fitting Label::fitText(const QString &t, const QFont &font, int width, int numberOfLines,
                              bool adjustsFontSize, qreal minimumFontSize) {
    // Per thread: fonts are measured on whichever thread asks.
    thread_local QHash<FitKey, Fitting> kept;
    FitKey key{t, font, width, numberOfLines, adjustsFontSize, minimumFontSize};
    if (const auto found = kept.constFind(key); found != kept.cend())
        return *found;
    Fitting f = fitTextOnce(t, font, width, numberOfLines, adjustsFontSize, minimumFontSize);
    // A full cache is emptied as a whole, which bounds memory without tracking which entries are
    // in use.
    if (kept.size() >= kKeptFittings)
        kept.clear();
    kept.insert(std::move(key), f);
    return f;
}

namespace {

Label::Fitting fitTextOnce(const QString &t, const QFont &font, int width, int numberOfLines,
                           bool adjustsFontSize, qreal minimumFontSize) {
    // Empty text gives no lines at all, so callers must not assume a first line.
    Label::Fitting f{font, {}};
    if (t.isEmpty())
        return f;
    const bool wraps = numberOfLines != 1;
    // Text with explicit line breaks is never shrunk, only wrapped or elided.
    if (adjustsFontSize && !t.contains(QLatin1Char('\n'))) {
        const int base = qRound(pixelSize(f.font));
        // A minimum of 0 or less turns shrinking off, and one above the base is capped. Base 17
        // with minimum 12 tries 17 down to 12.
        const int least = minimumFontSize > 0 ? qMin(base, qRound(minimumFontSize)) : base;
        auto sized = [&](int size) {
            QFont shrunk = f.font;
            shrunk.setPixelSize(size);
            return shrunk;
        };
        // One line, as large as fits.
        for (int size = base; size >= least; --size) {
            // Wrapping labels try this as well, so one line at size 12 wins over two lines at size
            // 17.
            if (QFontMetricsF(sized(size)).horizontalAdvance(t) <= width) {
                f.font = sized(size);
                f.lines << t;
                return f;
            }
        }
        // Then as few lines as the label allows (two when unlimited), as large
        // as fits; past that, the smallest size on as many lines as it takes.
        if (wraps) {
            const int preferred = numberOfLines > 0 ? numberOfLines : 2;
            for (int size = base; size >= least; --size) {
                const QStringList lines = Label::wrapText(t, sized(size), width);
                if (lines.size() <= preferred) {
                    f.font = sized(size);
                    f.lines = lines;
                    return f;
                }
            }
        }
        // No size fitted: go on with the smallest, to be elided or wrapped below.
        f.font = sized(least);
    }
    const QFontMetrics fm(f.font);
    if (!wraps) {
        f.lines << fm.elidedText(t, Qt::ElideRight, width);
        return f;
    }
    f.lines = Label::wrapText(t, f.font, width);
    if (numberOfLines > 0 && f.lines.size() > numberOfLines) {
        // The last allowed line takes all remaining text, so that the ellipsis falls at its right
        // edge. With five lines and three allowed, lines three to five are joined and cut.
        const QString rest = f.lines.mid(numberOfLines - 1).join(QString());
        f.lines.resize(numberOfLines);
        f.lines.last() = fm.elidedText(rest, Qt::ElideRight, width);
    }
    return f;
}

} // namespace

QFont Label::displayedFont() const {
    return fit(contentsRect().width()).font;
}

QStringList Label::displayedLines() const {
    return fit(contentsRect().width()).lines;
}

int Label::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const Fitting f = fit(width - m.left() - m.right());
    // An empty label still reserves one line, so its height does not collapse.
    const int lines = qMax(1, int(f.lines.size()));
    return lines * QFontMetrics(f.font).lineSpacing() + m.top() + m.bottom();
}

// QLabel's own painting is not called: it would draw the unfitted text.
void Label::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        p.fillRect(rect(), m_backgroundColor);
    if (text().isEmpty())
        return;
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_highlighted ? m_highlightedColor
                           : (m_textColor.isValid() ? m_textColor : QColor(Qt::black)));
    const QRect r = contentsRect();
    const Fitting f = fit(r.width());
    p.setFont(f.font);
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (f.lines.size() == 1) {
        p.drawText(r, int(horizontal | (alignment() & Qt::AlignVertical_Mask)), f.lines.first());
        return;
    }
    const int step = QFontMetrics(f.font).lineSpacing();
    const int block = step * int(f.lines.size());
    // The block is centred by default: three lines of 20 in a height of 100 start 20 down. A block
    // taller than the label starts at the top, so its first lines stay visible. For bottom
    // alignment, QRect::bottom() is one less than top plus height, hence the + 1.
    int y = r.top() + (r.height() - block) / 2;
    if (alignment() & Qt::AlignTop || block > r.height())
        y = r.top();
    else if (alignment() & Qt::AlignBottom)
        y = r.bottom() + 1 - block;
    for (const QString &line : f.lines) {
        p.drawText(QRect(r.left(), y, r.width(), step), int(horizontal | Qt::AlignVCenter), line);
        y += step;
    }
}

} // namespace platform
