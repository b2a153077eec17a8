// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Module1.h"
#include "WinError.h"

#include <QObject>
#include <QString>

namespace lumi {

// What the last OPENCOM did, for the operator's status line.
struct OpenAttempt
{
    QString portText;  // as typed; null before the first OPENCOM
    QString device;    // the COM port it names ("COM5"); empty when it names none
    bool opened = false;
    unsigned long systemError = 0; // GetLastError() of the failed open
    QString errorText;             // the system's own words for it
};

// Module1 on the Win32 serial API (the Windows build has no Qt SerialPort):
// \\.\COMn opened read-write, 9600 8N1, no flow control. Each command line is
// handed to the driver whole, once its LF arrives; a write that the port does
// not take within kCommandBudgetMs gives up, so no call holds the window
// longer than the panel's own pauses.
class SerialModule1 final : public QObject, public Module1
{
    Q_OBJECT
public:
    static constexpr int kCommandBudgetMs = 1000;

    explicit SerialModule1(QObject *parent = nullptr);
    ~SerialModule1() override;

    void OPENCOM(const QByteArray &descriptor) override;
    void TIMEINIT() override;
    void DTR(qint16 state) override;
    void DELAY(double ms) override;
    void SENDBYTE(qint16 value) override;
    void CLOSECOM() override;

    bool isOpen() const;
    QString deviceName() const;
    const OpenAttempt &lastOpen() const { return m_lastOpen; }

signals:
    // After every OPENCOM, opened or not.
    void openTried();
    // The open port went away (adapter unplugged); it is closed now and
    // stays so until the next OPENCOM.
    void lost(const QString &device);

private:
    void writeLine();

    void *m_handle = nullptr; // HANDLE; INVALID_HANDLE_VALUE is never kept
    QString m_device;
    QByteArray m_line; // bytes of the line not yet handed to the driver
    OpenAttempt m_lastOpen;
};

} // namespace lumi
