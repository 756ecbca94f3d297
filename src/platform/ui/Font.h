#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace platform {

// Fonts in points of the 320-point-wide phone frame (one point is one
// device-independent pixel; high-density screens scale them crisply).
// Requested families that the machine lacks, such as "STHeitiSC-Medium",
// fall back to WenQuanYi Micro Hei (installed by Appearance::install), and
// emoji to Noto Color Emoji.
QFont fontWithName(const QString &family, qreal size);
QFont systemFontOfSize(qreal size);
QFont boldSystemFontOfSize(qreal size);

// The family every widget of the shell uses.
QString systemFontFamily();
// Last in every font's fallback list: draws emoji (fonts-noto-color-emoji).
QString emojiFontFamily();

} // namespace platform
