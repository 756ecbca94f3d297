#pragma once

#include <memory>

namespace platform {
class MapViewLinesLayer;
}

// The current city's lines and stations under every map of the app (the
// positioning maps included), so a map is readable with no tiles and no
// network. One layer is shared by all maps and rebuilt only when another city,
// or changed line data, is shown.
namespace CityLinesMapLayer {

// Makes the city's lines the maps' shared layer, replacing another city's.
// Cheap when they are already shown; a city without lines removes the layer.
void showCity(int cityId);

// The registered layer; null while none is.
std::shared_ptr<platform::MapViewLinesLayer> layer();

} // namespace CityLinesMapLayer
