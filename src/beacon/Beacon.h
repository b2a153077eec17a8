// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconLog.h"
#include "beacon/BeaconPlan.h"
#include "beacon/BeaconSchedule.h"
#include "common/Clock.h"
#include "link/DeviceLink.h"
#include "window/Form1.h"

#include <QDateTime>
#include <QMutex>
#include <QTime>

#include <functional>
#include <optional>

namespace lumi {

// The clock display and the WSPR slot schedule on Timer2.
class Beacon
{
public:
    // Ticks come every half second, this long after each whole and half
    // second of the clock, so a start leaves just after its second 2
    // begins. The margin keeps a tick that the timer delivers a little early
    // (the wall clock slewed against the timer's) inside its second.
    static constexpr int kTickPeriodMs = 500;
    static constexpr int kTickPhaseMs = 5;

    // Milliseconds from the time `now` to the next tick time, 1 to 500;
    // never 0, so a tick that lands exactly on its time waits for the next.
    static int millisToNextTick(const QTime &now);

    // The slot interval in minutes that an interval text gives: even, at least
    // 2; 60 for every text of 60 or more (one slot an hour, at minute 0),
    // including numbers too large for a double.
    static int slotMinutes(const QString &intervalText);

    Beacon(Form1 &form, DeviceLink &link, const Clock &clock);

    // Puts Timer2 on the tick times; call once the window is loaded.
    void start();

    // One tick; re-arms Timer2 for the next tick time before returning.
    void Timer2_Timer();
    void Command34_Click(); // "WSPR": arm
    void Command35_Click(); // "Stop": disarm

    // The schedule for the slots from now on; the plain plan is the beacon
    // as it always was.
    void setPlan(const BeaconPlan &plan);
    const BeaconPlan &plan() const { return m_schedule.plan(); }
    BeaconSchedule &schedule() { return m_schedule; }

    // Runs the click routine of the WSPR preset of that band (metres); wired
    // by the app, so the board gets the preset's own lines and pauses.
    std::function<void(int metres)> tuneBand;
    // For the log: the device the port names.
    std::function<QString()> portDevice;

    // A WSPR transmission lasts this long from its "w" line.
    static constexpr qint64 kOnAirMs = 110'600;

    // The question others ask: how long the dial stays the schedule's (the
    // board on the air, or tuned for the start that comes; 0: it is free),
    // and whether the board transmits now. Safe from any thread.
    struct OnAir
    {
        qint64 heldMs = 0;
        bool transmitting = false;
    };
    OnAir onAir() const;

    // Each line the board got (the app wires it): the beacon follows the
    // board's frequency, to say at once when a transmission was retuned or
    // the coming start left the schedule's band.
    void lineSent(const QByteArray &line);
    // "Stop" of the scan, wired by the app: the schedule's tune ends a scan.
    std::function<void()> stopScan;

    // Each start goes to this log (none: no log).
    void setLog(BeaconLog *log);

    // A schedule file passed over at start, told until another is chosen:
    // the status line's text and the full sentence (empty text: none).
    void setScheduleProblem(const QString &text, const QString &detail);

    // What the beacon tells the operator: the next start, or a problem.
    struct Status
    {
        QString text;
        QString detail; // one fact a line
        bool problem = false;
        bool operator==(const Status &) const = default;
    };
    std::function<void(const Status &)> onStatus;
    const Status &status() const { return m_status; }

    static constexpr quint32 kDarkRed = 0x0000C0;
    static constexpr quint32 kLightGreen = 0x80FF80;

private:
    void tick();
    void rearm();
    void tuneIfDue(int slotMinutes);
    void startSlot(const QDateTime &slot, int slotMinutes);
    void showStatus();
    void logDone(bool written, const QString &why);
    QString describe(const SlotChoice &choice, const QString &power) const;
    QString placeOf(const SlotChoice &choice) const;
    // The dial as the board was told it (before any line: the bars'), and
    // the figure of its last tuning line (-1: none yet).
    qint64 dialHz() const;
    qint64 boardHz() const;
    // The schedule's hold from now, `ms` long on the monotonic clock (0: none).
    void setLeadIn(qint64 ms);
    bool inLeadIn() const;

    Form1 &m_form;
    DeviceLink &m_link;
    const Clock &m_clock;
    // The minute of the last start, so a clock set back over a start cannot
    // start the same slot twice.
    QDateTime m_lastStart;
    // The slot and band tuned last: each once, and again only when a new
    // plan or interval chose another band for that slot.
    QDateTime m_tunedSlot;
    int m_tunedBand = 0;
    BeaconSchedule m_schedule;
    BeaconLog *m_log = nullptr;
    QString m_lastStartText; // "12:04:02 UTC on 40 m, 23 dBm"
    QString m_logProblem;
    std::optional<QString> m_toldPower; // the power text last warned about, also an empty one
    // The transmit window, read by other threads: the start's w line to
    // kOnAirMs later, and the schedule's tune up to the start it is for; in
    // the clock's monotonic milliseconds.
    struct Window
    {
        bool set = false;
        qint64 from = 0, until = 0;
        bool contains(qint64 t) const { return set && from <= t && t < until; }
    };
    mutable QMutex m_airMutex;
    Window m_tx, m_lead;
    // The figure of the board's tuning line at the start, and whether it
    // changed while on the air.
    qint64 m_txHz = -1;
    bool m_retuned = false;
    QString m_txText; // "12:04:02 UTC start on 40 m"
    QString m_scheduleProblem, m_scheduleDetail;
    Status m_status;
};

} // namespace lumi
