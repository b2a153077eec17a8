// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Hamlib's rigctld text protocol as Hamlib's NET rigctl backend (rig model 2)
// speaks it: one command line in, one reply out. Pure functions, no sockets.
namespace lumi::rigctl {

inline constexpr qint64 kLowestHz = 10'000;
inline constexpr qint64 kHighestHz = 30'000'000;
inline constexpr qint64 kStepHz = 20;
inline constexpr qsizetype kLineCap = 1024;

// Hamlib's error codes, sent negated after "RPRT ".
enum Error { Ok = 0, BadArgument = 1, NotImplemented = 4, NotAvailable = 11 };

// The mode a client set, answered back by "m". The board is a bare
// oscillator: a mode changes nothing on it and is never sent to it.
struct Mode
{
    QByteArray name = "USB";
    qint64 passbandHz = 0;            // 0: Hamlib's "normal"
    bool operator==(const Mode &) const = default;
};

// The beacon's hold on the dial, as the server learns it: while heldMs is
// above 0 the dial stays where the schedule put it (sets wait that long and
// "f" answers the dial); while `transmitting` the board is on the air.
struct AirTime
{
    qint64 heldMs = 0;
    bool transmitting = false;
    bool operator==(const AirTime &) const = default;
};

struct Outcome
{
    QByteArray reply;                 // empty only for a blank line, as rigctld
    std::optional<qint64> setHz;      // an accepted set frequency, on the 20 Hz grid
    std::optional<Mode> setMode;      // an accepted mode
    bool close = false;               // the client said goodbye (q)
};

// The reply to one line (without its line end) while the dial shows `dialHz`
// and the mode is `mode`; "t" answers whether the board is on the air.
Outcome respond(QByteArrayView line, qint64 dialHz, const Mode &mode, bool transmitting = false);

// `hz` as the board can be tuned: nearest 20 Hz; nothing outside 10 kHz to 30 MHz.
std::optional<qint64> tunableHz(double hz);

// The bytes of one client, cut into lines. A line ends at LF or at CR, as
// rigctld reads them (so CR LF ends a line and leaves an empty one, which
// gets no reply); a line longer than kLineCap ends the session.
class Session
{
public:
    struct Step
    {
        QByteArray replies;           // every reply due, in order
        QList<qint64> sets;           // accepted sets, in order
        std::optional<Mode> mode;     // the newest accepted mode
        bool lineEnded = false;       // at least one line was ended
        bool close = false;           // after the replies, drop the client
    };
    Step feed(QByteArrayView bytes, qint64 dialHz, const Mode &mode, const AirTime &air = {});
    qsizetype pending() const { return m_line.size(); }

private:
    QByteArray m_line;
    bool m_closed = false;
};

} // namespace lumi::rigctl
