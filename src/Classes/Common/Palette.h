#pragma once

#include <QColor>

// The colours of the app's own look, each in one place. (The platform layer
// draws its controls with colours of its own; the app's background colour is
// a process-wide setting in BSCommon.)
namespace Palette {

// Texts of the metro lists, cells and menus.
inline constexpr QColor kListText(80, 80, 80);
// Labels of the account and settings forms; the login form's field names a
// shade darker, its hints lighter.
inline constexpr QColor kFormText(60, 60, 60);
inline constexpr QColor kFormStrongText(40, 40, 40);
inline constexpr QColor kFormHint(110, 110, 110);
// The registration screen's navigation bar.
inline constexpr QColor kRegistrationTint(212, 189, 6);
// Behind the line map while it is empty or loading.
inline constexpr QColor kMapBackground(238, 238, 238);

} // namespace Palette
