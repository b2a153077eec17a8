// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <numbers>
#include <optional>

namespace lumi {

// Radians in a degree, for the great circles and the map.
inline constexpr double kRad = std::numbers::pi / 180.0;

// A place on the Earth, in degrees: north and east positive.
struct GeoPoint
{
    double lat = 0;
    double lon = 0;
};

// The centre of a 4- or 6-character Maidenhead square ("JO22", "JO22ab",
// either case); nothing for any other text.
std::optional<GeoPoint> locatorCentre(const QString &locator);

// Along the great circle on a sphere of the Earth's mean radius, as the WSPR
// database reckons its distances.
inline constexpr double kEarthRadiusKm = 6371.0;
double distanceKm(const GeoPoint &from, const GeoPoint &to);
// The initial bearing from `from` towards `to`, 0 (north) to under 360,
// clockwise; 0 where it is undefined (the same point, a pole, the antipode).
double bearingDeg(const GeoPoint &from, const GeoPoint &to);

} // namespace lumi
