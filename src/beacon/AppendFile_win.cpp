// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppendFile.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace lumi {

namespace {

QString systemError(DWORD error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString out = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return out;
}

} // namespace

bool appendRecord(const QString &path, const QByteArray &header, const QByteArray &record, QString *why)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Append access only: every write lands at the end, as O_APPEND does.
    // (Read access too, which LockFileEx asks for.)
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                    FILE_APPEND_DATA | GENERIC_READ | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = systemError(GetLastError());
        return false;
    }
    // Another panel appending holds the lock for one row at most.
    OVERLAPPED whole = {};
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size);
    const QByteArray data = ok && size.QuadPart == 0 ? header + record : record;
    DWORD written = 0;
    ok = ok && WriteFile(file, data.constData(), DWORD(data.size()), &written, nullptr) && written == DWORD(data.size());
    if (!ok)
        *why = written > 0 ? QStringLiteral("the disk took only part of the row") : systemError(GetLastError());
    else if (!FlushFileBuffers(file)) {
        ok = false;
        *why = systemError(GetLastError());
    }
    if (locked)
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return ok;
}

} // namespace lumi
