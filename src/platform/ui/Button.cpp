/*
 * Sets up a push button with the shell's font and style sheet, and sizes its icon from the image.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Font.h"

#include <QPixmap>

namespace platform {

Button::Button(Type type, QWidget *parent) : QPushButton(parent), m_type(type) {
    setObjectName(type == Type::Custom ? QStringLiteral("qvCustomButton")
                                       : QStringLiteral("qvButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(boldSystemFontOfSize(15));
    Appearance::styleControl(this, QStringLiteral("button"));
}

void Button::setImage(const QImage &image) {
    m_image = image;
    const QPixmap pm = QPixmap::fromImage(image);
    setIcon(QIcon(pm));
    // Icon sizes are in points: a 60x60 pixel image with ratio 2 gives a 30x30 icon.
    setIconSize(pm.isNull() ? QSize() : (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize());
}

} // namespace platform
