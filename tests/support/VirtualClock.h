// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>

namespace lumi::test {

// A local clock that moves only when told to, in microseconds. Its zone is
// that of `start`: the process's own for a local time, or a QTimeZone's.
// Read from any thread while the test's moves it, as the system's is.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 12, 22), QTime(12, 0, 0)))
        : m_start(std::move(start))
    {
    }

    QDateTime now() const override { return m_start.addMSecs(m_us / 1000); }
    qint64 micros() const { return m_us; }
    void advanceMicros(qint64 us) { m_us += us; }
    void advanceMillis(double ms) { m_us += qint64(ms * 1000.0 + 0.5); }
    // Puts the clock at a local time of its day, keeping it monotonic.
    void setTime(const QTime &t)
    {
        const QDateTime target = m_start.timeSpec() == Qt::TimeZone
                                     ? QDateTime(m_start.date(), t, m_start.timeZone())
                                     : QDateTime(m_start.date(), t);
        m_us = m_start.msecsTo(target) * 1000;
    }

private:
    QDateTime m_start;
    std::atomic<qint64> m_us = 0;
};

} // namespace lumi::test
