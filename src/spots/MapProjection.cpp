// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapProjection.h"

#include <cmath>
#include <numbers>

namespace lumi {

AzimuthalEquidistant::AzimuthalEquidistant(double latDeg, double lonDeg)
    : m_lon(lonDeg * kRad)
    , m_sinLat(std::sin(latDeg * kRad))
    , m_cosLat(std::cos(latDeg * kRad))
{
}

QPointF AzimuthalEquidistant::project(double latDeg, double lonDeg) const
{
    const double lat = latDeg * kRad;
    const double dLon = lonDeg * kRad - m_lon;
    const double sinLat = std::sin(lat), cosLat = std::cos(lat);
    // The point in the centre's frame: east, north, and along the centre.
    const double east = cosLat * std::sin(dLon);
    const double north = m_cosLat * sinLat - m_sinLat * cosLat * std::cos(dLon);
    const double along = m_sinLat * sinLat + m_cosLat * cosLat * std::cos(dLon);
    const double across = std::hypot(east, north);
    // atan2 keeps the angle exact near the centre and the antipode, where
    // acos of the dot product loses it.
    const double arc = std::atan2(across, along);
    if (across < 1e-12)
        return QPointF(0, along > 0 ? 0 : edgeKm());
    const double r = arc * kEarthRadiusKm / across;
    return QPointF(east * r, north * r);
}

double AzimuthalEquidistant::edgeKm()
{
    return std::numbers::pi * kEarthRadiusKm;
}

} // namespace lumi
