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
// written into a file or some other device.
QString deviceForPortText(const QString &portText);

// The path a port text names before any check: /dev/ttyS(N-1) for digits, the
// path itself, or /dev/ + a bare name; empty for an empty text or a digit
// count beyond the serial ports (and on Windows, where names are no paths).
QString pathForPortText(const QString &portText);

// The serial ports present now, as port texts to offer while the operator
// types: stable /dev/serial/by-id names first, then the devices themselves.
QStringList availablePortTexts();

} // namespace lumi
