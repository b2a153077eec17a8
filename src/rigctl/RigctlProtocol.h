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

struct Outcome
{
    QByteArray reply;                 // never empty
    std::optional<qint64> setHz;      // an accepted set frequency, on the 20 Hz grid
    bool close = false;               // the client said goodbye (q)
};

// The reply to one line (without its line end) while the dial shows `dialHz`.
Outcome respond(QByteArrayView line, qint64 dialHz);

// `hz` as the board can be tuned: nearest 20 Hz; nothing outside 10 kHz to 30 MHz.
std::optional<qint64> tunableHz(double hz);

// The bytes of one client, cut into lines. A line end is LF (a CR before it
// is dropped); a line longer than kLineCap ends the session.
class Session
{
public:
    struct Step
    {
        QByteArray replies;           // every reply due, in order
        QList<qint64> sets;           // accepted sets, in order
        bool close = false;           // after the replies, drop the client
    };
    Step feed(QByteArrayView bytes, qint64 dialHz);
    qsizetype pending() const { return m_line.size(); }

private:
    QByteArray m_line;
    bool m_closed = false;
};

} // namespace lumi::rigctl
