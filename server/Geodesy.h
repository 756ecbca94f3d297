#pragma once

// Datum conversions for the position correction.
namespace Geodesy {

// The published WGS-84 to GCJ-02 transform; positions outside mainland China
// come back unchanged, as the transform defines.
void wgs84ToGcj02(double lat, double lng, double *outLat, double *outLng);

} // namespace Geodesy
