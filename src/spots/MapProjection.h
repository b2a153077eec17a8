// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spots/Geo.h"

#include <QPointF>

namespace lumi {

// The azimuthal equidistant projection centred on a station: every point lies
// in its true direction from the station, at its true great-circle distance.
// The whole Earth fills a disc of radius pi * R; the antipode is its rim.
class AzimuthalEquidistant
{
public:
    AzimuthalEquidistant(double latDeg, double lonDeg);

    // km east (x) and north (y) of the centre. Always finite: the antipode,
    // which has no direction, is put on the rim due north.
    QPointF project(double latDeg, double lonDeg) const;

    static double edgeKm();

private:
    double m_lon;
    double m_sinLat, m_cosLat;
};

} // namespace lumi
