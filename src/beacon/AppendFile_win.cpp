// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppendFile.h"

#include "common/Files.h"
#include "link/WinError.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace lumi {

bool appendRecord(const QString &path, const QByteArray &header, const QByteArray &record, QString *why)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString notMade;
    if (!makePrivateFolders(folder, &notMade)) {
        *why = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Write access, not append only: a row the disk cuts short is cut off
    // again (SetEndOfFile). Every writer takes the lock first, so the end read
    // under it stays the end.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = windowsErrorText(GetLastError());
        return false;
    }
    // Another panel appending holds the lock for one row at most.
    OVERLAPPED whole = {};
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size);
    QByteArray data = ok && size.QuadPart == 0 ? header + record : record;
    if (ok && size.QuadPart > 0) {
        // A last line without its line end (cut short, or edited by hand)
        // would take the row into it.
        char last = '\n';
        DWORD read = 0;
        OVERLAPPED lastByte = {};
        lastByte.Offset = DWORD((size.QuadPart - 1) & 0xFFFFFFFF);
        lastByte.OffsetHigh = DWORD((size.QuadPart - 1) >> 32);
        if (ReadFile(file, &last, 1, &read, &lastByte) && read == 1 && last != '\n' && last != '\r')
            data.prepend("\r\n");
    }
    DWORD written = 0;
    if (ok) {
        OVERLAPPED atEnd = {};
        atEnd.Offset = size.LowPart;
        atEnd.OffsetHigh = DWORD(size.HighPart);
        ok = WriteFile(file, data.constData(), DWORD(data.size()), &written, &atEnd) && written == DWORD(data.size());
    }
    if (!ok) {
        *why = written > 0 ? QStringLiteral("the disk took only part of the row") : windowsErrorText(GetLastError());
        // No torn row stays behind.
        if (written > 0 && SetFilePointerEx(file, size, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    } else if (!FlushFileBuffers(file)) {
        ok = false;
        *why = windowsErrorText(GetLastError());
    }
    if (locked)
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return ok;
}

} // namespace lumi
