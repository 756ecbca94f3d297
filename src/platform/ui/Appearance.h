#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace platform {

// The shell's look: font substitutions (requested families that the machine
// lacks fall back to WenQuanYi Micro Hei) and the application font, installed
// by Application::setUp (safe to call more than once); the plain grounds of
// the frame and the screens; and the style sheets of the controls that one
// draws (":/styles/<control>.qss"). A sheet sits only on the controls it
// styles, never on the application: every widget under a sheet is handled by
// Qt's style-sheet style, which costs it time when it is polished and
// painted, so a screen of plain widgets (the home screen) pays nothing.
class Appearance {
public:
    static void install();

    // Sets the sheet of one kind of control on widget (which it styles with
    // its children), after the rule that sets every text under it in the
    // shell's family.
    static void styleControl(QWidget *widget, const QString &control);

    // A plain ground: widget is filled with colour before it paints itself.
    static void setGround(QWidget *widget, const QColor &colour);
    // Around and between the screens: the window and its screen area.
    static QColor frameGround();
    // Under every screen's content.
    static QColor screenGround();
};

} // namespace platform
