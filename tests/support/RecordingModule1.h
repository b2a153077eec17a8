// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "VirtualClock.h"
#include "link/Module1.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

namespace lumi::test {

// Records every call on a virtual clock. DELAY advances the clock instead of
// sleeping, so a test can check bytes and the pauses between them exactly.
class RecordingModule1 final : public Module1
{
public:
    enum class Kind { OpenCom, TimeInit, Dtr, Delay, SendByte, CloseCom };
    struct Event
    {
        qint64 atMicros;
        Kind kind;
        QByteArray descriptor; // OPENCOM
        double value;          // DTR state, DELAY ms, byte value
    };

    explicit RecordingModule1(VirtualClock &clock) : m_clock(clock) {}

    void OPENCOM(const QByteArray &descriptor) override { add(Kind::OpenCom, 0, descriptor); }
    void TIMEINIT() override { add(Kind::TimeInit, 0); }
    void DTR(qint16 state) override { add(Kind::Dtr, state); }
    void DELAY(double ms) override
    {
        add(Kind::Delay, ms);
        m_clock.advanceMillis(ms);
        if (duringDelay)
            duringDelay();
    }
    void SENDBYTE(qint16 value) override { add(Kind::SendByte, value); }
    void CLOSECOM() override { add(Kind::CloseCom, 0); }

    // Runs at the end of every DELAY, while the thread is still held: what the
    // window system queues meanwhile (a held key's repeats) is posted here.
    std::function<void()> duringDelay;

    const QList<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }

    // Every byte sent, in order.
    QByteArray bytes() const;
    // The bytes sent, as space-separated hex ("66 20 37 ... 0D 0A").
    QString hex() const;
    // The calls as short entries: a run of bytes as one escaped text
    // ("f 7038000\r\n"), "DELAY 200", "OPENCOM COM2:9600, N, 8, 1", "TIMEINIT",
    // "DTR 1", "CLOSECOM".
    QStringList trace() const;
    // Only the command lines, without CR LF.
    QStringList lines() const;

    static QString escaped(const QByteArray &bytes);

private:
    void add(Kind kind, double value, const QByteArray &descriptor = {})
    {
        m_events.append(Event{m_clock.micros(), kind, descriptor, value});
    }

    VirtualClock &m_clock;
    QList<Event> m_events;
};

} // namespace lumi::test
