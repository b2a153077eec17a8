// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigAdapter.h"

#include "window/Form1.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lumi::rigctl {

namespace {
// A board line takes about 12 ms on the wire at 9600 baud. Sets that come
// faster are carried out at most this often, so that they never pile up in
// the port and a flood of sets leaves the window and the beacon their time.
constexpr int kSpacingMs = 20;
constexpr qint64 kFineReachHz = 960 * 20;
// A hold is looked at again at least this often: a new tune of the schedule
// may lengthen it while the timer runs.
constexpr qint64 kHoldLookMs = 500;
} // namespace

RigAdapter::RigAdapter(Form1 &form, RigState &state, std::function<qint64()> dial)
    : m_form(form)
    , m_state(state)
    , m_dial(dial ? std::move(dial) : [&form] { return form.dialHz(); })
{
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, &RigAdapter::carryOut);
    m_hold.setSingleShot(true);
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &RigAdapter::holdEnded);
    m_state.setDial(m_dial());
}

RigAdapter::~RigAdapter()
{
    const std::deque<qint64> left = m_state.waiting();
    if (left.empty())
        return;
    const auto last = static_cast<long long>(left.back());
    const auto dial = static_cast<long long>(m_dial());
    // Once a hold ends only the newest is carried out: that is the one lost.
    if (m_held)
        std::fprintf(stderr,
                     "lumivarde: rigctld: the set to %lld Hz, held while the beacon had the dial, was not carried "
                     "out: the panel closed; the board stays on %lld Hz\n",
                     last, dial);
    else
        std::fprintf(stderr,
                     "lumivarde: rigctld: %zu set%s not carried out (the last to %lld Hz): the panel closed; the "
                     "board stays on %lld Hz\n",
                     left.size(), left.size() == 1 ? "" : "s", last, dial);
}

void RigAdapter::barMoved()
{
    m_state.setDial(m_dial());
}

void RigAdapter::setAccepted()
{
    schedule();
}

void RigAdapter::holdEnded()
{
    m_hold.stop();
    carryOut();
}

void RigAdapter::schedule()
{
    if (m_pace.isActive() || m_hold.isActive())
        return;
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : kSpacingMs;
    if (since >= kSpacingMs)
        carryOut();
    else
        m_pace.start(int(kSpacingMs - since));
}

void RigAdapter::carryOut()
{
    // The board is on the air (or tuned for a start): the set waits, and of
    // those that came meanwhile the last one wins.
    const AirTime air = m_state.air();
    if (air.heldMs > 0) {
        m_held = true;
        m_hold.start(int(std::min(air.heldMs + 1, kHoldLookMs)));
        return;
    }
    if (m_held) {
        m_held = false;
        m_state.keepNewest();
    }
    const RigState::Next next = m_state.take();
    if (!next.hz)
        return;
    m_sinceLast.start();
    tune(m_form, *next.hz);
    m_state.done();
    if (next.more)
        schedule();
}

void RigAdapter::tune(Form1 &form, qint64 hz)
{
    const qint64 coarseHz = 1000 * qint64(form.HScroll1->value());
    if (std::llabs(hz - coarseHz) <= kFineReachHz) {
        form.HScroll3->setValue(int((hz - coarseHz) / 20));
        return;
    }
    const qint64 k = (hz + 500) / 1000;
    form.HScroll1->setValue(int(k));
    form.HScroll3->setValue(int((hz - 1000 * k) / 20));
}

} // namespace lumi::rigctl
