// SPDX-License-Identifier: GPL-3.0-or-later
#include "Beacon.h"

#include "common/NumberText.h"

#include <cmath>

namespace lumi {

int Beacon::millisToNextTick(const QTime &now)
{
    const int ms = now.msec() % kTickPeriodMs;
    // 1 .. kTickPeriodMs: a tick on its own time waits a whole period.
    return (kTickPhaseMs - ms - 1 + 2 * kTickPeriodMs) % kTickPeriodMs + 1;
}

int Beacon::slotMinutes(const QString &intervalText)
{
    bool fits = true;
    double n = NumberValue(intervalText, &fits);
    if (!fits) {
        // Too large for a double: the sign is all that is left to go by.
        for (QChar c : intervalText) {
            if (c == u' ' || c == u'\t' || c == u'\n')
                continue;
            return c == u'-' ? 2 : 60;
        }
    }
    if (n < 2)
        n = 2;
    // Every interval of 60 or more starts only at minute 0 of the hour.
    if (n >= 60)
        return 60;
    return int(std::floor(n / 2) * 2);
}

Beacon::Beacon(Form1 &form, DeviceLink &link, const Clock &clock)
    : m_form(form)
    , m_link(link)
    , m_clock(clock)
{
}

void Beacon::start()
{
    m_form.Timer2->setTimerType(Qt::PreciseTimer);
    m_form.Timer2->setSingleShot(true);
    rearm();
}

void Beacon::rearm()
{
    // Measured from the clock after the tick's work, so a clock that was set
    // (or a long pause) is followed from the next tick on.
    m_form.Timer2->start(millisToNextTick(m_clock.nowUtc().time()));
}

void Beacon::Timer2_Timer()
{
    tick();
    rearm();
}

void Beacon::tick()
{
    // The display is local time; the slots follow UTC, whose even minutes
    // are the ones WSPR stations listen in, also where the zone's offset has
    // odd minutes (+5:45, +8:45, +12:45).
    m_form.Label13->setText(m_clock.now().toString(QStringLiteral("HH:mm:ss")));

    const int n = slotMinutes(m_form.Text6->text());

    {
        const QTime t = m_clock.nowUtc().time();
        if (t.minute() % n == 1 && t.second() == 55)
            Form1::setForeColor(m_form.Label13, Form1::kBlack);
    }

    const QDateTime now = m_clock.nowUtc();
    const QTime t = now.time();
    if (m_form.tx && t.minute() % n == 0 && t.second() == 2) {
        const QDateTime slot = now.addMSecs(-(t.second() * 1000 + t.msec()));
        if (slot == m_lastStart)
            return;
        m_lastStart = slot;
        Form1::setForeColor(m_form.Label13, kDarkRed);
        m_link.SendCommand(QStringLiteral("w") + m_form.Text5->text());
        m_link.DELAY(2000);
    }
}

void Beacon::Command34_Click()
{
    m_form.tx = true;
    Form1::setBackColor(m_form.Command34, kLightGreen);
}

void Beacon::Command35_Click()
{
    m_form.tx = false;
}

} // namespace lumi
