// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/Beacon.h"
#include "beacon/ScheduleFile.h"
#include "spots/WhoHeardWindow.h"
#include "window/Form1.h"
#include "window/ScheduleDialog.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMessageBox;

namespace lumi {

// What the menu bar's items do: the beacon's schedule (the dialog, its file
// beside the settings file), the log of starts, who heard it, the program's own facts.
// Dialogs and messages are opened, never run: the beacon keeps ticking.
class PanelMenus
{
public:
    PanelMenus(Form1 &form, Beacon &beacon, const QString &schedulePath);

    // This run's choices from its options, over the file's at every read.
    struct Overrides
    {
        std::optional<QList<int>> bands;
        std::optional<int> percent;
        std::optional<QString> power;
        std::optional<int> interval;
        std::optional<qint64> dialHz;
        std::optional<QString> callsign;
    };
    void setOverrides(const Overrides &overrides) { m_overrides = overrides; }

    // The schedule kept from the last choice becomes this run's plan, its
    // power and interval the window's, its dial the plain beacon's; a
    // missing or odd file is the plain beacon. Call once at start.
    void loadSchedule();
    // The file read again now (the reload signal): what it keeps applies
    // from the next slot; an odd file is said and the running schedule stays.
    void reloadSchedule();
    // Each beacon tick: the file read again once a minute, from second 55
    // (before the slot's tune at 56 and its start), applied when it
    // changed; a dial waits until the board is off the air.
    void beaconTick(const QDateTime &utc);
    // Puts the bars on a dial, as a preset does; wired by the app.
    std::function<void(qint64 hz)> tuneDial;
    // What the last read kept, for the dialog.
    const ScheduleFile::Settings &kept() const { return m_applied; }

    // The station this run looks its spots up for: the kept one, or an
    // option's for this run (not kept). Told after each change.
    const Station &station() const { return m_station; }
    void setStation(const Station &station);
    std::function<void(const Station &)> onStationChanged;

    void openSchedule(); // Beacon, Schedule...
    void openLog();      // Beacon, Open log
    void openWhoHeard(); // Beacon, Who heard me: shown and raised, made at the first
    void showAbout();    // Help, About Lumivarde

    const QString &schedulePath() const { return m_schedulePath; }
    ScheduleDialog *scheduleDialog() const { return m_dialog; }
    QAction *whoHeardAction() const { return m_whoHeardAction; }
    // Beacon, Reopen the port when it is back: a check item, off at first.
    QAction *reopenAction() const { return m_reopenAction; }
    // The window once made; null before.
    WhoHeardWindow *whoHeardWindow() const { return m_whoHeard; }
    // Called once, when the window has been made, to fill and connect it.
    std::function<void(WhoHeardWindow &)> onWhoHeardMade;

private:
    void scheduleChosen();
    void sayPassedOver(const ScheduleFile::Reading &reading, bool atStart);
    void readAgain(bool always);
    // Applies what the file keeps, with this run's options over it; a key
    // that did not change since the last read is left as the window has it, unless `all`.
    void apply(const ScheduleFile::Settings &kept, bool all);
    void tunePendingDial();
    void tell(int icon, const QString &title, const QString &text);

    Form1 &m_form;
    Beacon &m_beacon;
    QString m_schedulePath;
    QPointer<ScheduleDialog> m_dialog;
    QAction *m_whoHeardAction;
    QAction *m_reopenAction;
    QPointer<WhoHeardWindow> m_whoHeard;
    Station m_station;
    Overrides m_overrides;
    ScheduleFile::Settings m_applied; // as last read or written
    ScheduleFile::Reading m_lastRead;
    QDateTime m_readMinute;
    std::optional<qint64> m_pendingDial;
};

} // namespace lumi
