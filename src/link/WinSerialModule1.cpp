// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSerialModule1.h"

#include "PortName.h"

#include <QScopeGuard>

#include <chrono>
#include <thread>

#include <windows.h>

namespace lumi {

SerialModule1::SerialModule1(QObject *parent)
    : QObject(parent)
{
}

SerialModule1::~SerialModule1()
{
    CLOSECOM();
}

void SerialModule1::OPENCOM(const QByteArray &descriptor)
{
    // A reopen releases the earlier port first: Windows ports are exclusive,
    // so the same port would not open again otherwise.
    CLOSECOM();
    const QString portText = portTextFromDescriptor(descriptor);
    const QString device = deviceForPortText(portText);
    m_lastOpen = OpenAttempt{portText, device};
    const auto tell = qScopeGuard([this] { emit openTried(); });
    if (device.isEmpty())
        return;
    // The \\.\ form names COM10 and above too. Read-write: Wine refuses a
    // serial port opened for writing only.
    const std::wstring path = (QStringLiteral("\\\\.\\") + device).toStdWString();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const auto failed = [this, h] {
        m_lastOpen.systemError = GetLastError();
        m_lastOpen.errorText = windowsErrorText(m_lastOpen.systemError);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    };
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        return;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(h, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        // DTR moves only when the panel says so (its pulse after opening).
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        ok = SetCommState(h, &dcb);
    }
    if (ok) {
        // Writes give up after the budget; reads (never made) return at once.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.WriteTotalTimeoutConstant = kCommandBudgetMs;
        ok = SetCommTimeouts(h, &timeouts);
    }
    if (!ok) {
        failed();
        return;
    }
    m_handle = h;
    m_device = device;
    m_line.clear();
    m_lastOpen.opened = true;
}

void SerialModule1::TIMEINIT()
{
    // Pauses use the monotonic clock; nothing to prepare.
}

void SerialModule1::DTR(qint16 state)
{
    // Fails at once where there is no DTR line (Wine's pseudo-terminals); harmless.
    if (m_handle)
        EscapeCommFunction(m_handle, state != 0 ? SETDTR : CLRDTR);
}

void SerialModule1::DELAY(double ms)
{
    if (!(ms > 0))
        return;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double, std::milli>(ms));
    // Windows sleeps in 15.6 ms ticks unless asked for finer ones.
    timeBeginPeriod(1);
    while (clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
    timeEndPeriod(1);
}

void SerialModule1::SENDBYTE(qint16 value)
{
    if (!m_handle)
        return;
    const char byte = char(value & 0xff);
    m_line.append(byte);
    if (byte == '\n')
        writeLine();
}

void SerialModule1::writeLine()
{
    const QByteArray line = std::exchange(m_line, {});
    DWORD written = 0;
    if (WriteFile(m_handle, line.constData(), DWORD(line.size()), &written, nullptr))
        return; // whole, or cut short by the write budget: the rest is dropped
    // The write failed: a port that also refuses to say its state is gone.
    DWORD errors = 0;
    if (ClearCommError(m_handle, &errors, nullptr))
        return;
    const QString device = m_device;
    CloseHandle(m_handle);
    m_handle = nullptr;
    m_device.clear();
    emit lost(device);
}

void SerialModule1::CLOSECOM()
{
    if (!m_handle)
        return;
    // The panel ends every command with LF; a line begun and not ended goes out as it is.
    if (!m_line.isEmpty())
        writeLine();
    if (!m_handle)
        return;
    CloseHandle(m_handle);
    m_handle = nullptr;
    m_device.clear();
}

bool SerialModule1::isOpen() const
{
    return m_handle != nullptr;
}

QString SerialModule1::deviceName() const
{
    return m_device;
}

} // namespace lumi
