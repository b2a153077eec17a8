// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigState.h"

#include <QMutexLocker>

namespace lumi::rigctl {

void RigState::setDial(qint64 hz)
{
    QMutexLocker lock(&m_mutex);
    m_dial = hz;
}

qint64 RigState::answer(const AirTime &air) const
{
    QMutexLocker lock(&m_mutex);
    if (air.heldMs > 0)
        return m_dial;
    return !m_waiting.empty() ? m_waiting.back() : m_moving ? *m_moving : m_dial;
}

bool RigState::accept(qint64 hz)
{
    QMutexLocker lock(&m_mutex);
    if (m_waiting.size() >= kMaxWaiting)
        m_waiting.back() = hz;
    else
        m_waiting.push_back(hz);
    const bool wake = !m_woken;
    m_woken = true;
    return wake;
}

RigState::Next RigState::take()
{
    QMutexLocker lock(&m_mutex);
    m_moving.reset();
    if (!m_waiting.empty()) {
        m_moving = m_waiting.front();
        m_waiting.pop_front();
    }
    m_woken = !m_waiting.empty();
    return {m_moving, m_woken};
}

void RigState::keepNewest()
{
    QMutexLocker lock(&m_mutex);
    if (m_waiting.size() > 1)
        m_waiting.erase(m_waiting.begin(), m_waiting.end() - 1);
}

std::deque<qint64> RigState::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return m_waiting;
}

void RigState::done()
{
    QMutexLocker lock(&m_mutex);
    m_moving.reset();
}

} // namespace lumi::rigctl
