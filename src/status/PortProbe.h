// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortFacts.h"
#include "link/SerialModule1.h"

namespace lumi {

// The facts about the port an OPENCOM tried, from the file system, the lock
// files and /proc. Reads a few files; call it after an open, not per tick.
PortFacts probePort(const OpenAttempt &attempt);

// The /dev/serial/by-id name that leads to the device; empty when none.
QString byIdNameOf(const QString &device);

// What tells whether a device that is there again can be the one that went:
// the kernel hands a pseudo-terminal's number to the next program that asks.
struct DeviceIdentity
{
    QString device; // the terminal device the port text leads to; empty when none
    QString byId;   // a /dev/serial/by-id name that leads to it
    QString link;   // the typed path's own link, as made (node and time); empty when no link
    QString usb;    // a USB adapter's vendor, product and serial number
};

// Now, for a port text; byIdThen: the stable name it had, followed when the
// adapter came back under another device name; knownUsb: the USB identity
// when the caller has asked the system's port list already.
DeviceIdentity identityOf(const QString &portText, const QString &byIdThen = {}, const QString *knownUsb = nullptr);
// The same stable name, a link made again (as the virtual board's --link
// does), or a USB adapter of the same identity; a bare /dev/pts/N never.
bool canBeTheSame(const DeviceIdentity &then, const DeviceIdentity &now);

} // namespace lumi
