// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PanelFixture.h"

#include <QLineEdit>
#include <QTimeZone>
#include <QTest>

#include <functional>

namespace lumi::test {

inline const QDate kDay(2026, 12, 22);
// The fixture's clock on UTC.
inline const QDateTime kUtcMidnight(kDay, QTime(0, 0), QTimeZone::utc());

inline QTime at(const char *hhmmss)
{
    QTime t = QTime::fromString(QString::fromLatin1(hhmmss), QStringLiteral("HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QTime::fromString(QString::fromLatin1(hhmmss), QStringLiteral("HH:mm:ss"));
    return t;
}

inline QString stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// A loaded panel on the recording double, its clock at `start`, with Timer2
// played as the event loop would play it. `midnight` gives the clock's zone.
// The board has been told its dial since the open (its line is not kept in
// the record), as after a first tuning; with `Fresh`, it has not.
struct BeaconFixture : PanelFixture
{
    enum Board { DialTold, Fresh };

    explicit BeaconFixture(const QTime &start, const QDateTime &midnight = QDateTime(kDay, QTime(0, 0)),
                           Board board = DialTold)
        : PanelFixture(midnight)
        , midnight(midnight)
    {
        panel.load();
        if (board == DialTold)
            panel.link.SendCommand(QStringLiteral("f ") + QString::number(form.dialHz()));
        clock.setTime(start);
        module.clear();
        panel.beacon.start();
        due = clock.nowUtc().addMSecs(form.Timer2->interval());
    }

    // Fires Timer2 at the time it was armed for, or at once when the thread was
    // busy past it, until the next firing would come after `end`. `after` sees
    // each beacon tick's time once the tick returned. A running scan timer
    // fires in between on its own period, as Qt's repeating timers do.
    // Its times are kept in UTC, which needs no zone lookup on each step.
    void runUntil(const QTime &end, const std::function<void(const QDateTime &)> &after = {})
    {
        const QDateTime stop = midnight.addMSecs(QTime(0, 0).msecsTo(end)).toUTC();
        for (;;) {
            if (!form.Timer1->isActive())
                scanDue = QDateTime();
            else if (!scanDue.isValid())
                scanDue = clock.nowUtc().addMSecs(form.Timer1->interval());
            const bool scanFirst = scanDue.isValid() && scanDue < due;
            const QDateTime next = scanFirst ? scanDue : due;
            if (next > stop)
                return;
            const qint64 wait = clock.nowUtc().msecsTo(next);
            if (wait > 0)
                clock.advanceMicros(wait * 1000);
            const QDateTime tickUtc = clock.nowUtc();
            if (scanFirst) {
                // Due a period after this one was; a period from now when that has passed.
                scanDue = scanDue.addMSecs(form.Timer1->interval());
                if (scanDue < tickUtc)
                    scanDue = tickUtc.addMSecs(form.Timer1->interval());
                panel.scan.Timer1_Timer();
                continue;
            }
            QVERIFY(form.Timer2->isActive());
            QVERIFY(form.Timer2->isSingleShot());
            const QDateTime tickTime = after ? clock.now() : QDateTime();
            // As the app wires Timer2: the schedule file's read, then the beacon's tick.
            panel.menus.beaconTick(tickUtc);
            panel.beacon.Timer2_Timer();
            due = clock.nowUtc().addMSecs(form.Timer2->interval());
            if (after)
                after(tickTime);
        }
    }

    // The wall clock is set by `ms`; the armed timer still fires after the
    // same real time.
    void stepClock(qint64 ms)
    {
        clock.stepWall(ms);
        due = due.addMSecs(ms);
        if (scanDue.isValid())
            scanDue = scanDue.addMSecs(ms);
    }

    void type(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Each command line with the time its first byte left: "12:04:02.005 w23".
    QStringList sent() const { return timeline(false); }

    // The same, with the pauses between the lines: "DELAY 200".
    QStringList timeline(bool withPauses = true) const
    {
        QStringList out;
        QByteArray line;
        qint64 startedAt = -1;
        for (const auto &e : module.events()) {
            if (withPauses && e.kind == RecordingModule1::Kind::Delay)
                out << QStringLiteral("DELAY %1").arg(e.value);
            if (e.kind != RecordingModule1::Kind::SendByte)
                continue;
            if (line.isEmpty())
                startedAt = e.atMicros;
            line.append(char(int(e.value)));
            if (line.endsWith("\r\n")) {
                line.chop(2);
                const QDateTime t = midnight.addMSecs(startedAt / 1000);
                out << stamp(t) + " " + RecordingModule1::escaped(line);
                line.clear();
            }
        }
        return out;
    }

    QDateTime midnight;
    QDateTime due; // in UTC, as scanDue
    QDateTime scanDue; // invalid while the scan timer is off
};

} // namespace lumi::test
