// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconLog.h"
#include "common/Station.h"
#include "spots/SpotTypes.h"

#include <QList>
#include <QString>

namespace lumi {

// The database's band of a dial frequency: whole MHz (7 for 40 m, 14 for
// 20 m), 0 for the MF band (630 m) and -1 for LF (2200 m).
int databaseBand(qint64 dialHz);

// Each start joined with the spots of its slot (the minute it began in) on
// the band its dial was on. Receivers count once each, the database's
// duplicate reports not again; in the order of the starts.
QList<HeardStart> joinStarts(const QList<BeaconStart> &starts, const QList<Spot> &spots,
                             int audioOffsetHz = kDefaultAudioOffsetHz);

// The day as the station sees it: each start's offset from the station's
// audio offset, and, where it typed a 6-character locator, every distance
// and bearing from there (the database reckons them from the locator the
// message carries, often 4 characters: up to some 80 km and degrees off),
// with each start's farthest again.
HeardDay asSeenFrom(HeardDay day, const Station &station);

// The median of `values` (sorted here); 0 for none.
double median(QList<double> values);

// For the status line: "12:06 UTC on 40 m: heard by 14, farthest VK3XYZ
// 16,512 km"; the dial in kHz when it was on no WSPR band.
QString heardText(const HeardStart &start);

} // namespace lumi
