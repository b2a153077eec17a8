// SPDX-License-Identifier: GPL-3.0-or-later
#include "Geo.h"

#include "common/Station.h"

#include <algorithm>
#include <cmath>

namespace lumi {

std::optional<GeoPoint> locatorCentre(const QString &locator)
{
    QString loc, why;
    if (!checkLocator(locator, &loc, &why))
        return std::nullopt;
    const QString up = loc.toUpper();
    // Field 20 x 10 degrees, square 2 x 1, subsquare 5' x 2.5'.
    double lon = -180.0 + (up[0].unicode() - u'A') * 20.0 + (up[2].unicode() - u'0') * 2.0;
    double lat = -90.0 + (up[1].unicode() - u'A') * 10.0 + (up[3].unicode() - u'0') * 1.0;
    if (up.size() == 6) {
        lon += (up[4].unicode() - u'A') * (2.0 / 24.0) + 1.0 / 24.0;
        lat += (up[5].unicode() - u'A') * (1.0 / 24.0) + 0.5 / 24.0;
    } else {
        lon += 1.0;
        lat += 0.5;
    }
    return GeoPoint{lat, lon};
}

double distanceKm(const GeoPoint &from, const GeoPoint &to)
{
    // Haversine: well conditioned for near points; clamped for the antipode.
    const double p1 = from.lat * kRad, p2 = to.lat * kRad;
    const double dp = p2 - p1, dl = (to.lon - from.lon) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * kEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, std::max(0.0, h))));
}

double bearingDeg(const GeoPoint &from, const GeoPoint &to)
{
    const double p1 = from.lat * kRad, p2 = to.lat * kRad;
    const double dl = (to.lon - from.lon) * kRad;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    if (std::abs(x) < 1e-12 && std::abs(y) < 1e-12)
        return 0;
    double deg = std::atan2(y, x) / kRad;
    if (deg < 0)
        deg += 360.0;
    return deg >= 360.0 ? 0.0 : deg;
}

} // namespace lumi
