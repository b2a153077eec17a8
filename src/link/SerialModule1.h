#pragma once

#include "Module1.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>

namespace lumi {

// Module1 on Qt SerialPort: 9600 8N1, no flow control, write-only.
//
// Every byte is in the kernel before SENDBYTE returns, because the caller may
// block the thread with DELAY next. A port that stops taking bytes costs one
// command line at most kCommandBudgetMs; while its earlier line is still
// queued, further lines are dropped whole, so the board never sees half a line
// glued to the next. A port closed while the end of a line is still queued
// gets that end first when it is opened again, so its half line is finished
// rather than glued to the next one.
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

private:
    void drain(qint64 budgetMs);
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_device;
    QByteArray m_line; // the line being written, or the last one written
    QString m_cutDevice; // closed with the end of m_cutLine still queued
    QByteArray m_cutLine;
    QByteArray m_cutTail;
    bool m_atLineStart = true;
    bool m_droppingLine = false;
    QElapsedTimer m_lineClock;
};

} // namespace lumi
