#pragma once

#include "MetroData.h"

#include <QImage>
#include <QStringList>

namespace datagen {

// The city's metro logo: a rounded badge with the city's name in Chinese.
QImage drawLogo(const City &city);

// The line map: every line drawn to scale from its station positions in its
// colour, station names, a legend, a scale bar and the data credit. At least
// 2000 pixels wide.
QImage drawLineMap(const City &city);

bool savePng(const QImage &image, const QString &path, QString *error);

// Fails when the map font is not installed (text would come out as boxes).
bool checkMapFont(QString *error);

// Station and line names with characters the map font cannot draw.
QStringList namesWithoutGlyphs(const QList<City> &cities);

} // namespace datagen
