// SPDX-License-Identifier: GPL-3.0-or-later
// What the board was told, as the beacon, its log and the status line name
// it: the lines that went out, not the displays' texts.
#include "BeaconFixture.h"
#include "beacon/BeaconLog.h"
#include "spots/SpotJoin.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace lumi;
using namespace lumi::test;

namespace {

// A panel on a UTC clock whose starts go to a log of its own.
struct ToldFixture : BeaconFixture
{
    explicit ToldFixture(const QTime &start, Board board = Fresh)
        : BeaconFixture(start, kUtcMidnight, board)
    {
        panel.logStarts(logDir.filePath("beacon-log.csv"));
    }

    // The log's rows (without the header), once the writer is done.
    QList<QByteArray> rows()
    {
        if (!panel.beaconLog->waitUntilWritten())
            return {"the log writer did not finish"};
        QFile f(panel.beaconLog->path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = f.readAll().split('\n');
        out.removeFirst();
        out.removeAll(QByteArray());
        for (QByteArray &row : out)
            row = row.left(row.lastIndexOf(',')); // the device is the fixture's
        return out;
    }

    QTemporaryDir logDir;
};

} // namespace

class TestBoardTold : public QObject
{
    Q_OBJECT
private slots:
    // Opening the port (its DTR pulse may reset the board) leaves the board
    // untold until a tuning line goes out; the beacon tells it the dial at
    // second 56 before the next start (or at once inside that lead-in), as
    // the coarse bar's handler would, calibration applied, once per open.
    void theDialIsToldAfterAnOpen_data()
    {
        QTest::addColumn<QString>("before"); // what happens between the load and the arming
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QByteArrayList>("rows");
        QTest::newRow("plain beacon after start-up")
            << "" << QStringList({"12:03:56.005 f 10100000", "12:04:02.005 w23", "12:06:02.005 w23"})
            << QByteArrayList({"2026-12-22T12:04:02.005Z,10100000,10100000,0.0,,23",
                               "2026-12-22T12:06:02.005Z,10100000,10100000,0.0,,23"});
        QTest::newRow("calibrated, then reopened: the calibrated line again")
            << "cal 100, reopen"
            << QStringList({"12:03:50.000 f 10100101", "12:03:56.005 f 10100101", "12:04:02.005 w23",
                            "12:06:02.005 w23"})
            << QByteArrayList({"2026-12-22T12:04:02.005Z,10100000,10100101,10.0,,23",
                               "2026-12-22T12:06:02.005Z,10100000,10100101,10.0,,23"});
        QTest::newRow("tuned, then reopened twice: told once after the last open")
            << "40 m, reopen, reopen"
            << QStringList({"12:03:50.000 f 7038000", "12:03:50.200 f 7038600", "12:03:56.005 f 7038600",
                            "12:04:02.005 w23", "12:06:02.005 w23"})
            << QByteArrayList({"2026-12-22T12:04:02.005Z,7038600,7038600,0.0,40 m,23",
                               "2026-12-22T12:06:02.005Z,7038600,7038600,0.0,40 m,23"});
        QTest::newRow("told after the open: nothing more")
            << "reopen, 40 m"
            << QStringList({"12:03:51.000 f 7038000", "12:03:51.200 f 7038600", "12:04:02.005 w23",
                            "12:06:02.005 w23"})
            << QByteArrayList({"2026-12-22T12:04:02.005Z,7038600,7038600,0.0,40 m,23",
                               "2026-12-22T12:06:02.005Z,7038600,7038600,0.0,40 m,23"});
        QTest::newRow("hopping onto the dial it has: the dial all the same")
            << "40 m, reopen, hop 40"
            << QStringList({"12:03:50.000 f 7038000", "12:03:50.200 f 7038600", "12:03:56.005 f 7038600",
                            "12:04:02.005 w23", "12:06:02.005 w23"})
            << QByteArrayList({"2026-12-22T12:04:02.005Z,7038600,7038600,0.0,40 m,23",
                               "2026-12-22T12:06:02.005Z,7038600,7038600,0.0,40 m,23"});
    }
    void theDialIsToldAfterAnOpen()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, sent);
        QFETCH(QByteArrayList, rows);
        ToldFixture fx(at("12:03:50.000"));
        for (const QString &step : before.split(u',', Qt::SkipEmptyParts)) {
            const QString s = step.trimmed();
            if (s == u"cal 100")
                fx.form.HScroll2->setValue(100);
            else if (s == u"reopen")
                fx.click(fx.form.Command22);
            else if (s == u"40 m")
                fx.click(fx.form.Command19);
            else if (s == u"hop 40")
                fx.panel.beacon.setPlan({{40}, 100});
        }
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent(), sent);
        QCOMPARE(fx.rows(), rows);
    }

    // The log, the status line and the spots name the dial the board was
    // told: after "Set" the typed kilohertz as hertz (the display still shows
    // kilohertz), and every WSPR band the board can be tuned to by name.
    void theLogAndTheStatusNameWhatWasSent_data()
    {
        QTest::addColumn<QString>("set");   // typed into the kHz field, then "Set"
        QTest::addColumn<int>("fine");      // then the fine bar, unless 0
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("shown"); // Label8 after it
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("database"); // the band the spots are looked up in
        QTest::newRow("6 m, beyond the bar")
            << "50293" << 0 << QStringList({"F 50293"}) << " 50293" << QByteArray("50293000,50293000,0.0,6 m") << "6 m"
            << 50;
        QTest::newRow("2 m") << "144489" << 0 << QStringList({"F 144489"}) << " 144489"
                             << QByteArray("144489000,144489000,0.0,2 m") << "2 m" << 144;
        QTest::newRow("4 m, a fraction") << "70091.0" << 0 << QStringList({"F 70091"}) << " 70091"
                                         << QByteArray("70091000,70091000,0.0,4 m") << "4 m" << 70;
        QTest::newRow("the bar's own kilohertz: F alone retunes")
            << "10100" << 0 << QStringList({"F 10100"}) << " 10100" << QByteArray("10100000,10100000,0.0,")
            << "10100 kHz" << 10;
        QTest::newRow("off the bar's kilohertz, with the fine offset: then f")
            << "10140.2" << 35 << QStringList({"F 10140.2", "f 10140000", "f 10140700"}) << " 10140700"
            << QByteArray("10140700,10140700,0.0,") << "10140.7 kHz" << 10;
        QTest::newRow("2200 m on the bar") << "136" << 0 << QStringList({"F 136", "f 136000"}) << " 136000"
                                           << QByteArray("136000,136000,0.0,2200 m") << "2200 m" << -1;
        QTest::newRow("630 m with the fine bar") << "474" << 10 << QStringList({"F 474", "f 474000", "f 474200"})
                                                 << " 474200" << QByteArray("474200,474200,0.0,630 m") << "630 m" << 0;
    }
    void theLogAndTheStatusNameWhatWasSent()
    {
        QFETCH(QString, set);
        QFETCH(int, fine);
        QFETCH(QStringList, lines);
        QFETCH(QString, shown);
        QFETCH(QByteArray, row);
        QFETCH(QString, place);
        QFETCH(int, database);
        ToldFixture fx(at("12:03:50.000"));
        fx.type(fx.form.Text4, set);
        fx.click(fx.form.Command1);
        if (fine)
            fx.form.HScroll3->setValue(fine);
        QCOMPARE(fx.module.lines(), lines);
        QCOMPARE(fx.form.Label8->text(), shown);
        fx.click(fx.form.Command34);
        QCOMPARE(fx.panel.beacon.status().text, QStringLiteral("Next start 12:04:02 UTC on %1, 23 dBm").arg(place));
        fx.runUntil(at("12:04:03.000"));
        QCOMPARE(fx.module.lines(), lines + QStringList{"w23"});
        const QByteArrayList rows = fx.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], "2026-12-22T12:04:02.005Z," + row + ",23");
        QVERIFY2(fx.panel.beacon.status().detail.contains(QStringLiteral("Last start 12:04:02 UTC on %1,").arg(place)),
                 qPrintable(fx.panel.beacon.status().detail));
        const QList<BeaconStart> read = readBeaconLog(fx.panel.beaconLog->path(), QDateTime());
        QCOMPARE(read.size(), 1);
        QCOMPARE(databaseBand(read[0].dialHz), database);
        QCOMPARE(read[0].band, wsprBandAtDial(read[0].dialHz));
    }

    // A hop's two lines, 200 ms apart, are one tune: all through it the
    // status line names the band it goes to, never "off" it.
    void aHopIsNoDeparture()
    {
        ToldFixture fx(at("12:05:50.000"), BeaconFixture::DialTold);
        fx.panel.beacon.setPlan({{40, 20}, 100});
        QStringList texts;
        fx.panel.beacon.onStatus = [&](const Beacon::Status &s) { texts << s.text; };
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent(), QStringList({"12:05:56.005 f 7038000", "12:05:56.205 f 7038600", "12:06:02.005 w23"}));
        QCOMPARE(texts, QStringList({"Next start 12:06:02 UTC on 40 m, 23 dBm", "Next start 12:08:02 UTC on 20 m, 23 dBm"}));
    }

    // Armed inside the lead-in, the dial goes out at the first tick; "Opnen
    // COM" between two starts makes it go out again before the next one.
    void eachOpenIsFollowedByTheDial()
    {
        ToldFixture fx(at("12:03:59.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:30.000"));
        fx.click(fx.form.Command22);
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent(), QStringList({"12:03:59.005 f 10100000", "12:04:02.005 w23", "12:05:56.005 f 10100000",
                                         "12:06:02.005 w23"}));
    }
};

QTEST_MAIN(TestBoardTold)
#include "test_board_told.moc"
