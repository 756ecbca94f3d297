#pragma once

// Receives the position the user chose by hand on the map.
class BSMapPositionViewControllerDelegate {
public:
    virtual ~BSMapPositionViewControllerDelegate() = default;
    virtual void mapDidPosition(float lat, float lng) = 0;
};
