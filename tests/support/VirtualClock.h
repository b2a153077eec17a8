#pragma once

#include "common/Clock.h"

#include <QDateTime>

namespace lumi::test {

// A local clock that moves only when told to, in microseconds.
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
        m_us = m_start.msecsTo(QDateTime(m_start.date(), t)) * 1000;
    }

private:
    QDateTime m_start;
    qint64 m_us = 0;
};

} // namespace lumi::test
