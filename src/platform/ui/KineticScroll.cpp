/*
 * Computes the position and speed of a decaying scroll in closed form, so any time can be asked
 * for in any order.
 */
#include "platform/ui/KineticScroll.h"

#include <cmath>

namespace platform {

namespace {
// v(t) = v0 * 0.998^t = v0 * exp(-t / tau).
const double kTau = -1.0 / std::log(0.998);
constexpr double kStopSpeed = 0.01;
} // namespace

double KineticScroll::position(double ms) const {
    return m_from + m_velocity * kTau * (1 - std::exp(-ms / kTau));
}

double KineticScroll::velocity(double ms) const {
    return m_velocity * std::exp(-ms / kTau);
}

bool KineticScroll::isFinished(double ms) const {
    return std::abs(velocity(ms)) < kStopSpeed;
}

// The limit of position(): from 100 at 2 points/ms it is about 100 + 2 * 499.5 = 1099.
double KineticScroll::restingPosition() const {
    return m_from + m_velocity * kTau;
}

} // namespace platform
