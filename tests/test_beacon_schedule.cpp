// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeaconFixture.h"
#include "StderrCapture.h"
#include "beacon/BeaconSchedule.h"
#include "status/StatusLine.h"

#include <QTest>
#include <QTimeZone>

using namespace lumi;
using namespace lumi::test;

namespace {

QDateTime utcAt(const char *hhmmss)
{
    return QDateTime(kDay, at(hhmmss), QTimeZone::utc());
}

// What the slots from 12:00 on do, one letter each: "x" transmits, "." not.
QString pattern(BeaconSchedule &s, int count, int minutes = 2)
{
    QString out;
    QDateTime t = utcAt("12:00:00");
    for (int i = 0; i < count; ++i, t = t.addSecs(60 * minutes))
        out += s.slot(t, minutes).transmits ? u'x' : u'.';
    return out;
}

} // namespace

class TestBeaconSchedule : public QObject
{
    Q_OBJECT
private slots:
    // Every slot of a 20-minute cycle, with every band checked: the band all
    // stations use then, tuned at second 56 before it, started at second 2.
    void coordinatedBandForEachSlotOfACycle()
    {
        BeaconFixture fx(at("11:59:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{160, 80, 60, 40, 30, 20, 17, 15, 12, 10}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:20:00.000"));
        QStringList starts;
        for (const QString &line : fx.sent())
            if (line.contains(" w"))
                starts << line;
        QStringList expected;
        for (int m = 0; m < 20; m += 2)
            expected << QStringLiteral("12:%1:02.005 w23").arg(m, 2, 10, QLatin1Char('0'));
        QCOMPARE(starts, expected);

        // The dial at each start is the coordinated band's preset.
        const QStringList lastTune = [&] {
            QStringList out;
            QString pending;
            for (const QString &line : fx.sent()) {
                if (line.contains(" f"))
                    pending = line.mid(line.indexOf(" f") + 2).trimmed();
                else
                    out << pending;
            }
            return out;
        }();
        QStringList dials;
        for (qint64 hz : kWsprDialHz)
            dials << QString::number(hz);
        QCOMPARE(lastTune, dials);
        for (int m = 0; m < 60; ++m)
            QCOMPARE(coordinatedBand(m), kWsprBands[(m % 20) / 2]);
    }

    // The tune is the preset's own click: its lines and pauses, at second 56
    // of the minute before the slot; then the Part's start at second 2.
    void tuneAtSecond56IsThePresetsClick()
    {
        // The same click by hand, on a panel of its own, for comparison.
        BeaconFixture byHand(at("12:05:56.005"), kUtcMidnight);
        byHand.click(byHand.form.Command18); // "30 m"
        QStringList clickTrace = byHand.timeline();
        QCOMPARE(clickTrace, QStringList({"12:05:56.005 f 10138000", "DELAY 200", "12:05:56.205 f 10138700"}));

        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{30}, 100}); // 12:06 is the 40 m slot: 30 m in turn
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.timeline(), clickTrace + QStringList({"12:06:02.005 w23", "DELAY 2000"}));
        QCOMPARE(fx.form.HScroll1->value(), 10138);
    }

    // Bands that are not the minute's go in turn, the one used least recently first.
    void fallbackInTurn()
    {
        BeaconSchedule s(1);
        s.setPlan({{40, 20}, 100});
        QStringList bands;
        for (QDateTime t = utcAt("12:00:00"); t < utcAt("12:20:00"); t = t.addSecs(120))
            bands << bandName(s.slot(t, 2).band);
        // 160, 80, 60: in turn; 40 and 20 on their own minutes; 30 takes the older of the two.
        QCOMPARE(bands, QStringList({"40 m", "20 m", "40 m", "40 m", "20 m", "20 m", "40 m", "20 m", "40 m", "20 m"}));

        // One band: every slot on it.
        s.setPlan({{17}, 100});
        QCOMPARE(s.slot(utcAt("12:00:00"), 2).band, 17);
        QCOMPARE(s.slot(utcAt("12:02:00"), 2).band, 17);
        // No band: nothing to tune.
        s.setPlan({{}, 100});
        QCOMPARE(s.slot(utcAt("12:00:00"), 2).band, 0);
    }

    void fallbackAcrossClockSteps_data()
    {
        QTest::addColumn<QString>("stepAt");
        QTest::addColumn<int>("stepSeconds");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QStringList>("starts");
        // 12:08 and 12:10 never went out: 20 m was not used, so 12:12 (17 m, not chosen) takes it.
        QTest::newRow("+240 s") << "12:06:20" << 240 << "12:14:10"
                                << QStringList({"12:06 40 m", "12:12 20 m", "12:14 40 m"});
        // Back over a start: the slots come again, the bands still in turn.
        QTest::newRow("-300 s") << "12:08:20" << -300 << "12:10:10"
                                << QStringList({"12:06 40 m", "12:08 20 m", "12:04 40 m", "12:06 40 m",
                                                "12:08 20 m", "12:10 20 m"});
    }
    // The fallback takes the band least recently on the air, whatever the clock did.
    void fallbackAcrossClockSteps()
    {
        QFETCH(QString, stepAt);
        QFETCH(int, stepSeconds);
        QFETCH(QString, until);
        QFETCH(QStringList, starts);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at(qPrintable(stepAt)));
        fx.stepClock(stepSeconds * 1000LL);
        fx.runUntil(at(qPrintable(until)));
        QStringList bands;
        QString dial = "?";
        for (const QString &line : fx.sent()) {
            if (line.contains(" f"))
                dial = bandName(wsprBandAtDial(line.mid(line.indexOf(" f") + 2).trimmed().toLongLong()));
            else
                bands << line.left(5) + " " + dial;
        }
        QCOMPARE(bands, starts);
    }

    // A 10-minute interval: slots at 0, 10, ..., each on its minute's band.
    void longerIntervalsUseTheirOwnMinute()
    {
        BeaconFixture fx(at("11:59:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{160, 80, 60, 40, 30, 20, 17, 15, 12, 10}, 100});
        fx.type(fx.form.Text6, "10");
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:29:50.000"));
        const QStringList lines = fx.sent();
        // 12:00 160 m (from 10100 kHz), 12:10 20 m, 12:20 160 m.
        QCOMPARE(lines, QStringList({"11:59:56.005 f 1836000", "11:59:56.205 f 1836600", "12:00:02.005 w23",
                                     "12:09:56.005 f 14095600", "12:10:02.005 w23", "12:19:56.005 f 1836600",
                                     "12:20:02.005 w23"}));
    }

    void transmitShare_data()
    {
        QTest::addColumn<int>("percent");
        for (int p : {1, 10, 25, 33, 50, 51, 75, 90, 99, 100})
            QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(p))) << p;
    }
    // Over many slots the share is the percentage, within a point; at half
    // or less never two in a row; the same seed gives the same slots.
    void transmitShare()
    {
        QFETCH(int, percent);
        const int count = 40000;
        BeaconSchedule s(20261222);
        s.setPlan({{}, percent});
        const QString p = pattern(s, count);
        const double share = 100.0 * p.count(u'x') / count;
        QVERIFY2(qAbs(share - percent) < 1.0, qPrintable(QStringLiteral("%1 %").arg(share)));
        if (percent <= 50)
            QVERIFY(!p.contains(QStringLiteral("xx")));
        if (percent == 100)
            QVERIFY(!p.contains(u'.'));

        BeaconSchedule again(20261222);
        again.setPlan({{}, percent});
        QCOMPARE(pattern(again, 500), p.left(500));
    }

    // Each slot is chosen once: asking ahead, late or again gives the same.
    void choicesAreMadeOnceInSlotOrder()
    {
        BeaconSchedule ahead(7), inOrder(7);
        ahead.setPlan({{40, 30, 20}, 30});
        inOrder.setPlan({{40, 30, 20}, 30});
        ahead.slot(utcAt("12:00:00"), 2);
        const SlotChoice far = ahead.slot(utcAt("13:00:00"), 2);
        QString a, b;
        for (QDateTime t = utcAt("12:00:00"); t <= utcAt("13:00:00"); t = t.addSecs(120)) {
            const SlotChoice x = ahead.slot(t, 2), y = inOrder.slot(t, 2);
            a += QStringLiteral("%1/%2 ").arg(x.transmits).arg(x.band);
            b += QStringLiteral("%1/%2 ").arg(y.transmits).arg(y.band);
        }
        QCOMPARE(a, b);
        QCOMPARE(far.transmits, ahead.slot(utcAt("13:00:00"), 2).transmits);
        const SlotChoice next = ahead.nextStart(utcAt("12:00:01"), 2);
        QVERIFY(next.transmits);
        QVERIFY(next.start >= utcAt("12:02:00"));
    }

    // Seeded, on the panel: a quiet slot is neither tuned nor started; every
    // start is on the band tuned at second 56 before it.
    void quietSlotsAreNotTuned()
    {
        BeaconFixture fx(at("11:59:50.000"), kUtcMidnight);
        fx.panel.beacon.schedule().seed(42);
        fx.panel.beacon.setPlan({{40, 20}, 40});
        fx.click(fx.form.Command34);
        fx.runUntil(at("14:00:00.000"));

        BeaconSchedule same(42);
        same.setPlan({{40, 20}, 40});
        QStringList expected;
        QString lastDial = "10100000";
        for (QDateTime t = utcAt("12:00:00"); t < utcAt("14:00:00"); t = t.addSecs(120)) {
            const SlotChoice c = same.slot(t, 2);
            if (!c.transmits)
                continue;
            const QString dial = QString::number(kWsprDialHz[c.band == 40 ? 3 : 5]);
            if (dial != lastDial)
                expected << t.addSecs(-4).toString("HH:mm:ss") + " tune " + bandName(c.band);
            lastDial = dial;
            expected << t.addSecs(2).toString("HH:mm:ss") + " start";
        }
        QStringList got;
        for (const QString &line : fx.sent()) {
            const QString when = line.left(8);
            if (line.contains(" w"))
                got << when + " start";
            else if (line.endsWith("7038600") || line.endsWith("14095600"))
                got << when + " tune " + (line.endsWith("7038600") ? "40 m" : "20 m");
        }
        QCOMPARE(got, expected);
        const int starts = int(got.filter(" start").size());
        QVERIFY2(starts > 10 && starts < 40, qPrintable(QString::number(starts)));
    }

    // Percentage 100 and no bands: the beacon as it always was, slot for slot.
    void hundredPercentIsThePlainBeacon()
    {
        BeaconFixture plain(at("11:59:58.000"), kUtcMidnight);
        BeaconFixture chosen(at("11:59:58.000"), kUtcMidnight);
        chosen.panel.beacon.setPlan({{}, 100});
        chosen.panel.beacon.schedule().seed(1);
        for (BeaconFixture *fx : {&plain, &chosen}) {
            fx->click(fx->form.Command34);
            fx->runUntil(at("13:00:00.000"));
        }
        QCOMPARE(chosen.timeline(), plain.timeline());
        QCOMPARE(plain.sent().size(), 30);
    }

    // A start stays a start while the preset runs before it: busy through
    // its second 2, the slot is skipped as the Part says, and not tuned again;
    // the board behind the new open is told the dial the preset left.
    void aTuneHeldUpStillLeavesTheStartItsRule()
    {
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{30}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:01.200"));
        fx.clock.advanceMicros(fx.clock.now().msecsTo(utcAt("12:06:01.200")) * 1000);
        fx.click(fx.form.Command22); // DTR: 1000 ms, into second 2
        fx.click(fx.form.Command22); // and through it
        fx.runUntil(at("12:08:10.000"));
        QCOMPARE(fx.sent(), QStringList({"12:05:56.005 f 10138000", "12:05:56.205 f 10138700", "12:07:56.005 f 10138700",
                                         "12:08:02.005 w23"}));
    }

    // Between the tune and the start: a new plan may choose another band for
    // the slot, which is then tuned; a new interval chooses again by what was
    // on the air, so the same; a preset the operator clicks is kept. Either
    // way the last start names the band the dial was on, as the log does.
    void lastStartIsWhereItWentOut_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("band");
        QTest::newRow("plan changed") << "plan" << "30 m";
        QTest::newRow("interval changed") << "interval" << "40 m";
        QTest::newRow("operator's preset") << "20 m" << "20 m";
    }
    void lastStartIsWhereItWentOut()
    {
        QFETCH(QString, after);
        QFETCH(QString, band);
        BeaconFixture fx(at("12:03:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 30, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:03:57.000"));
        QCOMPARE(fx.form.HScroll1->value(), 7038); // 12:04 is the 60 m slot: 40 m in turn
        if (after == QLatin1String("plan"))
            fx.panel.beacon.setPlan({{30, 20}, 100});
        else if (after == QLatin1String("interval"))
            fx.type(fx.form.Text6, "4");
        else
            fx.click(fx.form.Command17);
        fx.runUntil(at("12:04:03.000"));
        QCOMPARE(fx.sent().last(), QStringLiteral("12:04:02.005 w23"));
        QCOMPARE(bandName(wsprBandAtDial(fx.form.dialHz())), band);
        QVERIFY2(fx.panel.beacon.status().detail.startsWith(QStringLiteral("Last start 12:04:02 UTC on %1,").arg(band)),
                 qPrintable(fx.panel.beacon.status().detail));
    }

    // The bands go in turn by what was on the air at each "w": the operator's
    // "20 m" in the lead-in of a 40 m slot used 20 m, so the next slot takes 40 m.
    void theTurnCountsTheBandOnTheAir()
    {
        BeaconFixture fx(at("11:59:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at("11:59:58.000"));
        QCOMPARE(fx.form.HScroll1->value(), 7038); // 12:00 is the 160 m slot: 40 m in turn
        fx.click(fx.form.Command17);                // "20 m"
        fx.runUntil(at("12:04:10.000"));
        QStringList starts;
        QString dial;
        for (const QString &line : fx.sent()) {
            if (line.contains(" f"))
                dial = bandName(wsprBandAtDial(line.mid(line.indexOf(" f") + 2).trimmed().toLongLong()));
            else
                starts << line.left(5) + " " + dial;
        }
        QCOMPARE(starts, QStringList({"12:00 20 m", "12:02 40 m", "12:04 20 m"}));
    }

    // The schedule's tune ends a running scan, as "Stop" does, so the start
    // goes out on the band it chose and nothing moves the dial after it.
    void tuneStopsTheScan()
    {
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.click(fx.form.Command31); // "Scan +"
        fx.runUntil(at("12:06:30.000"));
        QCOMPARE(fx.form.scan, qint16(0));
        QVERIFY(!fx.form.Timer1->isActive());
        const QStringList sent = fx.sent();
        QVERIFY2(sent.size() > 3, qPrintable(sent.join('\n'))); // the scan stepped before the tune
        QStringList last;
        for (const QString &line : sent.mid(sent.size() - 3))
            last << line.section(' ', 1);
        QCOMPARE(last, QStringList({"f 7038000", "f 7038600", "w23"}));
        QCOMPARE(sent.last(), QStringLiteral("12:06:02.005 w23"));
        QVERIFY2(fx.panel.beacon.status().detail.startsWith("Last start 12:06:02 UTC on 40 m,"),
                 qPrintable(fx.panel.beacon.status().detail));

        // Started again on the air, the scan is the operator's: it runs, and the status line says so.
        fx.click(fx.form.Command31);
        fx.runUntil(at("12:06:31.000"));
        QVERIFY(fx.form.Timer1->isActive());
        QCOMPARE(fx.sent().at(sent.size()).section(' ', 1), QStringLiteral("f 7039600"));
        QVERIFY(fx.panel.beacon.status().text.startsWith("Retuned on the air"));
    }

    // After the schedule's tune the status line promises only the dial: a
    // preset clicked before the start is said at once, with the band it left.
    void aStartThatLeftItsBandSaysSo_data()
    {
        QTest::addColumn<QTime>("clickAt");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("wentOutAt");
        QTest::newRow("80 m after the tune") << at("12:05:58.000") << "Command20"
                                             << "12:06:02 UTC on 3592.6 kHz, off 40 m" << "3592600";
        QTest::newRow("LW/MW after the tune") << at("12:05:58.000") << "Command2"
                                              << "12:06:02 UTC on 531 kHz, off 40 m" << "531000";
        QTest::newRow("40 m again: on its band") << at("12:05:58.000") << "Command19"
                                                 << "12:06:02 UTC on 40 m" << "7038600";
        QTest::newRow("80 m before the tune: the schedule tunes")
            << at("12:05:50.500") << "Command20" << "12:06:02 UTC on 40 m" << "7038600";
    }
    void aStartThatLeftItsBandSaysSo()
    {
        QFETCH(QTime, clickAt);
        QFETCH(QString, button);
        QFETCH(QString, next);
        QFETCH(QString, wentOutAt);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(clickAt);
        fx.click(button.toLatin1().constData());
        QCOMPARE(fx.panel.beacon.status().text, "Next start " + next + ", 23 dBm");
        fx.runUntil(at("12:06:01.800"));
        QCOMPARE(fx.panel.beacon.status().text, "Next start " + next + ", 23 dBm");
        fx.runUntil(at("12:06:03.000"));
        QCOMPARE(fx.sent().last(), QStringLiteral("12:06:02.005 w23"));
        QCOMPARE(fx.sent().at(fx.sent().size() - 2).section(' ', 2), wentOutAt);
    }

    // Whatever moves the board's frequency while it is on the air is told at
    // once; the tune of a start that transmits nothing is not.
    void retunedOnTheAir_data()
    {
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("retuned");
        const QList<int> hopping{40, 20};
        QTest::newRow("20 m, hopping") << hopping << "Command17" << true;
        QTest::newRow("20 m, plain beacon") << QList<int>() << "Command17" << true;
        QTest::newRow("41 m") << hopping << "Command4" << true;
        QTest::newRow("+-0 Hz") << hopping << "Command26" << true;
        QTest::newRow("calibration") << hopping << "calibration" << true;
        QTest::newRow("Set with another kHz") << hopping << "set 7040" << true;
        QTest::newRow("40 m again: nothing sent") << hopping << "Command19" << false;
        QTest::newRow("A out: another output") << hopping << "Command25" << false;
        QTest::newRow("disarmed, then 20 m") << hopping << "disarm Command17" << true;
    }
    void retunedOnTheAir()
    {
        QFETCH(QList<int>, bands);
        QFETCH(QString, action);
        QFETCH(bool, retuned);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({bands, 100});
        fx.click(fx.form.Command19); // "40 m", for the plain beacon
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:12.000"));
        const Beacon::Status before = fx.panel.beacon.status();
        QCOMPARE(before.text, QStringLiteral("Next start 12:08:02 UTC on %1, 23 dBm")
                                  .arg(bands.isEmpty() ? "40 m" : "20 m"));

        if (action == "calibration") {
            fx.form.HScroll2->setValue(10);
        } else if (action.startsWith("set ")) {
            fx.type(fx.form.Text4, action.mid(4));
            fx.click(fx.form.Command1);
        } else {
            if (action.startsWith("disarm ")) {
                fx.click(fx.form.Command35);
                action = action.mid(7);
            }
            fx.click(action.toLatin1().constData());
        }
        const Beacon::Status now = fx.panel.beacon.status();
        if (!retuned) {
            QCOMPARE(now, before);
            return;
        }
        QCOMPARE(now.text, QStringLiteral("Retuned on the air: the 12:06:02 UTC start on 40 m will not decode"));
        QVERIFY(now.problem);
        QVERIFY2(now.detail.contains("on the air until 12:07:52 UTC"), qPrintable(now.detail));

        // Until the window ends; then the next start, or nothing when disarmed.
        fx.runUntil(at("12:07:52.500"));
        QVERIFY(fx.panel.beacon.status().text.startsWith("Retuned on the air"));
        fx.runUntil(at("12:07:53.100"));
        QVERIFY2(!fx.panel.beacon.status().text.startsWith("Retuned"), qPrintable(fx.panel.beacon.status().text));
        QVERIFY(!fx.panel.beacon.status().problem);
    }

    // The question other parts ask: the dial is held from the schedule's tune
    // to the start, and from the start's line 110.6 s on; only the
    // transmission is on the air. Disarming ends a tune's hold, not a transmission.
    void transmitWindow_data()
    {
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<QTime>("when");
        QTest::addColumn<qint64>("heldMs");
        QTest::addColumn<bool>("transmitting");
        const QList<int> hopping{40, 20};
        QTest::newRow("before the tune") << hopping << at("12:05:55.900") << qint64(0) << false;
        QTest::newRow("after the tune") << hopping << at("12:05:57.000") << qint64(6000) << false;
        QTest::newRow("after the start's pause") << hopping << at("12:06:04.100") << qint64(108505) << true;
        QTest::newRow("last moment") << hopping << at("12:07:52.600") << qint64(5) << true;
        QTest::newRow("window over") << hopping << at("12:07:52.700") << qint64(0) << false;
        QTest::newRow("plain: no tune, before the start") << QList<int>() << at("12:06:01.900") << qint64(0) << false;
        QTest::newRow("plain: on the air") << QList<int>() << at("12:06:12.000") << qint64(100605) << true;
    }
    void transmitWindow()
    {
        QFETCH(QList<int>, bands);
        QFETCH(QTime, when);
        QFETCH(qint64, heldMs);
        QFETCH(bool, transmitting);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({bands, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(when);
        const QDateTime target = fx.midnight.addMSecs(QTime(0, 0).msecsTo(when));
        QVERIFY(fx.clock.now() <= target);
        fx.clock.advanceMicros(fx.clock.now().msecsTo(target) * 1000);
        Beacon::OnAir air = fx.panel.beacon.onAir();
        QCOMPARE(air.heldMs, heldMs);
        QCOMPARE(air.transmitting, transmitting);

        fx.click(fx.form.Command35); // "Stop"
        air = fx.panel.beacon.onAir();
        QCOMPARE(air.transmitting, transmitting);
        QCOMPARE(air.heldMs, transmitting ? heldMs : 0);
    }

    // The windows run on the monotonic clock: the wall clock set 3 s into a
    // transmission, or in the lead-in, neither ends nor stretches them. The
    // wall clock still says which slot it is: set back in the lead-in, its
    // hold runs out before the start, and the schedule tunes again.
    void aClockStepMovesNoWindow_data()
    {
        QTest::addColumn<QTime>("stepAt");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<qint64>("heldMs"); // just after the step
        QTest::addColumn<bool>("transmitting");
        QTest::newRow("back 5 s on the air") << at("12:06:05.005") << qint64(-5000) << qint64(107600) << true;
        QTest::newRow("forward 30 s on the air") << at("12:06:05.005") << qint64(30000) << qint64(107600) << true;
        QTest::newRow("back 10 s in the lead-in") << at("12:05:58.005") << qint64(-10000) << qint64(4995) << false;
        QTest::newRow("forward 30 s in the lead-in") << at("12:05:58.005") << qint64(30000) << qint64(4995) << false;
    }
    void aClockStepMovesNoWindow()
    {
        QFETCH(QTime, stepAt);
        QFETCH(qint64, stepMs);
        QFETCH(qint64, heldMs);
        QFETCH(bool, transmitting);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(stepAt);
        fx.clock.advanceMicros(fx.clock.now().msecsTo(fx.midnight.addMSecs(QTime(0, 0).msecsTo(stepAt))) * 1000);
        fx.stepClock(stepMs);
        Beacon::OnAir air = fx.panel.beacon.onAir();
        QCOMPARE(air.heldMs, heldMs);
        QCOMPARE(air.transmitting, transmitting);
        // To its last millisecond, and no further.
        fx.clock.advanceMicros((heldMs - 1) * 1000);
        air = fx.panel.beacon.onAir();
        QCOMPARE(air.heldMs, qint64(1));
        QCOMPARE(air.transmitting, transmitting);
        fx.clock.advanceMicros(1000);
        QCOMPARE(fx.panel.beacon.onAir().heldMs, qint64(0));
        QVERIFY(!fx.panel.beacon.onAir().transmitting);
    }
    // Set back 10 s in the lead-in: held until its time is over, then the
    // start's second 56 comes again and the schedule tunes again (nothing
    // to send: the dial is there), holding the dial to the start.
    void aLeadInSetBackIsTunedAgain()
    {
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:05:58.005"));
        fx.stepClock(-10000); // to 12:05:48
        QList<qint64> held;
        fx.runUntil(at("12:06:01.000"), [&](const QDateTime &t) {
            if (t.time().msec() < 100 && (t.time().second() == 52 || t.time().second() == 55 || t.time().second() == 57))
                held << fx.panel.beacon.onAir().heldMs;
        });
        QCOMPARE(held, QList<qint64>({995, 0, 5995}));
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent(), QStringList({"12:05:56.005 f 7038000", "12:05:56.205 f 7038600", "12:06:02.005 w23"}));
    }

    void powerLevels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("level");
        for (const char *t : {"0", "3", "7", "10", "13", "17", "23", "30", "37", "57", "60"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        for (const char *t : {"1", "25", "61", "63", "70", "-3", "03", "", " 23", "23 ", "2x", "23.0", "+3", "100"})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QString::fromLatin1(t)))) << QString::fromLatin1(t) << false;
    }
    void powerLevels()
    {
        QFETCH(QString, text);
        QFETCH(bool, level);
        QCOMPARE(isWsprPowerLevel(text), level);
    }

    void powerWarnings_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<QString>("warning");  // the status line's start; empty: none
        QTest::addColumn<QString>("sentence"); // part of the detail
        QTest::addColumn<QString>("figure");   // how the last start names it
        const QString level = QStringLiteral("is no WSPR level: no one decodes it");
        const QString unread = QStringLiteral(": the board may not read it, so may not transmit");
        QTest::newRow("a level") << "23" << "" << "" << "23 dBm";
        QTest::newRow("no level") << "25" << "Power \"25\" " + level << "no WSPR power level" << "25 dBm";
        QTest::newRow("negative") << "-10" << "Power \"-10\" " + level << "no WSPR power level" << "-10 dBm";
        QTest::newRow("a fraction") << "23.5" << "Power \"23.5\" " + level << "no WSPR power level" << "23.5 dBm";
        QTest::newRow("a blank before") << " 23" << "Power \" 23\"" + unread << "has a blank beside its figure"
                                        << "power \" 23\"";
        QTest::newRow("a blank after") << "23 " << "Power \"23 \"" + unread << "has a blank beside its figure"
                                       << "power \"23 \"";
        QTest::newRow("empty") << "" << "Power \"\"" + unread << "\"\" is empty" << "no power figure";
        QTest::newRow("the unit") << "23dBm" << "Power \"23dBm\"" + unread << "is no number" << "power \"23dBm\"";
        QTest::newRow("a blank inside") << "2 3" << "Power \"2 3\"" + unread << "is no number" << "power \"2 3\"";
        QTest::newRow("a plus") << "+23" << "Power \"+23\"" + unread << "is no number" << "power \"+23\"";
    }
    // A power text that is no level is warned about; one the board may not
    // read at all says so. Either way it is sent exactly as typed.
    void powerWarnings()
    {
        QFETCH(QString, power);
        QFETCH(QString, warning);
        QFETCH(QString, sentence);
        QFETCH(QString, figure);
        BeaconFixture fx(at("12:03:58.000"), kUtcMidnight);
        fx.form.Text5->setText(power);
#ifdef Q_OS_UNIX
        StderrCapture err;
#endif
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:03.000"));
        QCOMPARE(fx.sent(), QStringList({"12:04:02.005 w" + power, "12:06:02.005 w" + power}));
#ifdef Q_OS_UNIX
        // Told once while the text stays as it is.
        QCOMPARE(QString::fromLocal8Bit(err.take()).count(u'\n'), warning.isEmpty() ? 0 : 1);
#endif
        const Beacon::Status &s = fx.panel.beacon.status();
        QVERIFY2(s.detail.contains("Last start 12:06:02 UTC on 10100 kHz, " + figure + "\n"), qPrintable(s.detail));
        QCOMPARE(s.problem, !warning.isEmpty());
        if (warning.isEmpty()) {
            QVERIFY2(s.text.startsWith("Next start"), qPrintable(s.text));
            return;
        }
        QCOMPARE(s.text, warning);
        QVERIFY2(s.detail.contains(sentence), qPrintable(s.detail));
        QVERIFY2(s.detail.contains("Next start 12:08:02"), qPrintable(s.detail));
    }

    // Armed, the next start is said, and the last one beside it; a power that
    // is no level is warned about first, and still sent as typed.
    void nextStartAndPowerWarning()
    {
        BeaconFixture fx(at("12:03:58.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({{40, 30}, 100});
        QCOMPARE(fx.panel.beacon.status().text, QString());
        fx.click(fx.form.Command34);
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:04:02 UTC on 40 m, 23 dBm"));
        fx.runUntil(at("12:04:03.000"));
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:06:02 UTC on 40 m, 23 dBm"));
        fx.runUntil(at("12:06:03.000"));
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:08:02 UTC on 30 m, 23 dBm"));
        QCOMPARE(fx.panel.beacon.status().detail,
                 QStringLiteral("Last start 12:06:02 UTC on 40 m, 23 dBm\nNext start 12:08:02 UTC on 30 m, 23 dBm"));
        QVERIFY(!fx.panel.beacon.status().problem);

        fx.type(fx.form.Text5, "25");
        fx.runUntil(at("12:06:05.000"));
        QVERIFY2(fx.panel.beacon.status().problem, qPrintable(fx.panel.beacon.status().text + fx.form.Text5->text()));
        QVERIFY(fx.panel.beacon.status().text.startsWith(QStringLiteral("Power \"25\" is no WSPR level")));
        QVERIFY(fx.panel.beacon.status().detail.contains(QStringLiteral("Next start 12:08:02 UTC on 30 m, 25 dBm")));
        fx.runUntil(at("12:08:03.000"));
        QCOMPARE(fx.sent().last(), QStringLiteral("12:08:02.005 w25"));

        fx.click(fx.form.Command35);
        QCOMPARE(fx.panel.beacon.status().text, QString());
    }

    // The plain beacon names the band its dial is on, or the frequency.
    void nextStartOfThePlainBeacon()
    {
        BeaconFixture fx(at("12:03:58.000"), kUtcMidnight);
        fx.click(fx.form.Command34);
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:04:02 UTC on 10100 kHz, 23 dBm"));
        fx.click(fx.form.Command17); // "20 m"
        fx.runUntil(at("12:04:00.000"));
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:04:02 UTC on 20 m, 23 dBm"));
    }

    void statusLineOrder_data()
    {
        QTest::addColumn<bool>("portProblem");
        QTest::addColumn<bool>("clockProblem");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tip");
        QTest::newRow("port open, disarmed: the port") << false << false << false << "Port open" << "port detail";
        QTest::newRow("port open, armed: the next start")
            << false << false << true << "Next start" << "beacon detail\nport detail";
        QTest::newRow("clock warning outranks it")
            << false << true << true << "Clock" << "clock detail\nport detail\nbeacon detail";
        QTest::newRow("port problem outranks it")
            << true << false << true << "No port" << "port detail\nbeacon detail";
    }
    // The beacon's fact stands on the status line when nothing more urgent does, in the tooltip always.
    void statusLineOrder()
    {
        QFETCH(bool, portProblem);
        QFETCH(bool, clockProblem);
        QFETCH(bool, armed);
        QFETCH(QString, shown);
        QFETCH(QString, tip);
        StatusFact port, clock, beacon;
        port = {PortState::Open, portProblem, portProblem ? "No port" : "Port open", "port detail"};
        if (clockProblem)
            clock = {PortState::Unknown, true, "Clock", "clock detail"};
        if (armed)
            beacon = {PortState::Unknown, false, "Next start", "beacon detail"};
        const StatusText t = composeStatus(port, clock, beacon);
        QCOMPARE(t.text, shown);
        QCOMPARE(t.toolTip, tip);
        if (!armed)
            QCOMPARE(t, composeStatus(port, clock));
    }

    // The beacon's table of dial frequencies is the presets' own.
    void dialTableMatchesThePresets()
    {
        const char *buttons[] = {"Command21", "Command20", "Command16", "Command19", "Command18",
                                 "Command17", "Command15", "Command14", "Command13", "Command12"};
        PanelFixture fx;
        for (int i = 0; i < 10; ++i) {
            fx.click(buttons[i]);
            QCOMPARE(fx.form.Label8->text().trimmed().toLongLong(), kWsprDialHz[i]);
            QCOMPARE(fx.button(buttons[i])->text(), bandName(kWsprBands[i]));
            QCOMPARE(wsprBandAtDial(kWsprDialHz[i]), kWsprBands[i]);
        }
        QCOMPARE(wsprBandAtDial(7038620), 0);
    }
};

QTEST_MAIN(TestBeaconSchedule)
#include "test_beacon_schedule.moc"
