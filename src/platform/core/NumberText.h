#pragma once

#include <QVariant>

#include <optional>

namespace platform {

// The 32-bit integer a stored preference value stands for: a number (a
// fraction is cut toward zero), or a text that is exactly an integer, spaces
// around allowed. Anything else, out-of-range values included, has none.
std::optional<int> integerValue(const QVariant &value);

} // namespace platform
