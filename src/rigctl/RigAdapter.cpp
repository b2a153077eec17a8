// SPDX-License-Identifier: GPL-3.0-or-later
#include "RigAdapter.h"

#include "window/Form1.h"

#include <QScrollBar>

#include <cstdlib>

namespace lumi::rigctl {

namespace {
// A board line takes about 12 ms on the wire at 9600 baud. Sets that come
// faster are carried out at most this often, so that they never pile up in
// the port and a flood of sets leaves the window and the beacon their time.
constexpr int kSpacingMs = 20;
constexpr qint64 kFineReachHz = 960 * 20;
} // namespace

RigAdapter::RigAdapter(Form1 &form, RigState &state)
    : m_form(form)
    , m_state(state)
{
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, &RigAdapter::carryOut);
    m_state.setDial(form.dialHz());
}

void RigAdapter::barMoved()
{
    m_state.setDial(m_form.dialHz());
}

void RigAdapter::setAccepted()
{
    schedule();
}

void RigAdapter::schedule()
{
    if (m_pace.isActive())
        return;
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : kSpacingMs;
    if (since >= kSpacingMs)
        carryOut();
    else
        m_pace.start(int(kSpacingMs - since));
}

void RigAdapter::carryOut()
{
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
