#pragma once

#include "MetroData.h"

#include <QByteArray>

namespace datagen {

// The server's catalogue: every city as it is now, in the answer keys the
// server sends, with versions and image paths (format in tools/README.md).
QByteArray catalogueJson(const QList<City> &cities);

} // namespace datagen
