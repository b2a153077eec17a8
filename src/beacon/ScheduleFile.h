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
// and, once chosen, the station (callsign=N0CALL, locator=FN20, and
// audio_offset=1400 where the board's tones are not 1500 Hz above its dial)
// and what a panel without a window cannot be told otherwise: power=10
// (dBm), interval=4 (minutes) and dial=14095600 (Hz, the plain beacon's).
//
// Lines end in LF, CR LF or CR; a UTF-8 byte order mark is passed over, and
// so are blanks around a key and its "=". Anything that is not such a file
// (unreadable, binary, a band that is no WSPR preset, a percentage outside 1
// to 100, a callsign the board cannot send, a key twice) reads as nothing
// chosen, the plain plan, and says why. Keys it does not know are passed over.
namespace ScheduleFile {

inline constexpr char kFileName[] = "Lumivarde-beacon.ini";

// The dial the plain beacon can be put on: what the coarse and fine bars reach, in 20 Hz steps.
inline constexpr qint64 kMinDialHz = 10'000;
inline constexpr qint64 kMaxDialHz = 30'000'960;

// The schedule file in the folder of the settings file at settingsPath.
QString pathBeside(const QString &settingsPath);

// The value of bands= and of --beacon-bands: WSPR presets' numbers
// separated by commas, each once, in any order, in plain digits without
// blanks or leading zeros; empty: no band. Nothing, and why, otherwise.
std::optional<QList<int>> parseBands(const QString &value, QString *why);
// The value of percent= and of --beacon-percent: 1 to 100, plain digits.
std::optional<int> parsePercent(const QString &value, QString *why);
// power= and --beacon-power: a WSPR power level in dBm (0, 3, 7, 10, ... 60), plain digits.
std::optional<QString> parsePower(const QString &value, QString *why);
// interval= and --beacon-interval: minutes between slots, an even number from 2 to 60.
std::optional<int> parseInterval(const QString &value, QString *why);
// audio_offset=: how far above its dial the board's tones are, 0 to 3000 Hz, plain digits.
std::optional<int> parseAudioOffset(const QString &value, QString *why);
// dial= and --beacon-dial: the plain beacon's dial in Hz, plain digits, a
// multiple of 20 from kMinDialHz to kMaxDialHz.
std::optional<qint64> parseDial(const QString &value, QString *why);

// A text an operator gave, for a message: in quotes, at most 60 characters
// of it, control characters shown as "?".
QString quoted(const QString &text);

// What the file keeps. A key the file does not have is no choice: the
// window's own value stays.
struct Settings
{
    BeaconPlan plan;
    Station station;
    std::optional<QString> power;
    std::optional<int> interval;
    std::optional<qint64> dialHz;
    bool operator==(const Settings &) const = default;
};

// What was read: the settings, or why it is no schedule file (and the line
// that says so, from 1; 0 for the whole file). No file is no problem.
struct Reading : Settings
{
    QString problem;
    int line = 0;
    bool sound() const { return problem.isEmpty(); }
};

Reading parse(const QByteArray &content);
// The file's bytes; bands it does not know are left out, the percentage is
// kept within 1 to 100, keys without a choice are not written.
QByteArray format(const Settings &settings);
QByteArray format(const BeaconPlan &plan);

Reading read(const QString &path);
// Atomically, as the settings file is written.
bool write(const QString &path, const Settings &settings, QString *error = nullptr);
bool write(const QString &path, const BeaconPlan &plan, QString *error = nullptr);

} // namespace ScheduleFile
} // namespace lumi
