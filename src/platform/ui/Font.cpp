#include "platform/ui/Font.h"

namespace platform {

QString systemFontFamily() {
    return QStringLiteral("WenQuanYi Micro Hei");
}

QFont fontWithName(const QString &family, qreal size) {
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(size)));
    // Families that do not exist resolve through the substitutions; keep a
    // CJK-capable fallback in the list in any case.
    font.setFamilies(QStringList{family, systemFontFamily()});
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
