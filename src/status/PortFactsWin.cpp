// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's port facts on Windows, where a port is a COM name and an
// open fails with a Win32 error code.
#include "PortFacts.h"

#include <windows.h>

namespace lumi {

namespace {

const QString kClickOpen = QStringLiteral("click Opnen COM");

QString presentText(const QStringList &present)
{
    if (present.isEmpty())
        return QStringLiteral("No serial port is present: plug in the adapter, then %1.").arg(kClickOpen);
    return QStringLiteral("Ports present: %1. Type one into the port field (5 or COM5) and %2.")
        .arg(present.join(QStringLiteral(", ")), kClickOpen);
}

} // namespace

PortState portState(const PortFacts &f)
{
    if (f.opened)
        return PortState::Open;
    if (!f.printable || f.portText.isEmpty() || f.path.isEmpty())
        return PortState::NotADevice;
    switch (f.systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PortState::NoSuchPort;
    // A serial port is open in one program at a time; Windows refuses the
    // second one this way.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortState::Held;
    default:
        return PortState::CannotOpen;
    }
}

StatusFact describePort(const PortFacts &f)
{
    const PortState state = portState(f);
    const QString name = f.path;
    const QString typed = QStringLiteral("port text \"%1\"").arg(f.portText);
    StatusFact fact{state, state != PortState::Open, {}, {}};
    switch (state) {
    case PortState::Open:
        fact.text = QStringLiteral("Port %1 open").arg(name);
        fact.detail = QStringLiteral("The %1 opened %2 at 9600 baud 8N1.").arg(typed, name);
        break;
    case PortState::NoSuchPort:
        fact.text = QStringLiteral("No port %1: %2").arg(name, f.present.isEmpty()
                                                                   ? QStringLiteral("no serial port is present")
                                                                   : QStringLiteral("there are ") + f.present.join(QStringLiteral(", ")));
        fact.detail = QStringLiteral("There is no %1 (%2). %3").arg(name, typed, presentText(f.present));
        break;
    case PortState::Held:
        fact.text = QStringLiteral("%1 is in use by another program").arg(name);
        fact.detail = QStringLiteral("%1 is in use by another program (Windows opens a serial port for one program at "
                                     "a time). Close that program, then %2.")
                          .arg(name, kClickOpen);
        break;
    case PortState::NotADevice:
        if (f.portText.isEmpty())
            fact.text = QStringLiteral("The port field is empty");
        else if (!f.printable)
            fact.text = QStringLiteral("The port text holds a line break or control character");
        else
            fact.text = QStringLiteral("\"%1\" names no serial port").arg(f.portText);
        fact.detail = fact.text + QStringLiteral(". Only COM ports are opened, by number (5) or name (COM5). ")
                      + presentText(f.present);
        break;
    case PortState::CannotOpen:
        fact.text = QStringLiteral("%1 did not open: %2").arg(name, f.errorText);
        fact.detail = QStringLiteral("%1 (%2) did not open: %3. %4").arg(name, typed, f.errorText, presentText(f.present));
        break;
    case PortState::NoPermission:
    case PortState::Unknown:
    case PortState::Vanished:
    case PortState::Back:
        break;
    }
    return fact;
}

StatusFact describeVanished(const QString &device)
{
    return {PortState::Vanished, true, QStringLiteral("%1 vanished: plug it in and %2").arg(device, kClickOpen),
            QStringLiteral("%1 went away while the panel ran (unplugged); commands go nowhere. Plug it in and %2.")
                .arg(device, kClickOpen)};
}

StatusFact describeBack(const QString &device)
{
    return {PortState::Back, true, QStringLiteral("%1 is there again: %2").arg(device, kClickOpen),
            QStringLiteral("A port of the name %1 is there again; the panel does not open it by itself (opening "
                           "pulses DTR, which may reset the board). Click Opnen COM to use it.")
                .arg(device)};
}

} // namespace lumi
