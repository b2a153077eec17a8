// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Windows has its own serial layer under the same name.
#ifdef Q_OS_WIN
#include "WinSerialModule1.h"
#else

#include "Module1.h"
#include "PortHolder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSerialPort>

class QSocketNotifier;

namespace lumi {

// What the last OPENCOM did, for the operator's status line.
struct OpenAttempt
{
    QString portText;  // as typed; null before the first OPENCOM
    QString device;    // the terminal device it names; empty when it names none
    bool opened = false;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    int systemError = 0; // errno just after the failed open
    QString errorText;
    PortHolders holders; // another program that has the device: then it is left alone
};

// Module1 on Qt SerialPort: 9600 8N1, no flow control, write-only.
//
// Every byte is in the kernel before SENDBYTE returns, because the caller may
// block the thread with DELAY next. A port that stops taking bytes costs one
// command line at most kCommandBudgetMs; while its earlier line is still
// queued, further lines are dropped whole, so the board never sees half a line
// glued to the next. A port closed while the end of a line is still queued
// gets that end first when it is opened again, so its half line is finished
// rather than glued to the next one.
//
// A device another program holds (its lock file, its open descriptor, its
// flock) is not opened, and that program's lock file is left as it is; while
// the panel has a port, it holds it the same ways.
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
    // The open port went away (adapter unplugged, pseudo-terminal closed);
    // it is closed now and stays so until the next OPENCOM.
    void lost(const QString &device);

private:
    void drain(qint64 budgetMs);
    void onError(QSerialPort::SerialPortError error);
    void watchHangUp();
    void stopWatchingHangUp();
    void onPortReadable();
    void loseIt();

    bool heldByAnother(const PortHolders &holders);

    QSerialPort m_port;
    PortGuard m_guard;
    QString m_device;
    QByteArray m_line; // the line being written, or the last one written
    QString m_cutDevice; // closed with the end of m_cutLine still queued
    QByteArray m_cutLine;
    QByteArray m_cutTail;
    bool m_atLineStart = true;
    bool m_droppingLine = false;
    QElapsedTimer m_lineClock;
    OpenAttempt m_lastOpen;
    // Wakes on a hang-up of the port even while nothing is written; costs
    // nothing while the port is quiet.
    QPointer<QSocketNotifier> m_hangUp;
};

} // namespace lumi

#endif // Q_OS_WIN
