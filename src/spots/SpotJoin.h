// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconLog.h"
#include "spots/SpotTypes.h"

#include <QList>
#include <QString>

namespace lumi {

// The database's band of a dial frequency: whole MHz (7 for 40 m, 14 for
// 20 m), 0 for the MF band (630 m) and -1 for LF (2200 m).
int databaseBand(qint64 dialHz);

// The board's tones lie this far above its dial unless the station says otherwise.
inline constexpr int kDefaultAudioOffsetHz = 1500;

// Each start joined with the spots of its slot (the minute it began in) on
// the band its dial was on. Receivers count once each, the database's
// duplicate reports not again; in the order of the starts.
QList<HeardStart> joinStarts(const QList<BeaconStart> &starts, const QList<Spot> &spots,
                             int audioOffsetHz = kDefaultAudioOffsetHz);

// The median of `values` (sorted here); 0 for none.
double median(QList<double> values);

// For the status line: "12:06 UTC on 40 m: heard by 14, farthest VK3XYZ
// 16,512 km"; the dial in kHz when it was on no WSPR band.
QString heardText(const HeardStart &start);

} // namespace lumi
