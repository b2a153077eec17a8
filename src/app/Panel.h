// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/PanelMenus.h"
#include "beacon/Beacon.h"
#include "common/Clock.h"
#include "link/DeviceLink.h"
#include "link/Module1.h"
#include "link/SerialModule1.h"
#include "status/StatusLine.h"
#include "outputs/Outputs.h"
#include "rigctl/RigState.h"
#include "tuning/BandPresets.h"
#include "tuning/Scan.h"
#include "tuning/Tuning.h"
#include "window/Form1.h"

#include <functional>
#include <memory>

namespace lumi {

// The whole panel: the window, the device link and every subsystem, with
// each control's event connected to its handler.
class Panel
{
public:
    Panel(Module1 &module, const Clock &clock, const QString &settingsPath);

    // The status line on the real serial layer and the clock's health; call
    // before load(). Without it the panel says nothing, as before.
    void watchStatus(SerialModule1 &serial, const ClockHealth &clockHealth);

    // Each beacon start is appended to the log at `path`; without it, none.
    void logStarts(const QString &path);
    // A line per start on standard error, the journal of a panel no one
    // sees: its time, band or kilohertz, power and its row in the log.
    // Call after logStarts().
    void journalStarts();

    // The beacon's transmit window, as the rigctld server asks about it.
    rigctl::RigState::OnAir airTime() const;

    // Where the board is, as the beacon, the log and rigctld name it: the dial
    // a tune under way goes to, or the one last told; the bars' before any.
    qint64 dialHz() const { return link.board().dialHz(form.dialHz()); }

    // The window scaled down to the primary screen's free area where it is
    // smaller than the window; before the window is first shown.
    void fitScreen();

    // Load handling; call once before the window is first shown.
    void load();

    Form1 form;
    DeviceLink link;
    Tuning tuning;
    BandPresets bands;
    Scan scan;
    Outputs outputs;
    Beacon beacon;
    // The menu bar's items; the schedule file beside the settings file.
    PanelMenus menus;
    std::unique_ptr<StatusLine> status;
    std::unique_ptr<BeaconLog> beaconLog;

    // Called when dialHz() may have changed: a tuning line went out (before
    // its pause), a tune began or ended, the port opened. The network server
    // keeps what it answers in step; empty by default.
    std::function<void()> onDialMoved;

private:
    const Clock &m_clock;
    // The port text into the settings file at a close; when that fails and a
    // person closed the window, asks whether to close anyway.
    bool saveAtClose(bool byPerson);
    void connectHandlers();
    void wireBeacon();
};

} // namespace lumi
