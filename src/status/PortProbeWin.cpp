// SPDX-License-Identifier: GPL-3.0-or-later
// The port facts on Windows: the COM name, the open's outcome in the system's
// words and the COM ports the system lists. Windows has no lock files, no
// device groups and no /dev/serial/by-id.
#include "PortProbe.h"

#include "link/PortName.h"

namespace lumi {

QString byIdNameOf(const QString &)
{
    return {};
}

DeviceIdentity identityOf(const QString &portText, const QString &, const QString *)
{
    DeviceIdentity id;
    id.device = deviceForPortText(portText);
    return id;
}

bool canBeTheSame(const DeviceIdentity &then, const DeviceIdentity &now)
{
    // A COM port is known by its name alone.
    return !now.device.isEmpty() && now.device == then.device;
}

PortFacts probePort(const OpenAttempt &attempt)
{
    PortFacts f;
    f.portText = attempt.portText;
    f.opened = attempt.opened;
    f.systemError = int(attempt.systemError);
    f.errorText = attempt.errorText;
    for (QChar c : attempt.portText)
        f.printable = f.printable && c.isPrint();
    f.path = attempt.device;
    f.resolved = attempt.device;
    f.boardTerminal = !attempt.device.isEmpty();
    if (!f.opened)
        f.present = availablePortTexts();
    return f;
}

} // namespace lumi
