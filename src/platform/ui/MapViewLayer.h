#pragma once

#include "platform/ui/MapViewProjection.h"

class QPainter;

namespace platform {

// Something the app draws on a map (its lines and stations, say). Layers
// paint in the order they were added, above the background and grid and
// below the user's location.
class MapViewLayer {
public:
    virtual ~MapViewLayer() = default;
    virtual void paint(QPainter &painter, const MapViewProjection &projection) = 0;
};

} // namespace platform
