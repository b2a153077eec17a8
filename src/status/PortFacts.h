// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/PortHolder.h"

#include <QList>
#ifndef Q_OS_WIN
#include <QSerialPort>
#endif
#include <QString>
#include <QStringList>

namespace lumi {

// What the system tells about the port a port text names, gathered when it
// was tried (PortProbe); the reason is worked out from these alone.
struct PortFacts
{
    QString portText;
    QString path;     // what the text names: /dev/<text>, the path typed, /dev/ttyS<N-1>
    QString resolved; // that path with its links followed; empty when nothing is there
    bool printable = true;       // no line break or other control character in the text
    bool characterDevice = false;
    bool boardTerminal = false;  // a serial port or pseudo-terminal: the link opens only these
    bool opened = false;
#ifndef Q_OS_WIN
    QSerialPort::SerialPortError error = QSerialPort::NoError;
#endif
    int systemError = 0; // errno of the failed open (GetLastError() on Windows)
    QString errorText;
    bool writable = true; // the user may write the device
    QString group;        // the device's group
    bool groupMayUse = false; // that group may read and write it
    QString owner;            // the device's owner
    bool ownerMayUse = false; // the owner may read and write it
    ProcessName lockHolder;    // from a lock file of the port
    QList<ProcessName> openBy; // other processes that have the device open
    QString staleLock;         // a lock file left by an ended program that the user may not remove
    QStringList present;       // the serial ports there are, as they may be typed
    QString description, serialNumber; // of the open port, as the system's port list gives them
    QString usb;                       // its USB vendor, product and serial number
    QString uart; // a Raspberry Pi's name for the device, /dev/serial0 or /dev/serial1; empty for others
};

enum class PortState { Unknown, Open, NoSuchPort, NoPermission, Held, NotADevice, CannotOpen, Vanished, Back };

// One fact for the status line: a short line and the whole of it.
struct StatusFact
{
    PortState state = PortState::Unknown;
    bool problem = false;
    QString text;
    QString detail;
    bool operator==(const StatusFact &) const = default;
};

PortState portState(const PortFacts &facts);
StatusFact describePort(const PortFacts &facts);
// The open port went away; and a device of its name came back.
StatusFact describeVanished(const QString &device);
StatusFact describeBack(const QString &device);

} // namespace lumi
