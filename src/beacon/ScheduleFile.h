// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconPlan.h"
#include "common/Station.h"

#include <QByteArray>
#include <QString>

#include <optional>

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
// Lines end in LF, CR LF or CR; a UTF-8 byte order mark is passed over, and
// so are blanks around a key and its "=". Anything that is not such a file
// (unreadable, binary, a band that is no WSPR preset, a percentage outside 1
// to 100, a key twice) reads as nothing chosen, the plain plan, and says why.
// Keys it does not know are passed over.
namespace ScheduleFile {

inline constexpr char kFileName[] = "Lumivarde-beacon.ini";

// The schedule file in the folder of the settings file at settingsPath.
QString pathBeside(const QString &settingsPath);

// The value of bands= and of --beacon-bands: WSPR presets' numbers
// separated by commas, each once, in any order, in plain digits without
// blanks or leading zeros; empty: no band. Nothing, and why, otherwise.
std::optional<QList<int>> parseBands(const QString &value, QString *why);
// The value of percent= and of --beacon-percent: 1 to 100, plain digits.
std::optional<int> parsePercent(const QString &value, QString *why);

// A text an operator gave, for a message: in quotes, at most 60 characters
// of it, control characters shown as "?".
QString quoted(const QString &text);

// What was read: the plan, or why it is no schedule file (and the line
// that says so, from 1; 0 for the whole file). No file is no problem.
struct Reading
{
    BeaconPlan plan;
    QString problem;
    int line = 0;
    bool sound() const { return problem.isEmpty(); }
};

Reading parse(const QByteArray &content);
// The file's bytes for a plan; bands it does not know are left out, the
// percentage is kept within 1 to 100.
QByteArray format(const BeaconPlan &plan);

Reading read(const QString &path);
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
