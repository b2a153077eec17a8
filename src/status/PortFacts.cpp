// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortFacts.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace lumi {

namespace {

const QString kClickOpen = QStringLiteral("click Opnen COM");

QString processText(const ProcessName &p)
{
    if (p.name.isEmpty())
        return QStringLiteral("process %1").arg(p.pid);
    return QStringLiteral("%1 (pid %2)").arg(p.name).arg(p.pid);
}

QString presentText(const QStringList &present)
{
    if (present.isEmpty())
        return QStringLiteral("No serial port is present: plug in the adapter, then %1.").arg(kClickOpen);
    return QStringLiteral("Ports present: %1. Type one into the port field and %2.")
        .arg(present.join(QStringLiteral(", ")), kClickOpen);
}

// The name a user knows the port by: the device the text leads to.
QString shownName(const PortFacts &f)
{
    return f.resolved.isEmpty() ? f.path : f.resolved;
}

// Raspberry Pi OS makes serial0 and serial1 only for a UART that is enabled.
bool namesAPiUart(const QString &path)
{
    static const QRegularExpression name(QStringLiteral("^/dev/serial[0-9]$"));
    return name.match(path).hasMatch();
}

QString uartText(const QString &uart, const QString &device)
{
    // A Pi 5 links serial0 to its debug connector's UART; GPIO 14 and 15 are ttyAMA0 there.
    if (device == QStringLiteral("/dev/ttyAMA10"))
        return QStringLiteral("the Pi 5's debug UART, %1, not the GPIO header's (ttyAMA0)").arg(uart);
    return uart.endsWith(u'0') ? QStringLiteral("the GPIO UART, %1").arg(uart)
                               : QStringLiteral("the second UART, %1").arg(uart);
}

const QString kRaspiConfigSerial = QStringLiteral(
    "sudo raspi-config, Interface Options, Serial Port: a login shell over serial \"No\", the serial port "
    "hardware \"Yes\"");

// What the administrator does about a lock file the user may not remove.
QString staleLockText(const PortFacts &f)
{
    return QStringLiteral("the lock file %1 was left by a program that has ended, and you may not remove it. Ask "
                          "the system's administrator to delete it (\"sudo rm %1\")")
        .arg(f.staleLock);
}

} // namespace

PortState portState(const PortFacts &f)
{
    if (f.opened)
        return PortState::Open;
    if (!f.printable || f.portText.isEmpty() || f.path.isEmpty())
        return PortState::NotADevice;
    if (f.resolved.isEmpty())
        return PortState::NoSuchPort;
    if (!f.resolved.startsWith(QStringLiteral("/dev/")) || !f.characterDevice || !f.boardTerminal)
        return PortState::NotADevice;
    // Qt says "permission" both for a lock held by another program and for a
    // device the user may not open: the lock and the mode tell them apart.
    if (f.lockHolder.pid != 0)
        return PortState::Held;
    // The mode first: removing a lock file would not let this user in.
    if (!f.writable)
        return PortState::NoPermission;
    if (!f.staleLock.isEmpty())
        return PortState::CannotOpen;
    if (!f.openBy.isEmpty() || f.systemError == EBUSY)
        return PortState::Held;
    if (f.systemError == EACCES || f.systemError == EPERM)
        return PortState::NoPermission;
    if (f.error == QSerialPort::DeviceNotFoundError)
        return PortState::NoSuchPort;
    return PortState::CannotOpen;
}

StatusFact describePort(const PortFacts &f)
{
    const PortState state = portState(f);
    const QString name = shownName(f);
    const QString typed = QStringLiteral("port text \"%1\"").arg(f.portText);
    StatusFact fact{state, state != PortState::Open, {}, {}};
    switch (state) {
    case PortState::Open: {
        QStringList about;
        if (!f.uart.isEmpty())
            about << uartText(f.uart, f.resolved);
        if (!f.description.isEmpty())
            about << f.description;
        if (!f.serialNumber.isEmpty())
            about << QStringLiteral("serial %1").arg(f.serialNumber);
        fact.text = QStringLiteral("Port %1 open").arg(name);
        if (!about.isEmpty())
            fact.text += QStringLiteral(": ") + about.join(QStringLiteral(", "));
        fact.detail = QStringLiteral("The %1 opened %2%3 at 9600 baud 8N1.")
                          .arg(typed, name,
                               about.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", "))));
        break;
    }
    case PortState::NoSuchPort:
        if (namesAPiUart(f.path)) {
            fact.text = QStringLiteral("No port %1: enable the UART (raspi-config)").arg(f.path);
            fact.detail = QStringLiteral("There is no %1 (%2). Raspberry Pi OS makes it for a UART that is enabled: %3, "
                                         "or the line enable_uart=1 in /boot/firmware/config.txt; then reboot. %4")
                              .arg(f.path, typed, kRaspiConfigSerial, presentText(f.present));
            break;
        }
        fact.text = QStringLiteral("No port %1: %2").arg(f.path, f.present.isEmpty()
                                                                      ? QStringLiteral("no serial port is present")
                                                                      : QStringLiteral("there are ") + f.present.join(QStringLiteral(", ")));
        fact.detail = QStringLiteral("There is no %1 (%2). %3").arg(f.path, typed, presentText(f.present));
        break;
    case PortState::NoPermission: {
        // A login terminal belongs to the group tty: on a Pi, the serial console.
        if (!f.uart.isEmpty() && f.group == QStringLiteral("tty")) {
            fact.text = QStringLiteral("No permission for %1: the serial console uses it; turn it off").arg(name);
            fact.detail = QStringLiteral("You may not open %1 (%2): it belongs to the group tty, as the serial console "
                                         "has it for a login prompt. Turn the console off and keep the UART: %3; "
                                         "reboot. Then it belongs to the group dialout: join it (\"sudo usermod -aG "
                                         "dialout $USER\"), log out and in again, then %4.")
                              .arg(name, uartText(f.uart, f.resolved), kRaspiConfigSerial, kClickOpen);
            break;
        }
        if (f.groupMayUse && !f.group.isEmpty()) {
            fact.text = QStringLiteral("No permission for %1: join group %2").arg(name, f.group);
            fact.detail = QStringLiteral("You may not open %1: it belongs to the group %2. Add yourself to it with "
                                         "\"sudo usermod -aG %2 $USER\", log out and in again, then %3.")
                              .arg(name, f.group, kClickOpen);
            break;
        }
        // No group may use it: joining one would not help.
        const QString who = f.ownerMayUse && !f.owner.isEmpty() ? f.owner : QStringLiteral("root");
        fact.text = QStringLiteral("No permission for %1: only %2 may use it; ask the administrator").arg(name, who);
        QString how;
        if (name.startsWith(QStringLiteral("/dev/pts/")))
            how = QStringLiteral("A pseudo-terminal belongs to the user whose program made it: start the panel as "
                                 "that user, or start that program as yourself.");
        else
            how = QStringLiteral("The system's administrator can give it to the group dialout with a udev rule, a "
                                 "file in /etc/udev/rules.d with the line SUBSYSTEM==\"tty\", KERNEL==\"%1\", "
                                 "GROUP=\"dialout\", MODE=\"0660\"; then join that group (\"sudo usermod -aG "
                                 "dialout $USER\"), log out and in again.")
                      .arg(QFileInfo(name).fileName());
        fact.detail = QStringLiteral("You may not open %1: only %2 may read and write it, and no group that you "
                                     "could join may. %3 Then %4.")
                          .arg(name, who, how, kClickOpen);
        break;
    }
    case PortState::Held: {
        QString who, how;
        if (f.lockHolder.pid != 0) {
            who = processText(f.lockHolder);
            how = QStringLiteral("its lock file");
        } else if (!f.openBy.isEmpty()) {
            who = processText(f.openBy.first());
            how = QStringLiteral("it has the device open");
        }
        fact.text = who.isEmpty() ? QStringLiteral("%1 is in use by another program").arg(name)
                                  : QStringLiteral("%1 is in use by %2").arg(name, who);
        fact.detail = (who.isEmpty() ? QStringLiteral("%1 is in use by another program.").arg(name)
                                     : QStringLiteral("%1 is in use by %2 (%3).").arg(name, who, how))
                      + QStringLiteral(" Close that program, then %1.").arg(kClickOpen);
        break;
    }
    case PortState::NotADevice: {
        if (f.portText.isEmpty())
            fact.text = QStringLiteral("The port field is empty");
        else if (!f.printable)
            fact.text = QStringLiteral("The port text holds a line break or control character");
        else if (f.path.isEmpty())
            fact.text = QStringLiteral("\"%1\" names no serial port").arg(f.portText);
        else if (!f.resolved.startsWith(QStringLiteral("/dev/")))
            fact.text = QStringLiteral("%1 is not a serial device: it is outside /dev").arg(f.path);
        else
            fact.text = QStringLiteral("%1 is not a serial port").arg(name);
        fact.detail = fact.text + QStringLiteral(". Only serial ports and pseudo-terminals under /dev are opened. ")
                      + presentText(f.present);
        break;
    }
    case PortState::CannotOpen:
        if (!f.staleLock.isEmpty()) {
            fact.text = QStringLiteral("%1 did not open: an ended program's lock file is in the way").arg(name);
            fact.detail = QStringLiteral("%1 did not open: %2, then %3.").arg(name, staleLockText(f), kClickOpen);
            break;
        }
        fact.text = QStringLiteral("%1 did not open: %2").arg(name, f.errorText);
        fact.detail = QStringLiteral("%1 (%2) did not open: %3. %4").arg(name, typed, f.errorText, presentText(f.present));
        break;
    case PortState::Unknown:
    case PortState::Vanished:
    case PortState::Back:
        break;
    }
    if (state == PortState::NoPermission && !f.staleLock.isEmpty()) {
        // Behind the permission: what would stop the user next.
        fact.text += QStringLiteral("; an ended program's lock file is in the way too");
        fact.detail += QStringLiteral(" With the permission, %1 would still not open: %2.").arg(name, staleLockText(f));
    }
    return fact;
}

StatusFact describeVanished(const QString &device)
{
    return {PortState::Vanished, true, QStringLiteral("%1 vanished: plug it in and %2").arg(device, kClickOpen),
            QStringLiteral("%1 went away while the panel ran (unplugged, or its program ended); commands go nowhere. "
                           "Plug it in and %2.")
                .arg(device, kClickOpen)};
}

StatusFact describeBack(const QString &device)
{
    return {PortState::Back, true, QStringLiteral("%1 is there again: %2").arg(device, kClickOpen),
            QStringLiteral("A device of the name %1 is there again; the panel does not open it by itself (opening "
                           "pulses DTR, which may reset the board). %2 to use it.")
                .arg(device, QStringLiteral("Click Opnen COM"))};
}

} // namespace lumi
