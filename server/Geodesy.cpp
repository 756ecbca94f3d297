/*
 * Moves a WGS-84 position to GCJ-02: two fixed series give the shift in metres north and east,
 * which is then turned into degrees on the Krasovsky ellipsoid.
 */
#include "Geodesy.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kA = 6378245.0;               // Krasovsky 1940 semi-major axis
constexpr double kEe = 0.00669342162296594323; // its eccentricity squared

// A plain rectangle whose edges count as inside.
bool outsideChina(double lat, double lng) {
    return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

double offsetLat(double x, double y) {
    // West of 105 degrees x is negative; without fabs the root would be NaN.
    double r =
        -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double offsetLng(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

} // namespace

// Inputs are copies, so the outputs may point at the caller's own lat and lng, as
// positionCorrection does.
void Geodesy::wgs84ToGcj02(double lat, double lng, double *outLat, double *outLng) {
    if (outsideChina(lat, lng)) {
        *outLat = lat;
        *outLng = lng;
        return;
    }
    // Longitude goes first: 39.9, 116.4 gives x = 11.4, y = 4.9.
    double dLat = offsetLat(lng - 105.0, lat - 35.0);
    double dLng = offsetLng(lng - 105.0, lat - 35.0);
    const double radLat = lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Divides by the metres in one degree along the meridian, about 110,576 at the equator.
    dLat = (dLat * 180.0) / ((kA * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    // Parallels shrink with cos(lat), which the rectangle keeps well above zero.
    dLng = (dLng * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    *outLat = lat + dLat;
    *outLng = lng + dLng;
}
