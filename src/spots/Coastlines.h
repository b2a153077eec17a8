// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPolygonF>

namespace lumi {

// The land's outline as lines of (longitude, latitude) in degrees, from the
// file scripts/coastlines.py makes. A file that is not one gives no lines;
// one cut short keeps the lines read before the cut.
QList<QPolygonF> readCoastlines(const QByteArray &data);

// The outline compiled into the program (Natural Earth, 1:110m), read once.
const QList<QPolygonF> &coastlines();

} // namespace lumi
