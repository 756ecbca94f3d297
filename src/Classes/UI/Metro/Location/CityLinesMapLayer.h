#pragma once

#include <memory>

class QWidget;

namespace platform {
class MapViewLinesLayer;
}

// The current city's lines and stations under every map of the app (the
// positioning maps included), so a map is readable with no tiles and no
// network. One layer is shared by all maps and rebuilt only when another city,
// or changed line data, is shown.
namespace CityLinesMapLayer {

// Makes the city's lines the maps' shared layer, replacing another city's.
// One read of what the maps draw; the layer is kept when the city's lines
// and their versions are what it shows. A city without lines removes it.
void showCity(int cityId);

// showCity once the next frame that paints widget has been painted, so the
// read never delays that frame. A later call before that paint replaces the
// city; a widget that is never painted never builds the layer (a map screen
// shows the city itself when it opens).
void showCityAfterPaint(QWidget *widget, int cityId);

// The registered layer; null while none is.
std::shared_ptr<platform::MapViewLinesLayer> layer();

} // namespace CityLinesMapLayer
