// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

namespace lumi {

// The local clock, as a seam: the program reads the system's, tests drive a
// virtual one. Read from any thread (the rigctld server's asks the beacon's
// window), so an implementation is safe to call from several at once.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant in UTC. The system's needs no time-zone lookup, so a
    // schedule that reads it often costs nothing.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // Milliseconds from an arbitrary start on a clock that setting the wall
    // clock does not move: what a duration is measured on.
    virtual qint64 monotonicMs() const;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QDateTime nowUtc() const override;
};

} // namespace lumi
