// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinProgram.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace lumi {

void holdRunningMark()
{
    // Never closed: Windows lets go of them when the process ends, however it ends.
    // A second panel opens the same ones; another user's global one may be
    // closed to this user, and their local one still marks this session.
    CreateMutexW(nullptr, FALSE, kRunningMarkGlobal);
    CreateMutexW(nullptr, FALSE, kRunningMarkLocal);
}

QIcon programIcon()
{
    QIcon icon;
    const HINSTANCE self = GetModuleHandleW(nullptr);
    for (int size : {16, 24, 32, 48, 64, 256}) {
        const auto h = static_cast<HICON>(LoadImageW(self, L"IDI_ICON1", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!h)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(h)));
        DestroyIcon(h);
    }
    return icon;
}

} // namespace lumi
