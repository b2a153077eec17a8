// SPDX-License-Identifier: GPL-3.0-or-later
#include "Panel.h"

#include "beacon/ScheduleFile.h"
#include "common/Files.h"
#include "common/NumberText.h"
#include "link/PortName.h"

#include <QDir>
#include <QGuiApplication>
#include <QAction>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace lumi {

namespace {

// The beacon's own line, ranked by the status line below the port and the clock.
StatusFact beaconFact(const Beacon::Status &s)
{
    return {PortState::Unknown, s.problem, s.text, s.detail};
}

} // namespace

Panel::Panel(Module1 &module, const Clock &clock, const QString &settingsPath)
    : link(module, settingsPath)
    , tuning(form, link)
    , bands(form, &link.board())
    , scan(form)
    , outputs(form, link)
    , beacon(form, link, clock)
    , menus(form, beacon, ScheduleFile::pathBeside(settingsPath))
    , m_clock(clock)
{
    connectHandlers();
    wireBeacon();
}

void Panel::watchStatus(SerialModule1 &serial, const ClockHealth &clockHealth)
{
    // The log names the device the port really opened; none while it is closed.
    beacon.portDevice = [&serial] {
        const OpenAttempt &open = serial.lastOpen();
        return open.opened ? open.device : QString();
    };
    status = std::make_unique<StatusLine>(*form.statusLine, serial, clockHealth);
    status->setBeaconFact(beaconFact(beacon.status()));
    // Reopening, when the menu's item (or the option) has it: the same open as "Opnen
    // COM", for the port the field still names.
    QObject::connect(menus.reopenAction(), &QAction::toggled, status.get(), &StatusLine::setReopening);
    status->setReopening(menus.reopenAction()->isChecked());
    QObject::connect(status.get(), &StatusLine::portBack, &form, [this](const QString &portText) {
        if (form.portText() != portText)
            return; // the field names another port now: that one opens by a click
        std::fprintf(stderr, "lumivarde: the port \"%s\" is there again: opening it as Opnen COM does\n",
                     qPrintable(withoutControlCharacters(portText)));
        status->reopenBegins();
        link.Command22_Click(form);
    });
    // Beside the beacon's own handlers: the clock is followed while armed.
    QObject::connect(form.Command34, &QPushButton::clicked, status.get(), &StatusLine::beaconArmed);
    QObject::connect(form.Command35, &QPushButton::clicked, status.get(), &StatusLine::beaconDisarmed);
}

void Panel::logStarts(const QString &path)
{
    beaconLog = std::make_unique<BeaconLog>(path);
    beacon.setLog(beaconLog.get());
}

void Panel::journalStarts()
{
    if (!beaconLog)
        return;
    // Queued: the row is written on the log's own thread; said from this one.
    QObject::connect(
        beaconLog.get(), &BeaconLog::rowFinished, beaconLog.get(),
        [log = beaconLog.get()](const QByteArray &row, qint64 line, const QString &why) {
            const QList<BeaconStart> starts = parseBeaconLog(row);
            if (starts.isEmpty())
                return;
            const BeaconStart &s = starts.constFirst();
            const QString where = s.band ? QStringLiteral("%1 m (%2 Hz)").arg(s.band).arg(s.dialHz)
                                         : NumberText(s.dialHz / 1000.0).trimmed() + QStringLiteral(" kHz");
            const QString place = line > 0 ? QStringLiteral("row %1 of %2").arg(line).arg(QDir::toNativeSeparators(log->path()))
                                         : QStringLiteral("not logged: ") + why;
            std::fprintf(stderr, "lumivarde: start %s UTC on %s, power %s: %s\n",
                         qPrintable(s.utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), qPrintable(where),
                         qPrintable(s.power.isEmpty() ? QStringLiteral("(none)") : s.power), qPrintable(place));
        },
        Qt::QueuedConnection);
}

void Panel::wireBeacon()
{
    // Hopping runs the WSPR preset's own click routine, as a click would.
    beacon.tuneBand = [this](int metres) { bands.wsprPreset(metres); };
    // The kept dial of the plain beacon: the preset's routine, as a click on one would tune it.
    menus.tuneDial = [this](qint64 hz) { bands.SetFrequency(hz); };
    // The schedule's tune ends a scan as "Stop" does; the beacon follows every tuning line.
    beacon.stopScan = [this] { scan.Command32_Click(); };
    link.onSent = [this](const QByteArray &line) { beacon.lineSent(line); };
    // Without the real serial layer (the recording one), the device the port text names.
    beacon.portDevice = [this] { return pathForPortText(form.portText()); };
    beacon.onStatus = [this](const Beacon::Status &s) {
        if (status)
            status->setBeaconFact(beaconFact(s));
    };
}

rigctl::RigState::OnAir Panel::airTime() const
{
    return [this] {
        const Beacon::OnAir air = beacon.onAir();
        return rigctl::AirTime{air.heldMs, air.transmitting};
    };
}

void Panel::fitScreen()
{
    // A platform no one looks at has no screen to fit.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form.fitInto(screen->availableGeometry().size());
}

void Panel::load()
{
    link.Form_Load(form);
    beacon.start();
    if (status)
        status->checkClock();
}

bool Panel::saveAtClose(bool byPerson)
{
    QString why;
    if (link.saveSettings(form, &why) || !byPerson)
        return true;
    // Said where the person who closed the window sees it; closing stays their choice.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Port not kept"),
                    QStringLiteral("The port \"%1\" could not be kept for the next start in %2: %3")
                        .arg(withoutControlCharacters(form.portText()), link.settingsFileName(), why),
                    QMessageBox::NoButton, &form);
    box.setObjectName(QStringLiteral("CloseMessage"));
    box.setInformativeText(QStringLiteral("Close anyway, or keep the panel open while the file or its folder is "
                                          "made writable, then close it again."));
    QPushButton *closeAnyway = box.addButton(QStringLiteral("Close anyway"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Keep open"), QMessageBox::RejectRole);
    box.setDefaultButton(closeAnyway);
    // A close from code while it asks (a signal, the session's end) answers it.
    QObject::connect(&form, &Form1::unloading, &box, &QDialog::reject);
    box.exec();
    return box.clickedButton() == closeAnyway;
}

void Panel::connectHandlers()
{
    // Device link.
    QObject::connect(form.Command22, &QPushButton::clicked, [this] { link.Command22_Click(form); });
    form.mayClose = [this](bool byPerson) { return saveAtClose(byPerson); };
    QObject::connect(&form, &Form1::unloading, [this] { link.closePort(); });

    // Watchers of the dial see each tuning line before its pause.
    link.board().onDialChanged = [this] {
        if (onDialMoved)
            onDialMoved();
    };

    // Tuning.
    QObject::connect(form.HScroll1, &QScrollBar::valueChanged, [this] { tuning.HScroll1_Change(); });
    QObject::connect(form.HScroll3, &QScrollBar::valueChanged, [this] { tuning.HScroll3_Change(); });
    QObject::connect(form.HScroll2, &QScrollBar::valueChanged, [this] { tuning.HScroll2_Change(); });
    QObject::connect(form.Command26, &QPushButton::clicked, [this] { tuning.Command26_Click(); });
    QObject::connect(form.Command1, &QPushButton::clicked, [this] { tuning.Command1_Click(); });
    QObject::connect(form.Command33, &QPushButton::clicked, [this] { tuning.Command33_Click(); });

    // Band presets.
    const std::pair<QPushButton *, void (BandPresets::*)()> bandButtons[] = {
        {form.Command21, &BandPresets::Command21_Click}, {form.Command20, &BandPresets::Command20_Click},
        {form.Command16, &BandPresets::Command16_Click}, {form.Command19, &BandPresets::Command19_Click},
        {form.Command18, &BandPresets::Command18_Click}, {form.Command17, &BandPresets::Command17_Click},
        {form.Command15, &BandPresets::Command15_Click}, {form.Command14, &BandPresets::Command14_Click},
        {form.Command13, &BandPresets::Command13_Click}, {form.Command12, &BandPresets::Command12_Click},
        {form.Command2, &BandPresets::Command2_Click},   {form.Command3, &BandPresets::Command3_Click},
        {form.Command7, &BandPresets::Command7_Click},   {form.Command4, &BandPresets::Command4_Click},
        {form.Command5, &BandPresets::Command5_Click},   {form.Command6, &BandPresets::Command6_Click},
        {form.Command8, &BandPresets::Command8_Click},   {form.Command9, &BandPresets::Command9_Click},
        {form.Command10, &BandPresets::Command10_Click}, {form.Command11, &BandPresets::Command11_Click},
    };
    for (const auto &[button, handler] : bandButtons)
        QObject::connect(button, &QPushButton::clicked, [this, handler = handler] { (bands.*handler)(); });

    // Scan.
    QObject::connect(form.Command30, &QPushButton::clicked, [this] { scan.Command30_Click(); });
    QObject::connect(form.Command31, &QPushButton::clicked, [this] { scan.Command31_Click(); });
    QObject::connect(form.Command32, &QPushButton::clicked, [this] { scan.Command32_Click(); });
    QObject::connect(form.Timer1, &QTimer::timeout, [this] { scan.Timer1_Timer(); });

    // Outputs A and B.
    QObject::connect(form.Command25, &QPushButton::clicked, [this] { outputs.Command25_Click(); });
    QObject::connect(form.Command24, &QPushButton::clicked, [this] { outputs.Command24_Click(); });
    QObject::connect(form.Command23, &QPushButton::clicked, [this] { outputs.Command23_Click(); });
    QObject::connect(form.Command27, &QPushButton::clicked, [this] { outputs.Command27_Click(); });
    QObject::connect(form.Command28, &QPushButton::clicked, [this] { outputs.Command28_Click(); });
    QObject::connect(form.Command29, &QPushButton::clicked, [this] { outputs.Command29_Click(); });

    // Beacon: the schedule file read again before the tick decides.
    QObject::connect(form.Timer2, &QTimer::timeout, [this] { menus.beaconTick(m_clock.nowUtc()); });
    QObject::connect(form.Timer2, &QTimer::timeout, [this] { beacon.Timer2_Timer(); });
    QObject::connect(form.Command34, &QPushButton::clicked, [this] { beacon.Command34_Click(); });
    QObject::connect(form.Command35, &QPushButton::clicked, [this] { beacon.Command35_Click(); });
}

} // namespace lumi
