// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumi {

// The port text the operator typed, taken back out of a descriptor
// "COM<text>:9600, N, 8, 1".
QString portTextFromDescriptor(const QByteArray &descriptor);

// The device a port text names: digits are the N-th serial port (COMN on
// Windows, /dev/ttyS(N-1) elsewhere), any other text a device name, a bare one
// under /dev. Empty when the text names nothing that may be opened: only
// terminal devices under /dev are, so the board's commands can never be
// written into a file or some other device. Blanks around the text are
// passed over.
QString deviceForPortText(const QString &portText);

// The path a port text names before any check: /dev/ttyS(N-1) for digits, the
// path itself, or /dev/ + a bare name; empty for an empty text or a digit
// count beyond the serial ports (and on Windows, where names are no paths).
QString pathForPortText(const QString &portText);

// The serial ports present now, as port texts to offer while the operator
// types: stable /dev/serial/by-id names first, then a Raspberry Pi's UART
// names, then the devices themselves.
QStringList availablePortTexts();

// A Raspberry Pi's names for its UARTs, links Raspberry Pi OS makes to ttyAMA0
// or ttyS0: serial0 is the UART on the GPIO header, serial1 the other one
// (Bluetooth's on boards that have it). Those under `dev` that lead to a
// serial port, and the one that leads to `device` (empty when none does).
QStringList uartNames(const QString &dev = QStringLiteral("/dev"));
QString uartNameOf(const QString &device, const QString &dev = QStringLiteral("/dev"));

} // namespace lumi
