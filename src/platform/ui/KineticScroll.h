#pragma once

namespace platform {

// The motion of a list flicked and let go, as on the phone: it goes on at the
// speed of the flick and slows down smoothly (the speed falls by 0.2 % every
// millisecond) until it is too slow to see. Positions and speeds are in
// points and points per millisecond; times in milliseconds since the start.
class KineticScroll {
public:
    KineticScroll() = default;
    KineticScroll(double from, double velocity) : m_from(from), m_velocity(velocity) {}

    double position(double ms) const;
    double velocity(double ms) const;
    // True once the speed has fallen below what a rider can see.
    bool isFinished(double ms) const;
    // Where it comes to rest.
    double restingPosition() const;

private:
    double m_from = 0;
    double m_velocity = 0;
};

} // namespace platform
