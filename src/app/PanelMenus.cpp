// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelMenus.h"

#include "beacon/ScheduleFile.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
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
    // For a board that comes and goes (a USB adapter re-plugged, a board
    // powered after the panel): off at first, as the port never opened by itself.
    m_reopenAction = form.beaconMenu->addAction(QStringLiteral("&Reopen the port when it is back"));
    m_reopenAction->setObjectName(QStringLiteral("ReopenPortAction"));
    m_reopenAction->setCheckable(true);
    QObject::connect(form.aboutAction, &QAction::triggered, &form, [this] { showAbout(); });
}

void PanelMenus::loadSchedule()
{
    m_lastRead = ScheduleFile::read(m_schedulePath);
    // An odd file is passed over whole: the plain beacon, the window's own values.
    apply(m_lastRead.sound() ? ScheduleFile::Settings(m_lastRead) : ScheduleFile::Settings{}, true);
    if (!m_lastRead.sound())
        sayPassedOver(m_lastRead, true);
}

void PanelMenus::reloadSchedule()
{
    readAgain(true);
}

void PanelMenus::beaconTick(const QDateTime &utc)
{
    const QTime t = utc.time();
    const QDateTime minute = utc.addMSecs(-(t.second() * 1000 + t.msec()));
    if (t.second() >= 55 && minute != m_readMinute) {
        m_readMinute = minute;
        readAgain(false);
    }
    tunePendingDial();
}

void PanelMenus::readAgain(bool always)
{
    const ScheduleFile::Reading reading = ScheduleFile::read(m_schedulePath);
    const bool same = reading == m_lastRead && reading.problem == m_lastRead.problem && reading.line == m_lastRead.line;
    m_lastRead = reading;
    if (!reading.sound()) {
        if (!same || always)
            sayPassedOver(reading, false);
        return;
    }
    if (same && !always)
        return;
    m_beacon.setScheduleProblem({}, {});
    apply(reading, always);
    const BeaconPlan &plan = m_beacon.plan();
    QStringList bands;
    for (int metres : plan.bands)
        bands << QString::number(metres);
    std::fprintf(stderr, "lumivarde: the beacon schedule %s was read again: %s, %d %% of the slots, %s dBm, every %d minutes\n",
                 qPrintable(QDir::toNativeSeparators(QFileInfo(m_schedulePath).absoluteFilePath())),
                 bands.isEmpty() ? "no bands to hop" : qPrintable(QStringLiteral("bands ") + bands.join(u',')),
                 plan.percent, qPrintable(m_form.Text5->text()), Beacon::slotMinutes(m_form.Text6->text()));
}

void PanelMenus::apply(const ScheduleFile::Settings &kept, bool all)
{
    const ScheduleFile::Settings before = m_applied;
    m_applied = kept;
    BeaconPlan plan = kept.plan;
    if (m_overrides.bands)
        plan.bands = *m_overrides.bands;
    if (m_overrides.percent)
        plan.percent = *m_overrides.percent;
    if (all || !(plan == m_beacon.plan()))
        m_beacon.setPlan(plan);
    Station station = kept.station;
    if (m_overrides.callsign)
        station.callsign = *m_overrides.callsign;
    setStation(station);
    // The window's fields, as typed there; an option's value for the whole run.
    const auto field = [all](QLineEdit *edit, const std::optional<QString> &option,
                             const std::optional<QString> &now, const std::optional<QString> &then) {
        const std::optional<QString> value = option ? option : now;
        if (value && (all || option || now != then) && edit->text() != *value)
            edit->setText(*value);
    };
    const auto number = [](const std::optional<int> &n) {
        return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
    };
    field(m_form.Text5, m_overrides.power, kept.power, before.power);
    field(m_form.Text6, number(m_overrides.interval), number(kept.interval), number(before.interval));
    // The plain beacon's dial; a hopping plan tunes each slot itself.
    const std::optional<qint64> dial = m_overrides.dialHz ? m_overrides.dialHz : kept.dialHz;
    if (dial && plan.bands.isEmpty() && (all || dial != before.dialHz))
        m_pendingDial = dial;
}

void PanelMenus::tunePendingDial()
{
    // Never while the board transmits or is tuned for the coming start.
    if (!m_pendingDial || m_beacon.onAir().heldMs > 0)
        return;
    const qint64 hz = *m_pendingDial;
    m_pendingDial.reset();
    if (m_form.dialHz() != hz && tuneDial)
        tuneDial(hz);
}

void PanelMenus::sayPassedOver(const ScheduleFile::Reading &reading, bool atStart)
{
    // Said, or a beacon started at boot runs every slot on one frequency
    // without its owner knowing.
    const QString file = QDir::toNativeSeparators(QFileInfo(m_schedulePath).absoluteFilePath());
    const QString where = reading.line > 0 ? QStringLiteral(", line %1: ").arg(reading.line) : QStringLiteral(": ");
    const QString detail =
        atStart ? QStringLiteral("The beacon schedule %1%2%3. It is passed over: no bands, every slot, "
                                 "until a schedule is chosen in Beacon, Schedule...")
                      .arg(file, where, reading.problem)
                : QStringLiteral("The beacon schedule %1%2%3. It is passed over: the beacon goes on as it was, "
                                 "until the file is mended or a schedule is chosen in Beacon, Schedule...")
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
    // Only what the file keeps: an empty field keeps nothing, and the window's own value stays.
    const auto text = [](const auto &value) {
        return value ? QVariant(*value).toString() : QString();
    };
    m_dialog->setBeaconValues(text(m_applied.power), text(m_applied.interval), text(m_applied.dialHz));
    // Window-modal and opened, not run: the beacon's ticks and a screen
    // reader's requests go on while it is open.
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->open();
}

void PanelMenus::scheduleChosen()
{
    ScheduleFile::Settings chosen;
    chosen.plan.bands = m_dialog->checkedBands();
    chosen.plan.percent = m_dialog->percent();
    chosen.station = m_dialog->station();
    chosen.power = m_dialog->power();
    chosen.interval = m_dialog->interval();
    chosen.dialHz = m_dialog->dialHz();
    // The dialog's choice rules this run, also over an option's.
    m_beacon.setPlan(chosen.plan);
    setStation(chosen.station);
    if (chosen.power)
        m_form.Text5->setText(*chosen.power);
    if (chosen.interval)
        m_form.Text6->setText(QString::number(*chosen.interval));
    m_pendingDial = chosen.plan.bands.isEmpty() ? chosen.dialHz : std::nullopt;
    m_overrides = {};
    m_applied = chosen;
    tunePendingDial();
    QString why;
    if (!ScheduleFile::write(m_schedulePath, chosen, &why)) {
        const QString where = QDir::toNativeSeparators(QFileInfo(m_schedulePath).absoluteFilePath());
        std::fprintf(stderr, "lumivarde: cannot keep the beacon schedule in %s: %s\n", qPrintable(where),
                     qPrintable(why));
        tell(QMessageBox::Warning, QStringLiteral("Beacon schedule not kept"),
             QStringLiteral("The beacon runs on this schedule now, but it could not be kept for the next "
                            "start in %1: %2")
                 .arg(where, why));
        return;
    }
    // What the next read finds is this choice: not read again as a change.
    m_lastRead = ScheduleFile::read(m_schedulePath);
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
        // Within the screen the panel is on, its frame as large as the panel's
        // own; a platform no one looks at has no screen to fit.
        const QString platform = QGuiApplication::platformName();
        const QScreen *screen = m_form.screen();
        if (screen && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            m_whoHeard->fitWithin(screen->availableGeometry(), m_form.frameGeometry().size() - m_form.size());
        // Apply moves the calibration bar as the operator would: its own
        // handler sends the frequency. The window never moves it by itself.
        m_whoHeard->setCalibration(m_form.HScroll2->value());
        QObject::connect(m_form.HScroll2, &QScrollBar::valueChanged, m_whoHeard, &WhoHeardWindow::setCalibration);
        QObject::connect(m_whoHeard, &WhoHeardWindow::calibrationApplied, m_form.HScroll2, &QScrollBar::setValue);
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
