// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComPorts.h"

#include <algorithm>

#include <windows.h>

namespace lumi {

QStringList presentComPorts()
{
    // Every serial driver lists its ports here: the value names the device
    // ("\Device\Serial0", which QSettings would take for a path), its data is
    // the COM name.
    QStringList ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString port = QString::fromWCharArray(data).trimmed().toUpper();
        if (port.startsWith(QStringLiteral("COM")) && !ports.contains(port))
            ports << port;
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) { return a.mid(3).toInt() < b.mid(3).toInt(); });
    return ports;
}

} // namespace lumi
