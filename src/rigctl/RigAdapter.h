// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RigState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace lumi {
class Form1;
}

namespace lumi::rigctl {

// On the UI thread: moves the window's bars to a frequency a network client
// set, as a person would, so that the tuning handlers send the commands and
// make the pauses. Also keeps RigState's dial in step with the bars.
class RigAdapter : public QObject
{
    Q_OBJECT
public:
    // `dial` says where the board is (the app's: what it was told, or where
    // a tune under way goes); without it, the bars.
    RigAdapter(Form1 &form, RigState &state, std::function<qint64()> dial = {});
    // Sets still waiting when the panel closes are said on standard error:
    // a client was told RPRT 0 for them.
    ~RigAdapter() override;

    // Call when the dial changed.
    void barMoved();

    // A set was accepted: carry out the newest one (queued from the server thread).
    void setAccepted();

    // While the beacon holds the dial, sets wait; this looks again (the hold
    // timer's timeout) and carries out the newest one once the hold is over.
    void holdEnded();
    const QTimer &holdTimer() const { return m_hold; }

    // Moves the bars to `hz` (on the 20 Hz grid, 10 kHz to 30 MHz): the fine bar
    // alone when it reaches, otherwise coarse to the nearest kHz, then fine.
    static void tune(Form1 &form, qint64 hz);

private:
    void schedule();
    void carryOut();

    Form1 &m_form;
    RigState &m_state;
    std::function<qint64()> m_dial;
    QTimer m_pace;
    QTimer m_hold;
    bool m_held = false;
    QElapsedTimer m_sinceLast;
};

} // namespace lumi::rigctl
