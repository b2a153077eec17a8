// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RigctlProtocol.h"

#include <QMutex>

#include <deque>
#include <functional>
#include <optional>

namespace lumi::rigctl {

// What the network clients are told, shared by the UI thread (which moves
// the bars) and the server thread (which answers at once, also while the UI
// thread sits in a pause).
class RigState
{
public:
    explicit RigState(qint64 dialHz) : m_dial(dialHz) {}

    // Whether the beacon holds the dial, asked from either thread; set it
    // before the server starts. Without it the dial is never held.
    using OnAir = std::function<AirTime()>;
    void setOnAir(OnAir onAir) { m_onAir = std::move(onAir); }
    AirTime air() const { return m_onAir ? m_onAir() : AirTime{}; }

    // UI thread: the bars now show this dial frequency.
    void setDial(qint64 hz);

    // Server: what "get frequency" answers: the newest accepted set until the
    // bars have been moved to it, otherwise the dial; while the dial is held,
    // the dial (the frequency on the air).
    qint64 answer() const { return answer(air()); }
    qint64 answer(const AirTime &air) const;

    // Sets wait in order; past this many, a new one replaces the newest
    // waiting one (a flood ends where its last set says, without a backlog).
    static constexpr int kMaxWaiting = 16;

    // Server: accept a set. True when the UI thread must be woken for it.
    bool accept(qint64 hz);

    // UI thread: the next set to carry out, if any, and whether more wait
    // (then no wake comes for them: the caller asks again); done() when the bars are there.
    struct Next
    {
        std::optional<qint64> hz;
        bool more = false;
    };
    Next take();
    void done();
    // UI thread, when a hold ends: only the newest waiting set is carried out.
    void keepNewest();
    // The accepted sets not carried out yet, oldest first.
    std::deque<qint64> waiting() const;

private:
    OnAir m_onAir;
    mutable QMutex m_mutex;
    qint64 m_dial;
    std::deque<qint64> m_waiting;     // accepted, not begun
    std::optional<qint64> m_moving;   // the bars are being moved to it
    bool m_woken = false;
};

} // namespace lumi::rigctl
