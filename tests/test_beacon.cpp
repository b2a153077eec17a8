// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Panel.h"
#include "BeaconFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>

using namespace lumi;
using namespace lumi::test;

namespace {

// Checks the beacon on a virtual clock: ticks fall 5 ms after each half second, and on an armed
// panel a tick in second 2 of a slot's minute sends the power command. Most tests build a
// BeaconFixture at a chosen time, click the panel's buttons, run the clock on, then compare what
// the recording module received with exact time stamps. Data methods supply one row per case to
// the test of the same name. Two tests also repaint the clock label in a marker colour after each
// tick, so that the next colour change can be seen.
QList<int> everyFrom(int first, int step)
{
    QList<int> out;
    // Minutes stay within one hour: everyFrom(1, 4) gives 1, 5, ... 57 and stops before 61.
    for (int m = first; m < 60; m += step)
        out << m;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. Each
// test builds its own panel and clock, so none depends on what another left behind.
class TestBeacon : public QObject
{
    Q_OBJECT
private slots:
    void delayToTheNextTick_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("ms");
        QTest::newRow("on the second") << at("12:00:00.000") << 5;
        QTest::newRow("just before the tick") << at("12:00:00.004") << 1;
        // Exactly on a tick the answer is a whole period, not 0; a timer armed with 0 would fire
        // again within the same tick.
        QTest::newRow("on the tick: a whole period") << at("12:00:00.005") << 500;
        QTest::newRow("just after the tick") << at("12:00:00.006") << 499;
        // Ticks are at .005 and .505, so from .250 the wait is 505 - 250 = 255 ms.
        QTest::newRow("mid way") << at("12:00:00.250") << 255;
        QTest::newRow("on the half second") << at("12:00:00.500") << 5;
        QTest::newRow("on the half-second tick") << at("12:00:00.505") << 500;
        QTest::newRow("end of the second") << at("12:00:00.999") << 6;
        // The next tick is 00:00:00.005 of the following day; the wait must come out as 6 ms, not
        // as a negative span.
        QTest::newRow("over midnight") << at("23:59:59.999") << 6;
    }
    void delayToTheNextTick()
    {
        QFETCH(QTime, now);
        QFETCH(int, ms);
        QCOMPARE(Beacon::millisToNextTick(now), ms);
    }

    void loadPutsTimer2OnTheTickTimes()
    {
        QTemporaryDir dir;
        VirtualClock clock{QDateTime(kDay, at("12:00:00.300"))};
        RecordingModule1 module{clock};
        Panel panel{module, clock, dir.filePath("Lumivarde.ini")};
        panel.load(); // its DTR pulse takes the clock to 12:00:01.300
        QVERIFY(panel.form.Timer2->isActive());
        // Single-shot, because the wait is worked out afresh for each tick; a repeating timer
        // would keep its old phase after the clock is set.
        QVERIFY(panel.form.Timer2->isSingleShot());
        QCOMPARE(panel.form.Timer2->timerType(), Qt::PreciseTimer);
        // The interval must be counted from the time after the pulse: 12:00:01.505 - 12:00:01.300
        // = 205 ms. Counted from the 12:00:00.300 at which loading began, it would also be 205, so
        // the pulse's whole second does not show here.
        QCOMPARE(panel.form.Timer2->interval(), 205);
    }

    void ticksShowTheClockOnTheHalfSeconds()
    {
        BeaconFixture fx(at("12:00:00.300"));
        QStringList ticks, shown;
        fx.runUntil(at("12:00:02.000"), [&](const QDateTime &t) {
            ticks << stamp(t);
            shown << fx.form.Label13->text();
        });
        QCOMPARE(ticks, QStringList({"12:00:00.505", "12:00:01.005", "12:00:01.505"}));
        // The display has whole seconds, so the ticks at 1.005 and 1.505 show the same text.
        QCOMPARE(shown, QStringList({"12:00:00", "12:00:01", "12:00:01"}));
        // Command34 was not clicked, so ticking alone must send nothing to the module.
        QVERIFY(fx.module.events().isEmpty());
    }

    void aSetClockIsFollowedAtTheNextTick_data()
    {
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<QTime>("until");
        QTest::addColumn<QStringList>("ticks");
        // The wait already running is not cut short: 0.005 + 0.300 + 0.500 gives the tick at
        // 0.805. That tick then waits only 200 ms, which puts the next one back on 1.005.
        QTest::newRow("forward 300 ms")
            << qint64(300) << at("12:00:01.600") << QStringList({"12:00:00.805", "12:00:01.005", "12:00:01.505"});
        // The step leads to 11:59:59.705, the pending 500 ms end at 12:00:00.205, and the
        // following wait of 300 ms reaches .505.
        QTest::newRow("back 300 ms")
            << qint64(-300) << at("12:00:01.100") << QStringList({"12:00:00.205", "12:00:00.505", "12:00:01.005"});
        // The step leads to 13:00:00.128, so the pending tick comes at .628 and the next after 377
        // ms.
        QTest::newRow("forward an hour and 123 ms")
            << qint64(3600123) << at("13:00:01.600") << QStringList({"13:00:00.628", "13:00:01.005", "13:00:01.505"});
    }
    void aSetClockIsFollowedAtTheNextTick()
    {
        QFETCH(qint64, stepMs);
        QFETCH(QTime, until);
        QFETCH(QStringList, ticks);
        BeaconFixture fx(at("12:00:00.000"));
        // Stops on a tick, so a full 500 ms wait has just begun when the clock is stepped; the
        // expected times in the rows count on that.
        fx.runUntil(at("12:00:00.005"));
        fx.stepClock(stepMs);
        QStringList seen;
        fx.runUntil(until, [&](const QDateTime &t) { seen << stamp(t); });
        QCOMPARE(seen, ticks);
    }

    // Over an hour of ticks: the minutes whose second 2 starts a transmission
    // (with the clock dark red), and those whose second 55 turns it black.
    void slotTable_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QList<int>>("blacks");
        // With an interval of 2, the clock turns black in the minute after each start, hence the
        // odd minutes.
        const QList<int> even = everyFrom(0, 2), odd = everyFrom(1, 2);
        QTest::newRow("2") << "2" << true << even << odd;
        QTest::newRow("3 gives 2") << "3" << true << even << odd;
        // An odd interval goes down to the even number below it, since slots start on even
        // minutes.
        QTest::newRow("5 gives 4") << "5" << true << everyFrom(0, 4) << everyFrom(1, 4);
        QTest::newRow("10") << "10" << true << everyFrom(0, 10) << everyFrom(1, 10);
        QTest::newRow("0 gives 2") << "0" << true << even << odd;
        QTest::newRow("empty gives 2") << "" << true << even << odd;
        QTest::newRow("text gives 2") << "abc" << true << even << odd;
        QTest::newRow("-1E400 gives 2") << "-1E400" << true << even << odd;
        // Slots are counted from the top of the hour: 0 and 58 are the multiples of 58 below 60,
        // and the count begins again at the next hour.
        QTest::newRow("59 gives 58") << "59" << true << QList<int>{0, 58} << QList<int>{1, 59};
        QTest::newRow("60") << "60" << true << QList<int>{0} << QList<int>{1};
        // A huge interval must leave only minute 0, not wrap round to a small or negative number.
        QTest::newRow("1E12, beyond 32 bits") << "1E12" << true << QList<int>{0} << QList<int>{1};
        QTest::newRow("1E400, beyond a double") << "1E400" << true << QList<int>{0} << QList<int>{1};
        // Turning black does not depend on being armed, so the odd minutes are still listed
        // although nothing starts.
        QTest::newRow("never armed") << "2" << false << QList<int>{} << odd;
    }
    void slotTable()
    {
        QFETCH(QString, interval);
        QFETCH(bool, armed);
        QFETCH(QList<int>, starts);
        QFETCH(QList<int>, blacks);
        // Two seconds before the hour, so that the beacon is armed in time for the slot at minute
        // 0.
        BeaconFixture fx(at("11:59:58.000"));
        fx.type(fx.form.Text6, interval);
        if (armed)
            fx.click(fx.form.Command34);

        // Any other colour shows the next change; two ticks may meet one second.
        const quint32 marker = 0x00FF00;
        Form1::setForeColor(fx.form.Label13, marker);
        QStringList redAt, blackAt;
        fx.runUntil(at("13:00:00.000"), [&](const QDateTime &t) {
            const quint32 c = Form1::foreColor(fx.form.Label13);
            // The marker is still there, so this tick did not set a colour.
            if (c == marker)
                return;
            QStringList &list = c == Beacon::kDarkRed ? redAt : blackAt;
            // Whatever is not dark red must be black; a third colour fails here instead of being
            // filed as black.
            QCOMPARE(c, c == Beacon::kDarkRed ? Beacon::kDarkRed : Form1::kBlack);
            const QString second = t.toString(QStringLiteral("HH:mm:ss"));
            // Second 55 has two ticks, such as 12:01:55.005 and 12:01:55.505, and both may paint
            // the label; they count as one entry.
            if (list.isEmpty() || list.last() != second)
                list << second;
            Form1::setForeColor(fx.form.Label13, marker);
        });

        QStringList expectedStarts, expectedRed, expectedBlacks;
        for (int m : starts) {
            // The command goes out on the first tick inside second 2, hence .005. The minute is
            // padded to two digits: 4 becomes "04".
            expectedStarts << QStringLiteral("12:%1:02.005 w23").arg(m, 2, 10, QLatin1Char('0'));
            expectedRed << QStringLiteral("12:%1:02").arg(m, 2, 10, QLatin1Char('0'));
        }
        for (int m : blacks)
            expectedBlacks << QStringLiteral("12:%1:55").arg(m, 2, 10, QLatin1Char('0'));
        QCOMPARE(fx.sent(), expectedStarts);
        QCOMPARE(redAt, expectedRed);
        QCOMPARE(blackAt, expectedBlacks);
    }

    // Slots start at even minutes of UTC, where stations listen, in every
    // zone; the clock display shows local time. Armed at 11:59:58 local.
    void slotsFollowUtcInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("sent"); // local time of the start, and the clock shown then
        QTest::addColumn<QStringList>("blacks");
        QTest::newRow("Asia/Tokyo, +9: even local minutes, as before")
            << QByteArray("Asia/Tokyo") << QStringList({"12:00:02.005 w23 12:00:02", "12:02:02.005 w23 12:02:02"})
            << QStringList({"12:01:55", "12:03:55"});
        QTest::newRow("Asia/Kolkata, +5:30: even local minutes, as before")
            << QByteArray("Asia/Kolkata") << QStringList({"12:00:02.005 w23 12:00:02", "12:02:02.005 w23 12:02:02"})
            << QStringList({"12:01:55", "12:03:55"});
        // An offset with 45 minutes swaps odd and even: 12:01 local is 06:16 UTC, an even minute.
        // The black at 12:00:55 belongs to the slot at 11:59, before the beacon was armed.
        QTest::newRow("Asia/Kathmandu, +5:45: odd local minutes")
            << QByteArray("Asia/Kathmandu") << QStringList({"12:01:02.005 w23 12:01:02", "12:03:02.005 w23 12:03:02"})
            << QStringList({"12:00:55", "12:02:55"});
        // 12:01 local is 22:16 UTC of the day before, so the slot must hold across a date change
        // too.
        QTest::newRow("Pacific/Chatham, +13:45 in December: odd local minutes")
            << QByteArray("Pacific/Chatham") << QStringList({"12:01:02.005 w23 12:01:02", "12:03:02.005 w23 12:03:02"})
            << QStringList({"12:00:55", "12:02:55"});
    }
    void slotsFollowUtcInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, blacks);
        const QTimeZone tz(zone);
        // The zone comes from the system's time zone data; without an entry for it the expected
        // times would mean nothing.
        QVERIFY2(tz.isValid(), zone.constData());
        BeaconFixture fx(at("11:59:58.000"), QDateTime(kDay, QTime(0, 0), tz));
        fx.click(fx.form.Command34);

        const quint32 marker = 0x00FF00;
        Form1::setForeColor(fx.form.Label13, marker);
        QStringList shownAtStart, blackAt;
        fx.runUntil(at("12:04:00.000"), [&](const QDateTime &t) {
            const quint32 c = Form1::foreColor(fx.form.Label13);
            if (c == Beacon::kDarkRed)
                shownAtStart << fx.form.Label13->text();
            else if (c == Form1::kBlack && (blackAt.isEmpty() || blackAt.last() != stamp(t).left(8)))
                blackAt << stamp(t).left(8);
            Form1::setForeColor(fx.form.Label13, marker);
        });
        QStringList got = fx.sent();
        // Each start must have painted the label dark red once. Equal sizes also keep the index
        // into shownAtStart in range below.
        QCOMPARE(got.size(), shownAtStart.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            got[i] += " " + shownAtStart[i];
        QCOMPARE(got, sent);
        QCOMPARE(blackAt, blacks);
    }

    void arming_data()
    {
        QTest::addColumn<QTime>("armAt");
        QTest::addColumn<QTime>("until");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("at 12:04:01: the first tick inside 12:04:02")
            << at("12:04:01.000") << at("12:04:10.000") << QStringList{"12:04:02.005 w23"};
        // Second 2 has a second tick at .505, so arming at .300 still catches this slot.
        QTest::newRow("inside 12:04:02, after its first tick")
            << at("12:04:02.300") << at("12:04:10.000") << QStringList{"12:04:02.505 w23"};
        // Ends 1 ms before the tick at 12:06:02.005, which proves that nothing went out early; the
        // next row runs past it.
        QTest::newRow("at 12:04:03: nothing before 12:06:02")
            << at("12:04:03.000") << at("12:06:02.004") << QStringList{};
        QTest::newRow("at 12:04:03: then 12:06:02")
            << at("12:04:03.000") << at("12:06:10.000") << QStringList{"12:06:02.005 w23"};
    }
    void arming()
    {
        QFETCH(QTime, armAt);
        QFETCH(QTime, until);
        QFETCH(QStringList, sent);
        BeaconFixture fx(at("12:03:58.000"));
        fx.runUntil(armAt);
        // runUntil can leave the clock short of the target, so the rest is added here,
        // milliseconds times 1000 for microseconds. The click then lands exactly at armAt.
        fx.clock.advanceMicros(fx.clock.now().msecsTo(QDateTime(kDay, armAt)) * 1000);
        fx.click(fx.form.Command34);
        QVERIFY(fx.form.tx);
        QCOMPARE(Form1::backColor(fx.form.Command34), Beacon::kLightGreen);
        fx.runUntil(until);
        QCOMPARE(fx.sent(), sent);
    }

    void aStartIsTheCommandThenTwoSecondsOfPause()
    {
        BeaconFixture fx(at("12:04:01.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:05.000"));
        QCOMPARE(fx.module.trace(), QStringList({"w23\\r\\n", "DELAY 2000"}));
        // The bytes are "w23" followed by CR and LF.
        QCOMPARE(fx.module.hex(), QString("77 32 33 0D 0A"));
        // Second 55 of the following minute has not come yet, so the clock is still dark red.
        QCOMPARE(Form1::foreColor(fx.form.Label13), Beacon::kDarkRed);
    }

    void oneStartPerSlotOverTwoHours()
    {
        BeaconFixture fx(at("11:59:59.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("14:00:00.000"));
        QStringList expected;
        // Counts minutes of the day from 720 to 838, which makes 60 starts; 722 gives "12:02". The
        // run ends at 14:00:00.000, before the slot of that minute.
        for (int m = 12 * 60; m < 14 * 60; m += 2)
            expected << QStringLiteral("%1:%2:02.005 w23").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
        QCOMPARE(fx.sent(), expected);
        // Each start is followed by its pause and nothing else.
        QCOMPARE(fx.module.trace().count(QStringLiteral("DELAY 2000")), 60);
        // 60 commands and 60 pauses: any further traffic would raise the total.
        QCOMPARE(fx.module.trace().size(), 120);
    }

    void stopDisarmsAndLeavesTheColours()
    {
        BeaconFixture fx(at("12:03:58.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:03.000"));
        fx.click(fx.form.Command35);
        QVERIFY(!fx.form.tx);
        // The button stays light green after Stop, so its colour does not tell whether the beacon
        // is armed; form.tx does.
        QCOMPARE(Form1::backColor(fx.form.Command34), Beacon::kLightGreen);
        QCOMPARE(Form1::foreColor(fx.form.Label13), Beacon::kDarkRed);
        // Passes the slots at 12:06, 12:08 and 12:10, none of which may send.
        fx.runUntil(at("12:10:03.000"));
        QCOMPARE(fx.sent(), QStringList{"12:04:02.005 w23"});
        fx.click(fx.form.Command35); // Stop again: still nothing
        fx.click(fx.form.Command34);
        // Arming twice must not double the start at 12:12:02.
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:12:03.000"));
        QCOMPARE(fx.sent(), QStringList({"12:04:02.005 w23", "12:12:02.005 w23"}));
    }

    void powerText_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        // A null text means that the field is left as the panel set it, which sends "w23"; the
        // empty but non-null text in the next row clears the field.
        QTest::newRow("initial") << false << QString() << "77 32 33 0D 0A";
        QTest::newRow("empty: w alone") << false << "" << "77 0D 0A";
        QTest::newRow("negative") << false << "-10" << "77 2D 31 30 0D 0A";
        QTest::newRow("as typed, blank and all") << false << " 3 7x" << "77 20 33 20 37 78 0D 0A";
        // The line break is dropped from the command, so 3 and 7 join up and the only CR LF is the
        // one that ends it. Sent as pasted, it would split the command in two.
        QTest::newRow("pasted line break") << true << "3\r\n7" << "77 33 37 0D 0A";
        QTest::newRow("pasted tab and line feed") << true << "3\t7\n" << "77 33 37 0D 0A";
    }
    void powerText()
    {
        QFETCH(bool, paste);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        BeaconFixture fx(at("12:04:01.000"));
        if (paste) {
            QGuiApplication::clipboard()->setText(text);
            // Selecting everything first makes the paste replace the initial text instead of
            // adding to it.
            fx.form.Text5->selectAll();
            QTest::keyClick(fx.form.Text5, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(fx.form.Text5->text(), text); // the field keeps what was pasted
        } else if (!text.isNull()) {
            fx.type(fx.form.Text5, text);
        }
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:05.000"));
        QCOMPARE(fx.module.hex(), hex);
        // Holds for every row: whatever the text contains, one start is one line.
        QCOMPARE(fx.module.lines().size(), 1);
    }

    void editsTakeEffectAtTheNextSlot()
    {
        BeaconFixture fx(at("12:01:58.000"));
        fx.click(fx.form.Command34);
        // The 12:02 start is over by now. With the interval at 10, the slots at 12:04, 12:06 and
        // 12:08 drop out, and 12:10 is the first to use both edits.
        fx.runUntil(at("12:03:00.000"));
        fx.type(fx.form.Text6, "10");
        fx.type(fx.form.Text5, "37");
        fx.runUntil(at("12:11:00.000"));
        QCOMPARE(fx.sent(), QStringList({"12:02:02.005 w23", "12:10:02.005 w37"}));
    }

    // The thread is held by "Opnen COM" (1000 ms of DTR each) from 12:04:01.600.
    // The board behind the new open is told its dial before the next start.
    void aSlotMissedWhileBusyIsSkipped_data()
    {
        QTest::addColumn<int>("reopens");
        QTest::addColumn<QStringList>("sent");
        // One reopening lasts from 1.600 to 2.600. The overdue tick still falls in second 2, so
        // the dial and the start both go out then.
        QTest::newRow("busy into second 2: late, but in it")
            << 1 << QStringList({"12:04:02.600 f 10100000", "12:04:02.600 w23", "12:06:02.005 w23"});
        // Two reopenings last until 3.600, past second 2. The start is not made up for, and the
        // dial is told at second 56 ahead of the next slot.
        QTest::newRow("busy for the whole of second 2: skipped")
            << 2 << QStringList({"12:05:56.005 f 10100000", "12:06:02.005 w23"});
    }
    void aSlotMissedWhileBusyIsSkipped()
    {
        QFETCH(int, reopens);
        QFETCH(QStringList, sent);
        BeaconFixture fx(at("12:03:58.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:01.600"));
        // Puts the clock exactly on 1.600; the times in the rows are counted from there.
        fx.clock.advanceMicros(fx.clock.now().msecsTo(QDateTime(kDay, at("12:04:01.600"))) * 1000);
        for (int i = 0; i < reopens; ++i)
            fx.click(fx.form.Command22);
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent(), sent);
    }

    void aClockSetBackOverAStartDoesNotRepeatIt()
    {
        BeaconFixture fx(at("12:04:01.000"));
        fx.click(fx.form.Command34);
        // The pause of the start at 12:04:02.005 ended at 12:04:04.005, so the thread is free
        // again when the clock is set back.
        fx.runUntil(at("12:04:04.100"));
        fx.stepClock(-2500); // back to 12:04:01.6
        fx.runUntil(at("12:06:10.000"));
        // Second 2 of 12:04 comes round twice, yet the slot sends once, and the next slot is not
        // lost.
        QCOMPARE(fx.sent(), QStringList({"12:04:02.005 w23", "12:06:02.005 w23"}));
    }

    // The colours are drawn, whatever the style.
    void coloursShowWithEveryStyle_data()
    {
        QTest::addColumn<QString>("style");
        // The rows are the styles this system offers, so their number differs between machines.
        for (const QString &key : QStyleFactory::keys())
            QTest::newRow(qPrintable(key)) << key;
    }
    void coloursShowWithEveryStyle()
    {
        QFETCH(QString, style);
        // The style belongs to the whole application, so it is kept here to be put back for the
        // tests that follow.
        const QString before = QApplication::style()->name();
        QApplication::setStyle(style);
        BeaconFixture fx(at("12:04:01.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:05.000"));

        const QImage button = fx.form.Command34->grab().toImage();
        QCOMPARE(button.pixelColor(button.width() / 2, 3), QColor(0x80, 0xff, 0x80));
        const QImage clock = fx.form.Label13->grab().toImage();
        // Smoothed glyph edges blend into the background: count the red-only pixels.
        int darkRed = 0, strongest = 0;
        for (int y = 0; y < clock.height(); ++y)
            for (int x = 0; x < clock.width(); ++x) {
                const QColor c = clock.pixelColor(x, y);
                // Red must lead green by more than 60 while green and blue stay close together.
                // Full dark red (192, 0, 0) leads by 192 and counts; greys have no lead, and
                // coloured fringes with unequal green and blue are left out.
                if (c.red() - c.green() > 60 && qAbs(c.green() - c.blue()) < 16)
                    ++darkRed;
                // Only pixels without green or blue show the text colour unblended; their
                // strongest red must be exactly 0xc0. Black pixels add 0.
                if (c.green() == 0 && c.blue() == 0)
                    strongest = qMax(strongest, c.red());
            }
        // Put back before the two checks below, because a failing check returns from the method at
        // once.
        QApplication::setStyle(before);
        QVERIFY2(darkRed > 20, qPrintable(QString::number(darkRed)));
        QCOMPARE(strongest, 0xc0);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestBeacon)
#include "test_beacon.moc"
