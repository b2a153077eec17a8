// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconPlan.h"
#include "common/Station.h"

#include <QByteArray>
#include <QString>

namespace lumi {

// The beacon's schedule as the operator last chose it, in a small text file
// of its own beside Lumivarde.ini, which keeps its one line:
//
//   # Lumivarde beacon schedule
//   bands=40,30,20
//   percent=50
//
// and, once typed, the station: callsign=N0CALL, locator=FN20.
//
// Anything that is not such a file (missing, unreadable, binary, a band that
// is no WSPR preset, a percentage outside 1 to 100, a key twice) reads as
// nothing chosen: the plain plan. Keys it does not know are passed over.
namespace ScheduleFile {

inline constexpr char kFileName[] = "Lumivarde-beacon.ini";

// The schedule file in the folder of the settings file at settingsPath.
QString pathBeside(const QString &settingsPath);

// The plan the bytes hold; *ok (when given) tells whether they were a
// schedule file at all.
BeaconPlan parse(const QByteArray &content, bool *ok = nullptr);
// The file's bytes for a plan; bands it does not know are left out, the
// percentage is kept within 1 to 100.
QByteArray format(const BeaconPlan &plan);

BeaconPlan read(const QString &path);
// Atomically, as the settings file is written.
bool write(const QString &path, const BeaconPlan &plan, QString *error = nullptr);

// The station the file keeps; a callsign or locator that fails its check
// reads as none typed (so the panel asks the network nothing).
Station parseStation(const QByteArray &content);
Station readStation(const QString &path);
// The file with the station's lines after the plan's.
QByteArray format(const BeaconPlan &plan, const Station &station);
bool write(const QString &path, const BeaconPlan &plan, const Station &station, QString *error = nullptr);

} // namespace ScheduleFile
} // namespace lumi
