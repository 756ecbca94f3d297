#pragma once

#include <QString>

// Listener of the position service. cityStreet is optional: a listener that
// wants addresses overrides respondsToCityStreet to say so, and only then does
// the service spend a request on reverse geocoding.
class BSPositionDelegate {
public:
    virtual ~BSPositionDelegate() = default;
    virtual bool respondsToCityStreet() const { return false; }
    // A street address, an empty string when none was found, or
    // "连接网络失败，无法定位！" without network. Called on the main thread.
    virtual void cityStreet(const QString &street) {}
};
