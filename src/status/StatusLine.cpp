// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include "PortProbe.h"
#include "link/PortName.h"
#include "link/SerialModule1.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>

#include <cstdio>

namespace lumi {

StatusText composeStatus(const StatusFact &port, const StatusFact &clock)
{
    const bool clockFirst = clock.problem && !port.problem;
    const StatusFact &first = clockFirst ? clock : port;
    const StatusFact &second = clockFirst ? port : clock;
    QStringList tip;
    for (const QString &d : {first.detail, second.detail})
        if (!d.isEmpty())
            tip << d;
    return {first.text.isEmpty() ? second.text : first.text, tip.join(u'\n')};
}

StatusText composeStatus(const StatusFact &port, const StatusFact &clock, const StatusFact &beacon)
{
    StatusText s = composeStatus(port, clock);
    if (beacon.detail.isEmpty() && beacon.text.isEmpty())
        return s;
    const bool beaconFirst = !port.problem && !clock.problem && !beacon.text.isEmpty();
    if (beaconFirst)
        s.text = beacon.text;
    QStringList tip;
    for (const QString &d : beaconFirst ? QStringList{beacon.detail, s.toolTip} : QStringList{s.toolTip, beacon.detail})
        if (!d.isEmpty())
            tip << d;
    s.toolTip = tip.join(u'\n');
    return s;
}

StatusText composeStatus(const StatusFact &port, const StatusFact &clock, const StatusFact &beacon,
                         const StatusFact &spots)
{
    StatusText s = composeStatus(port, clock, beacon);
    if (spots.text.isEmpty())
        return s;
    const bool spotsFirst = !port.problem && !clock.problem && !beacon.problem;
    if (spotsFirst)
        s.text = spots.text;
    s.toolTip = spotsFirst ? spots.detail + (s.toolTip.isEmpty() ? QString() : u'\n' + s.toolTip)
                           : s.toolTip + (s.toolTip.isEmpty() ? QString() : QStringLiteral("\n")) + spots.detail;
    return s;
}

StatusLine::StatusLine(QLabel &label, SerialModule1 &serial, const ClockHealth &clock, QObject *parent)
    : QObject(parent)
    , m_label(label)
    , m_serial(serial)
    , m_clockHealth(clock)
{
    // Queued: the facts are gathered after the opening's DTR pulse, not between its steps.
    connect(&m_serial, &SerialModule1::openTried, this, &StatusLine::onOpenTried, Qt::QueuedConnection);
    connect(&m_serial, &SerialModule1::lost, this, &StatusLine::onLost);
    m_clockTimer.setParent(this);
    m_clockTimer.setObjectName(QStringLiteral("clockCheck"));
    m_clockTimer.setInterval(kClockCheckMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &StatusLine::checkClock);
    m_reopenTimer.setParent(this);
    m_reopenTimer.setSingleShot(true);
    connect(&m_reopenTimer, &QTimer::timeout, this, [this] {
        if (m_reopen && devicePresent())
            emit portBack(m_portText);
    });
}

void StatusLine::setReopening(bool on)
{
    m_reopen = on;
    m_retriesLeft = kRetries;
    if (!on) {
        m_reopenTimer.stop();
        return;
    }
    // Already back, or not there: as if it had just come or gone.
    if (m_port.state == PortState::Back)
        askToReopen(0);
    else if (m_port.state == PortState::NoSuchPort && !m_watcher)
        watchFor(m_serial.lastOpen().portText);
}

void StatusLine::reopenBegins()
{
    m_reopenUnderWay = true;
}

void StatusLine::askToReopen(int delayMs)
{
    m_reopenTimer.start(delayMs);
}

void StatusLine::checkClock()
{
    m_clock = describeClock(m_clockHealth.read());
    followClock();
    show();
}

void StatusLine::followClock()
{
    // A warning is looked at again until the clock is synchronised, armed or
    // not (a panel started at boot, before the time service had synchronised).
    if (!m_armed && !m_clock.problem)
        m_clockTimer.stop();
    else if (!m_clockTimer.isActive())
        m_clockTimer.start();
}

void StatusLine::beaconArmed()
{
    m_armed = true;
    checkClock();
    m_clockTimer.start();
}

void StatusLine::beaconDisarmed()
{
    m_armed = false;
    followClock();
}

void StatusLine::setBeaconFact(const StatusFact &fact)
{
    // The beacon says its own problems on standard error.
    m_beacon = fact;
    show();
}

void StatusLine::setLogged(bool on)
{
    m_logged = on;
    // What was said before logging began (a schedule file passed over) is
    // the journal's first line.
    const QString text = shown().text;
    if (on && !text.isEmpty())
        std::fprintf(stderr, "lumivarde: status: %s\n", qPrintable(text));
    m_loggedText = text;
}

void StatusLine::setSpotsFact(const StatusFact &fact)
{
    m_spots = fact;
    show();
}

void StatusLine::onOpenTried()
{
    stopWatching();
    const bool reopened = m_reopenUnderWay;
    m_reopenUnderWay = false;
    const OpenAttempt &attempt = m_serial.lastOpen();
    const PortFacts facts = probePort(attempt);
    m_port = describePort(facts);
    if (attempt.opened) {
        m_portText = attempt.portText;
        m_identity = identityOf(attempt.portText, {}, &facts.usb);
        m_retriesLeft = kRetries;
        if (reopened) {
            const QString device = facts.resolved.isEmpty() ? attempt.device : facts.resolved;
            m_port.text = QStringLiteral("Port %1 reopened: it came back").arg(device);
            m_port.detail = QStringLiteral("%1 came back and was opened again by itself, as Opnen COM opens it "
                                           "(DTR pulsed). %2")
                                .arg(device, m_port.detail);
        }
    } else if (m_reopen) {
        // Not there yet (a board started after the panel, an adapter still
        // enumerating): watched for. There, but not open yet (its group not
        // given yet): tried again a few times.
        if (m_port.state == PortState::NoSuchPort)
            watchFor(attempt.portText);
        else if (reopened && m_retriesLeft-- > 0 && attempt.portText == m_portText)
            askToReopen(kRetryMs);
    }
    show();
}

void StatusLine::watchFor(const QString &portText)
{
    stopWatching();
    m_portText = portText;
    m_identity = {};
    m_neverOpened = true;
    m_watcher = new QFileSystemWatcher(this);
    QStringList dirs{QStringLiteral("/dev"), QStringLiteral("/dev/serial"), QStringLiteral("/dev/serial/by-id")};
    const QString typed = QFileInfo(pathForPortText(portText)).absolutePath();
    if (!dirs.contains(typed))
        dirs << typed;
    for (const QString &dir : dirs)
        if (QFileInfo(dir).isDir())
            m_watcher->addPath(dir);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &StatusLine::onDevicesChanged);
    m_sawAbsent = !devicePresent();
    if (!m_sawAbsent && m_retriesLeft-- > 0)
        askToReopen(kSettleMs); // there already, between the open and the look
}

void StatusLine::onLost(const QString &device)
{
    m_port = describeVanished(device);
    show();
    m_neverOpened = false;
    // Only while a vanished port is waiting; inotify, no polling.
    m_watcher = new QFileSystemWatcher(this);
    QStringList dirs{QStringLiteral("/dev"), QStringLiteral("/dev/serial"), QStringLiteral("/dev/serial/by-id")};
    const QString typed = QFileInfo(pathForPortText(m_portText)).absolutePath();
    if (!dirs.contains(typed))
        dirs << typed; // a link elsewhere, as the virtual board's --link makes
    for (const QString &dir : dirs)
        if (QFileInfo(dir).isDir())
            m_watcher->addPath(dir);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &StatusLine::onDevicesChanged);
    m_sawAbsent = !devicePresent();
}

bool StatusLine::devicePresent() const
{
    return !deviceForPortText(m_portText).isEmpty()
           || (!m_identity.byId.isEmpty() && !QFileInfo(m_identity.byId).canonicalFilePath().isEmpty());
}

void StatusLine::onDevicesChanged()
{
    // /dev/serial/by-id comes and goes with the adapters: follow it.
    const QString byId = QStringLiteral("/dev/serial/by-id");
    if (QFileInfo(byId).isDir() && !m_watcher->directories().contains(byId))
        m_watcher->addPath(byId);
    if (!devicePresent()) {
        m_sawAbsent = true;
        return;
    }
    // A device of that name, new since it vanished (or another one behind the same link).
    const DeviceIdentity now = identityOf(m_portText, m_identity.byId);
    if (!m_sawAbsent && now.device == m_identity.device && now.link == m_identity.link)
        return;
    // Only one that can be the board: a click would send its commands there.
    // A port that never opened in this run is whatever comes under its name.
    if (!m_neverOpened && !canBeTheSame(m_identity, now))
        return;
    stopWatching();
    if (m_neverOpened) {
        askToReopen(kSettleMs);
        return;
    }
    m_port = describeBack(now.device.isEmpty() ? now.byId : now.device);
    show();
    if (m_reopen)
        askToReopen(kSettleMs);
}

void StatusLine::stopWatching()
{
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

void StatusLine::show()
{
    const StatusText s = shown();
    const QFontMetrics metrics(m_label.font());
    m_label.setText(metrics.elidedText(s.text, Qt::ElideRight, m_label.width()));
    m_label.setToolTip(s.toolTip);
    m_label.setAccessibleName(QStringLiteral("Status: ") + s.text);
    m_label.setAccessibleDescription(s.toolTip);

    // Each fact once on standard error, when it changes.
    const auto tell = [](const StatusFact &fact, QString &told) {
        if (fact.detail == told)
            return;
        if (!fact.detail.isEmpty())
            std::fprintf(stderr, "lumivarde: %s\n", qPrintable(fact.detail));
        else if (!told.isEmpty())
            std::fprintf(stderr, "lumivarde: the system clock is synchronised\n");
        told = fact.detail;
    };
    tell(m_port, m_toldPort);
    tell(m_clock, m_toldClock);
    if (m_logged && s.text != m_loggedText && !s.text.isEmpty())
        std::fprintf(stderr, "lumivarde: status: %s\n", qPrintable(s.text));
    m_loggedText = s.text;
    // Who heard the last start, or why the spots did not come, once each.
    if (m_spots.detail != m_toldSpots && !m_spots.detail.isEmpty())
        std::fprintf(stderr, "lumivarde: %s\n", qPrintable(m_spots.detail));
    m_toldSpots = m_spots.detail;
}

} // namespace lumi
