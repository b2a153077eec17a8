// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tell.h"

#include <windows.h>

namespace lumi {

namespace {

bool writeTo(HANDLE h, const QString &text)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A console takes the text as it is; a file or pipe the bytes of the active code page (UTF-8).
    if (GetFileType(h) == FILE_TYPE_CHAR) {
        DWORD mode = 0;
        if (GetConsoleMode(h, &mode)) {
            const QString crlf = QString(text).replace(u'\n', QStringLiteral("\r\n"));
            return WriteConsoleW(h, crlf.utf16(), DWORD(crlf.size()), &written, nullptr) != 0;
        }
    }
    const QByteArray bytes = text.toLocal8Bit();
    return WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr) != 0;
}

} // namespace

void tell(const QString &text, TellAs as, const QString &brief)
{
    const DWORD which = as == TellAs::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    // Handles the starter gave (a redirection, a pipe), then the starter's console.
    if (writeTo(GetStdHandle(which), text))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        // The prompt came back when the program started: the text begins on a line of its own.
        const bool done = writeTo(console, QStringLiteral("\n") + text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (done)
            return;
    }
    const QString shown = (brief.isEmpty() ? text : brief).trimmed();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(shown.utf16()), L"Lumivarde",
                MB_OK | (as == TellAs::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace lumi
