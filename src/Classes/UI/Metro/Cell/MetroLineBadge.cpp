#include "Classes/UI/Metro/Cell/MetroLineBadge.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {
const QColor kNoColour(150, 150, 150);
const QColor kDarkText(50, 50, 50);

bool isLight(const QColor &colour) {
    // Relative luminance, close enough for choosing a text colour.
    const double y = 0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF();
    return y > 0.68;
}

void paint(platform::Label *badge, const QString &text, const QColor &colour) {
    const QColor background = colour.isValid() ? colour : kNoColour;
    badge->setText(text);
    badge->setBackgroundColor(background);
    badge->setTextColor(isLight(background) ? kDarkText : QColor(Qt::white));
    badge->setVisible(true);
}
} // namespace

void MetroLineBadge::apply(platform::Label *badge, const MetroLine &line) {
    if (badge)
        paint(badge, line.shortLineName(), line.lineColor());
}

void MetroLineBadge::fill(const QList<platform::Label *> &badges, const QList<MetroLine> &lines) {
    for (platform::Label *badge : badges)
        badge->setVisible(false);
    if (badges.isEmpty())
        return;
    const bool overflow = lines.size() > badges.size();
    const int shown = overflow ? int(badges.size()) - 1 : int(lines.size());
    for (int i = 0; i < shown; ++i)
        apply(badges[i], lines[i]);
    if (overflow)
        paint(badges.last(), QStringLiteral("+%1").arg(lines.size() - shown), kNoColour);
}

platform::Label *MetroLineBadge::create(QWidget *parent, const QRect &frame) {
    auto *badge = new platform::Label(parent);
    badge->setGeometry(frame);
    badge->setFont(platform::boldSystemFontOfSize(11));
    badge->setTextAlignment(Qt::AlignHCenter);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setVisible(false);
    return badge;
}
