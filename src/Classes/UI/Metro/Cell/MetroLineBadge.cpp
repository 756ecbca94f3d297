/*
 * Turns metro lines into small coloured labels. The line list is first thinned with sameLine, then
 * each remaining line goes through paint, which sets the text and colours, sizes the label to its
 * text and shows it. Placing the labels is a separate step that adds up their widths, so it has to
 * come after filling. The only state is what the labels themselves hold.
 */
#include "Classes/UI/Metro/Cell/MetroLineBadge.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QFontMetricsF>

namespace {
const QColor kNoColour(150, 150, 150);
const QColor kDarkText(50, 50, 50);
// Space kept between the text and the badge's sides.
constexpr int kPadding = 2;

bool isLight(const QColor &colour) {
    // Relative luminance, close enough for choosing a text colour.
    const double y = 0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF();
    // The grey used for lines without a colour gives about 0.59 and so gets white text; pure
    // yellow gives about 0.89 and gets dark text.
    return y > 0.68;
}

// The largest font from the normal size down to the minimum that fits the
// normal width, else the minimum on a badge as wide as the text needs (up
// to the maximum).
void fit(platform::Label *badge) {
    const QString text = badge->text();
    QFont font = platform::boldSystemFontOfSize(MetroLineBadge::FontSize);
    int width = MetroLineBadge::Width;
    // Only sizes 11 and 10 are tried. A text that still needs 41.3 pixels at 10 gets a badge 42
    // wide, and one that needs 70 is held at 60.
    for (int size = MetroLineBadge::FontSize; size >= MetroLineBadge::MinimumFontSize; --size) {
        font.setPixelSize(size);
        const qreal needed = QFontMetricsF(font).horizontalAdvance(text) + 2 * kPadding;
        if (needed <= MetroLineBadge::Width)
            break;
        if (size == MetroLineBadge::MinimumFontSize)
            width = qMin(MetroLineBadge::MaxWidth, int(std::ceil(needed)));
    }
    badge->setFont(font);
    badge->resize(width, MetroLineBadge::Height);
}

void paint(platform::Label *badge, const QString &text, const QColor &colour) {
    const QColor background = colour.isValid() ? colour : kNoColour;
    badge->setText(text);
    badge->setBackgroundColor(background);
    badge->setTextColor(isLight(background) ? kDarkText : QColor(Qt::white));
    // Must follow setText, because fit measures the text it reads back from the label.
    fit(badge);
    badge->setVisible(true);
}
} // namespace

bool MetroLineBadge::sameLine(const MetroLine &a, const MetroLine &b) {
    if (a.lineId() == b.lineId())
        return true;
    // Two invalid colours compare equal, as do two empty names, so both are ruled out first;
    // otherwise lines lacking this data would merge into one.
    return !a.shortLineName().isEmpty() && a.shortLineName() == b.shortLineName() &&
           a.lineColor().isValid() && a.lineColor() == b.lineColor();
}

QList<MetroLine> MetroLineBadge::distinctLines(const QList<MetroLine> &lines) {
    QList<MetroLine> out;
    for (const MetroLine &line : lines) {
        const bool seen = std::any_of(out.cbegin(), out.cend(),
                                      [&](const MetroLine &kept) { return sameLine(kept, line); });
        if (!seen)
            out << line;
    }
    return out;
}

void MetroLineBadge::apply(platform::Label *badge, const MetroLine &line) {
    if (badge)
        paint(badge, line.shortLineName(), line.lineColor());
}

void MetroLineBadge::fill(const QList<platform::Label *> &badges, const QList<MetroLine> &lines) {
    for (platform::Label *badge : badges)
        badge->setVisible(false);
    if (badges.isEmpty())
        return;
    const QList<MetroLine> distinct = distinctLines(lines);
    const bool overflow = distinct.size() > badges.size();
    // Six distinct lines on four badges: three are shown by name and the last badge reads "+3".
    const int shown = overflow ? int(badges.size()) - 1 : int(distinct.size());
    for (int i = 0; i < shown; ++i)
        apply(badges[i], distinct[i]);
    if (overflow)
        paint(badges.last(), QStringLiteral("+%1").arg(distinct.size() - shown), kNoColour);
}

int MetroLineBadge::layoutRow(const QList<platform::Label *> &badges, int right, int y) {
    int x = right;
    for (auto it = badges.crbegin(); it != badges.crend(); ++it) {
        platform::Label *badge = *it;
        // isHidden looks at the badge's own flag, not at whether its window is on screen, so rows
        // can be measured in a cell that is never shown.
        if (badge->isHidden())
            continue;
        x -= badge->width();
        badge->move(x, y);
        x -= Gap;
    }
    // The loop takes off one Gap too many. Two badges 30 wide with right at 310 land at 280 and
    // 246, x ends at 242, and 246 is returned.
    return x == right ? right : x + Gap;
}

platform::Label *MetroLineBadge::create(QWidget *parent, const QRect &frame) {
    auto *badge = new platform::Label(parent);
    badge->setGeometry(frame);
    badge->setFont(platform::boldSystemFontOfSize(FontSize));
    badge->setTextAlignment(Qt::AlignHCenter);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setVisible(false);
    return badge;
}
