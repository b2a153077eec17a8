// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClockHealth.h"
#include "PortFacts.h"
#include "PortProbe.h"

#include <QObject>
#include <QTimer>

class QFileSystemWatcher;
class QLabel;

namespace lumi {

class SerialModule1;

struct StatusText
{
    QString text;    // the most important fact
    QString toolTip; // every fact, whole
    bool operator==(const StatusText &) const = default;
};

// A port problem outranks the clock; with the port open, a clock problem
// comes first and the open port stays in the tooltip.
StatusText composeStatus(const StatusFact &port, const StatusFact &clock);
// With the beacon's fact (its next start, or a problem of its own): shown
// when neither the port nor the clock has a problem, in the tooltip always.
StatusText composeStatus(const StatusFact &port, const StatusFact &clock, const StatusFact &beacon);
// With who heard the last start (or why the spots could not be fetched): in
// place of the beacon's next start when nothing has a problem.
StatusText composeStatus(const StatusFact &port, const StatusFact &clock, const StatusFact &beacon,
                         const StatusFact &spots);

// The status line: the port after every OPENCOM and when it goes away, the
// clock at start, while the beacon is armed and while its warning is shown. Says each new fact once on
// standard error. Never opens a port by itself: opening pulses DTR, which
// may reset the board.
class StatusLine final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kClockCheckMs = 60000;

    StatusLine(QLabel &label, SerialModule1 &serial, const ClockHealth &clock, QObject *parent = nullptr);

    void checkClock();
    void beaconArmed();
    void beaconDisarmed();
    void setBeaconFact(const StatusFact &fact);
    // The shown text also on standard error whenever it changes, from the
    // one shown now: the journal of a panel that nobody sees.
    void setLogged(bool on);
    void setSpotsFact(const StatusFact &fact);

    // Reopening: a port that is not there (at start, or vanished) is watched
    // for, and within seconds of its device coming back portBack() asks for
    // the open "Opnen COM" does; said on the status line and standard error.
    // Off: the device's return is only said, as it always was.
    static constexpr int kSettleMs = 1000;  // udev gives the new device its group meanwhile
    static constexpr int kRetryMs = 2000;   // a device there that did not open yet
    static constexpr int kRetries = 5;
    void setReopening(bool on);
    bool reopening() const { return m_reopen; }
    // Called by whoever opens, just before that open.
    void reopenBegins();

    const StatusFact &portFact() const { return m_port; }
    const StatusFact &clockFact() const { return m_clock; }
    StatusText shown() const { return composeStatus(m_port, m_clock, m_beacon, m_spots); }
    bool watchingForDevice() const { return m_watcher != nullptr; }
    bool followingClock() const { return m_clockTimer.isActive(); }

signals:
    // The port text whose device is back (or there at last): open it now.
    void portBack(const QString &portText);

private:
    void onOpenTried();
    void onLost(const QString &device);
    void onDevicesChanged();
    bool devicePresent() const;
    void watchFor(const QString &portText);
    void askToReopen(int delayMs);
    void stopWatching();
    void show();
    void followClock();

    QLabel &m_label;
    SerialModule1 &m_serial;
    const ClockHealth &m_clockHealth;
    StatusFact m_port, m_clock, m_beacon, m_spots;
    QString m_portText; // of the last port that opened
    DeviceIdentity m_identity;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_sawAbsent = false;
    bool m_neverOpened = false; // watching for a port that has not opened in this run
    bool m_reopen = false;
    bool m_reopenUnderWay = false;
    int m_retriesLeft = 0;
    QTimer m_reopenTimer;
    QTimer m_clockTimer;
    bool m_armed = false;
    bool m_logged = false;
    QString m_loggedText;
    QString m_toldPort, m_toldClock, m_toldSpots;
};

} // namespace lumi
