// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/Beacon.h"
#include "beacon/ScheduleFile.h"
#include "spots/WhoHeardWindow.h"
#include "window/Form1.h"
#include "window/ScheduleDialog.h"

#include <QPointer>
#include <QString>

#include <functional>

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

    // The schedule kept from the last choice becomes this run's plan; a
    // missing or odd file is the plain beacon. Call once at start.
    void loadSchedule();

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
    // The window once made; null before.
    WhoHeardWindow *whoHeardWindow() const { return m_whoHeard; }
    // Called once, when the window has been made, to fill and connect it.
    std::function<void(WhoHeardWindow &)> onWhoHeardMade;

private:
    void scheduleChosen();
    void sayPassedOver(const ScheduleFile::Reading &reading);
    void tell(int icon, const QString &title, const QString &text);

    Form1 &m_form;
    Beacon &m_beacon;
    QString m_schedulePath;
    QPointer<ScheduleDialog> m_dialog;
    QAction *m_whoHeardAction;
    QPointer<WhoHeardWindow> m_whoHeard;
    Station m_station;
};

} // namespace lumi
