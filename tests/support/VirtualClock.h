// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>

namespace lumi::test {

// A local clock that moves only when told to, in microseconds. Its zone is
// that of `start`: the process's own for a local time, or a QTimeZone's.
// Read from any thread while the test's moves it, as the system's is.
// Its monotonic reading moves with it, but for a step of the wall clock
// (stepWall, or setTime back).
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 22), QTime(12, 0, 0)))
        : m_start(std::move(start))
        , m_startMs(m_start.toMSecsSinceEpoch())
    {
    }

    QDateTime now() const override { return m_start.addMSecs(m_us / 1000); }
    // The same instant with no zone lookup, as the system's: a local time's
    // costs a mktime(), which stats /etc/localtime, and a beacon run reads the
    // clock hundreds of thousands of times.
    QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(m_startMs + m_us / 1000, Qt::UTC); }
    qint64 monotonicMs() const override { return m_monoUs / 1000; }
    qint64 micros() const { return m_us; }
    void advanceMicros(qint64 us)
    {
        m_us += us;
        m_monoUs += us;
    }
    void advanceMillis(double ms) { advanceMicros(qint64(ms * 1000.0 + 0.5)); }
    // The wall clock set by `ms`; no time passes.
    void stepWall(qint64 ms) { m_us += ms * 1000; }
    // Puts the clock at a local time of its day; time passes forward only.
    void setTime(const QTime &t)
    {
        const QDateTime target = m_start.timeSpec() == Qt::TimeZone
                                     ? QDateTime(m_start.date(), t, m_start.timeZone())
                                     : QDateTime(m_start.date(), t);
        const qint64 us = m_start.msecsTo(target) * 1000;
        m_monoUs += std::max<qint64>(0, us - m_us);
        m_us = us;
    }

private:
    QDateTime m_start;
    qint64 m_startMs;
    std::atomic<qint64> m_us = 0;
    std::atomic<qint64> m_monoUs = 0;
};

} // namespace lumi::test
