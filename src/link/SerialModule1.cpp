// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialModule1.h"

#include "PortName.h"

#include <QScopeGuard>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <termios.h>
#endif

namespace lumi {

SerialModule1::SerialModule1(QObject *parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialModule1::onError);
}

SerialModule1::~SerialModule1()
{
    CLOSECOM();
}

void SerialModule1::OPENCOM(const QByteArray &descriptor)
{
    // A reopen releases the earlier port first; its lock would keep the same
    // port from opening again.
    CLOSECOM();
    const QString portText = portTextFromDescriptor(descriptor);
    const QString device = deviceForPortText(portText);
    m_lastOpen = OpenAttempt{portText, device};
    const auto tell = qScopeGuard([this] { emit openTried(); });
    if (device.isEmpty())
        return;
    // Before Qt's open: it would take over another program's lock file and
    // set the port's lines under it.
    const PortHolders before = m_guard.take(device);
    if (heldByAnother(before))
        return;
    m_lastOpen.holders.staleLock = before.staleLock; // Qt will not get past it either
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::WriteOnly)) {
        m_lastOpen.systemError = errno;
        m_lastOpen.error = m_port.error();
        m_lastOpen.errorText = m_port.errorString();
        m_guard.release();
        return;
    }
    // One that came in between the look and the open.
    if (heldByAnother(m_guard.othersSinceTake(device))) {
        m_port.close();
        m_guard.release();
        return;
    }
    m_lastOpen.opened = true;
    watchHangUp();
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_device = device;
    m_line.clear();
    m_atLineStart = true;
    m_droppingLine = false;
    if (device == m_cutDevice) {
        // The whole line, so that a second cut keeps what is still left of it.
        m_line = m_cutLine;
        m_port.write(m_cutTail);
        drain(0);
        m_cutDevice.clear();
        m_cutLine.clear();
        m_cutTail.clear();
    }
}

bool SerialModule1::heldByAnother(const PortHolders &holders)
{
    if (!holders.any())
        return false;
    m_guard.release();
    m_lastOpen.holders = holders;
    m_lastOpen.error = QSerialPort::PermissionError;
    m_lastOpen.systemError = EBUSY;
    m_lastOpen.errorText = QStringLiteral("in use by another program");
    return true;
}

void SerialModule1::TIMEINIT()
{
    // Pauses use the monotonic clock; nothing to prepare.
}

void SerialModule1::DTR(qint16 state)
{
    if (m_port.isOpen())
        m_port.setDataTerminalReady(state != 0); // fails on a pseudo-terminal; harmless
}

void SerialModule1::DELAY(double ms)
{
    if (!(ms > 0))
        return;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double, std::milli>(ms));
    // sleep_until may wake early on a signal: sleep again until the deadline has passed.
    while (clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

void SerialModule1::SENDBYTE(qint16 value)
{
    if (!m_port.isOpen())
        return;
    const char byte = char(value & 0xff);
    if (m_atLineStart) {
        m_lineClock.start();
        // The previous line is still queued behind a stuck port: drop this one whole.
        drain(0);
        m_droppingLine = m_port.bytesToWrite() > 0;
        if (!m_droppingLine)
            m_line.clear();
    }
    m_atLineStart = (byte == '\n');
    if (m_droppingLine || !m_port.isOpen())
        return;
    m_line.append(byte);
    m_port.write(&byte, 1);
    drain(kCommandBudgetMs - m_lineClock.elapsed());
}

void SerialModule1::drain(qint64 budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    // Never wait with -1, and never wait with nothing queued: it would sit out its timeout.
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        const qint64 left = budgetMs - spent.elapsed();
        if (!m_port.waitForBytesWritten(int(qMax<qint64>(left, 0))) || left <= 0)
            break;
    }
}

void SerialModule1::CLOSECOM()
{
    if (!m_port.isOpen())
        return;
    // Only the last line written can still be queued. Part of it already on
    // the wire: keep the rest for this port's next opening. None of it: it is
    // dropped whole like any line behind a stuck port.
    drain(0);
    const qint64 queued = m_port.bytesToWrite();
    if (queued > 0 && queued < m_line.size()) {
        m_cutDevice = m_device;
        m_cutLine = m_line;
        m_cutTail = m_line.right(queued);
    }
    stopWatchingHangUp();
    m_port.close();
    m_guard.release();
}

bool SerialModule1::isOpen() const
{
    return m_port.isOpen();
}

QString SerialModule1::deviceName() const
{
    return m_port.isOpen() ? m_port.portName() : QString();
}

void SerialModule1::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError && m_port.isOpen())
        loseIt();
}

void SerialModule1::watchHangUp()
{
#ifdef Q_OS_UNIX
    // Qt watches a write-only port only while it writes; a hang-up shows as
    // readable (POLLHUP) on the descriptor whatever its mode.
    m_hangUp = new QSocketNotifier(int(m_port.handle()), QSocketNotifier::Read, this);
    connect(m_hangUp, &QSocketNotifier::activated, this, &SerialModule1::onPortReadable);
#endif
}

void SerialModule1::stopWatchingHangUp()
{
    // Later: this may run inside the notifier's own signal.
    if (m_hangUp) {
        m_hangUp->setEnabled(false);
        m_hangUp->deleteLater();
        m_hangUp = nullptr;
    }
}

void SerialModule1::onPortReadable()
{
#ifdef Q_OS_UNIX
    if (!m_port.isOpen())
        return;
    pollfd p{int(m_port.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        loseIt();
        return;
    }
    // The board said something; nobody reads it. Drop it, or it would wake
    // the loop again at once.
    ::tcflush(int(m_port.handle()), TCIFLUSH);
#endif
}

void SerialModule1::loseIt()
{
    // A vanished adapter: let go of it, so later commands return at once and
    // "Opnen COM" can take it again.
    const QString device = m_device;
    stopWatchingHangUp();
    m_port.close();
    m_guard.release();
    emit lost(device);
}

} // namespace lumi
