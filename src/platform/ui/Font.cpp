#include "platform/ui/Font.h"

namespace platform {

QString systemFontFamily() {
    return QStringLiteral("WenQuanYi Micro Hei");
}

QString emojiFontFamily() {
    return QStringLiteral("Noto Color Emoji");
}

QFont fontWithName(const QString &family, qreal size) {
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(size)));
    // Families that do not exist resolve through the substitutions; keep a
    // CJK-capable fallback in the list in any case, and a colour emoji font
    // for the pictures people put into their nicknames.
    font.setFamilies(QStringList{family, systemFontFamily(), emojiFontFamily()});
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont systemFontOfSize(qreal size) {
    return fontWithName(systemFontFamily(), size);
}

QFont boldSystemFontOfSize(qreal size) {
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

} // namespace platform
