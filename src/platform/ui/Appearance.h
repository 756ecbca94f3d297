#pragma once

#include <QString>

namespace platform {

// The shell's look: font substitutions (requested families that the machine
// lacks fall back to WenQuanYi Micro Hei), the application font and the style
// sheet from the resources (":/styles/shell.qss"). Called by
// Application::setUp; safe to call more than once.
class Appearance {
public:
    static void install();
    static QString styleSheetPath();
};

} // namespace platform
