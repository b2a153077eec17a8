// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelMenus.h"

#include "beacon/ScheduleFile.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <iterator>

namespace lumi {

PanelMenus::PanelMenus(Form1 &form, Beacon &beacon, const QString &schedulePath)
    : m_form(form)
    , m_beacon(beacon)
    , m_schedulePath(schedulePath)
{
    QObject::connect(form.scheduleAction, &QAction::triggered, &form, [this] { openSchedule(); });
    QObject::connect(form.openLogAction, &QAction::triggered, &form, [this] { openLog(); });
    // The control map's window knows nothing of spots: the item is added here.
    m_whoHeardAction = form.beaconMenu->addAction(QStringLiteral("Who &heard me"));
    m_whoHeardAction->setObjectName(QStringLiteral("WhoHeardAction"));
    QObject::connect(m_whoHeardAction, &QAction::triggered, &form, [this] { openWhoHeard(); });
    QObject::connect(form.aboutAction, &QAction::triggered, &form, [this] { showAbout(); });
}

void PanelMenus::loadSchedule()
{
    const ScheduleFile::Reading reading = ScheduleFile::read(m_schedulePath);
    m_beacon.setPlan(reading.plan);
    setStation(ScheduleFile::readStation(m_schedulePath));
    if (!reading.sound())
        sayPassedOver(reading);
}

void PanelMenus::sayPassedOver(const ScheduleFile::Reading &reading)
{
    // Said, or a beacon started at boot runs every slot on one frequency
    // without its owner knowing.
    const QString file = QDir::toNativeSeparators(QFileInfo(m_schedulePath).absoluteFilePath());
    const QString where = reading.line > 0 ? QStringLiteral(", line %1: ").arg(reading.line) : QStringLiteral(": ");
    const QString detail = QStringLiteral("The beacon schedule %1%2%3. It is passed over: no bands, every slot, "
                                          "until a schedule is chosen in Beacon, Schedule...")
                               .arg(file, where, reading.problem);
    std::fprintf(stderr, "lumivarde: %s\n", qPrintable(detail));
    m_beacon.setScheduleProblem(QStringLiteral("Beacon schedule passed over: %1%2%3")
                                    .arg(QString::fromLatin1(ScheduleFile::kFileName), where, reading.problem),
                                detail);
}

void PanelMenus::setStation(const Station &station)
{
    if (station == m_station)
        return;
    m_station = station;
    if (onStationChanged)
        onStationChanged(m_station);
}

void PanelMenus::openSchedule()
{
    if (!m_dialog) {
        m_dialog = new ScheduleDialog(QList<int>(std::begin(kWsprBands), std::end(kWsprBands)), &m_form);
        QObject::connect(m_dialog, &QDialog::accepted, &m_form, [this] { scheduleChosen(); });
    }
    // What this run does, also when an option set it.
    const BeaconPlan &plan = m_beacon.plan();
    m_dialog->setChoice(plan.bands, plan.percent);
    m_dialog->setStation(m_station);
    // Window-modal and opened, not run: the beacon's ticks and a screen
    // reader's requests go on while it is open.
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->open();
}

void PanelMenus::scheduleChosen()
{
    BeaconPlan plan;
    plan.bands = m_dialog->checkedBands();
    plan.percent = m_dialog->percent();
    m_beacon.setPlan(plan);
    setStation(m_dialog->station());
    QString why;
    if (!ScheduleFile::write(m_schedulePath, plan, m_station, &why)) {
        const QString where = QDir::toNativeSeparators(QFileInfo(m_schedulePath).absoluteFilePath());
        std::fprintf(stderr, "lumivarde: cannot keep the beacon schedule in %s: %s\n", qPrintable(where),
                     qPrintable(why));
        tell(QMessageBox::Warning, QStringLiteral("Beacon schedule not kept"),
             QStringLiteral("The beacon runs on this schedule now, but it could not be kept for the next "
                            "start in %1: %2")
                 .arg(where, why));
        return;
    }
    m_beacon.setScheduleProblem({}, {});
}

void PanelMenus::openLog()
{
    const QString path = beaconLogPath();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        tell(QMessageBox::Information, QStringLiteral("No beacon log yet"),
             QStringLiteral("The beacon adds a row to %1 at every start; there has been none yet.").arg(shown));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        tell(QMessageBox::Warning, QStringLiteral("Beacon log"),
             QStringLiteral("No program opened %1. Open it in a text editor or a spreadsheet.").arg(shown));
}

void PanelMenus::openWhoHeard()
{
    if (!m_whoHeard) {
        // A window of its own, closed with the panel's.
        m_whoHeard = new WhoHeardWindow(&m_form);
        if (onWhoHeardMade)
            onWhoHeardMade(*m_whoHeard);
    }
    m_whoHeard->show();
    m_whoHeard->raise();
    m_whoHeard->activateWindow();
}

void PanelMenus::showAbout()
{
    tell(QMessageBox::Information, QStringLiteral("About Lumivarde"),
         QStringLiteral("Lumivarde %1\n\n"
                        "A control panel for a small radio board on a serial port: tuning, band presets, "
                        "outputs A and B, calibration and a WSPR beacon.\n\n"
                        "Free software under the GNU General Public License, version 3 or (at your "
                        "option) any later version (GPL-3.0-or-later). It comes with no warranty.")
             .arg(QStringLiteral(LUMIVARDE_VERSION)));
}

void PanelMenus::tell(int icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, &m_form);
    box->setObjectName(QStringLiteral("MenuMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace lumi
