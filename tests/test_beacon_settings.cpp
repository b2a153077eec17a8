// SPDX-License-Identifier: GPL-3.0-or-later
// What the schedule file keeps for a panel no one sees (power, interval, the
// plain beacon's dial), this run's options over it, and the file read again
// before each slot and on the reload signal, on the whole panel.
#include "BeaconFixture.h"
#include "StderrCapture.h"

#include <QFile>

using namespace lumi;
using namespace lumi::test;

namespace {

void writeSchedule(PanelFixture &fx, const QByteArray &content)
{
    QFile f(fx.dir.filePath("Lumivarde-beacon.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QStringList without(const QStringList &lines, const char *what)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.contains(QLatin1String(what)))
            out << l;
    return out;
}

} // namespace

class TestBeaconSettings : public QObject
{
    Q_OBJECT
private slots:
    // The kept dial is tuned once the port is open, by the preset's routine
    // (its two lines and pause), which tells a board fresh from the open its
    // dial; the kept power and interval are the window's.
    void keptValuesTuneAndStart_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("optionPower");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("power"); // Text5 afterwards
        QTest::newRow("from the file")
            << QByteArray("power=10\ninterval=4\ndial=14095600\n") << QString()
            << QStringList{"12:01:00.005 f 14095000", "DELAY 200", "12:01:00.205 f 14095600", "12:04:02.005 w10",
                           "DELAY 2000"}
            << "10";
        QTest::newRow("the option over the file")
            << QByteArray("power=10\ninterval=4\ndial=14095600\n") << "7"
            << QStringList{"12:01:00.005 f 14095000", "DELAY 200", "12:01:00.205 f 14095600", "12:04:02.005 w7",
                           "DELAY 2000"}
            << "7";
        // With bands to hop, each slot is tuned to its band: the dial is not used.
        QTest::newRow("hopping leaves the dial")
            << QByteArray("bands=40\ninterval=4\ndial=14095600\n") << QString()
            << QStringList{"12:03:56.005 f 7038000", "DELAY 200", "12:03:56.205 f 7038600", "12:04:02.005 w23",
                           "DELAY 2000"}
            << "23";
        // A board not told its dial since the open is told it before the start, as ever.
        QTest::newRow("nothing kept: as the window was")
            << QByteArray("bands=\n") << QString()
            << QStringList{"12:01:56.005 f 10100000", "12:02:02.005 w23", "DELAY 2000", "12:04:02.005 w23", "DELAY 2000"}
            << "23";
    }
    void keptValuesTuneAndStart()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, optionPower);
        QFETCH(QStringList, expected);
        QFETCH(QString, power);
        BeaconFixture fx(at("12:01:00.000"), kUtcMidnight, BeaconFixture::Fresh);
        writeSchedule(fx, file);
        PanelMenus::Overrides overrides;
        if (!optionPower.isEmpty())
            overrides.power = optionPower;
        fx.panel.menus.setOverrides(overrides);
        fx.panel.menus.loadSchedule();
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:05:00.000"));
        QCOMPARE(fx.timeline(), expected);
        QCOMPARE(fx.form.Text5->text(), power);
    }

    // Read again from second 55 of each minute: a change applies from the
    // coming slot; an odd file is said once and the beacon goes on as it was;
    // the reload reads at once. A dial waits until the board is off the air.
    void readAgainBeforeEachSlot()
    {
        BeaconFixture fx(at("12:01:50.000"), kUtcMidnight);
        writeSchedule(fx, "power=10\n");
        fx.panel.menus.loadSchedule();
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:02:10.000"));
        QCOMPARE(without(fx.sent(), "DELAY"), QStringList{"12:02:02.005 w10"});

        StderrCapture err;
        writeSchedule(fx, "power=13\ndial=7040100\n");
        fx.runUntil(at("12:02:54.900"));
        QCOMPARE(fx.form.Text5->text(), QString("10")); // not read yet
        fx.runUntil(at("12:02:55.100"));
        QCOMPARE(fx.form.Text5->text(), QString("13"));
        // On the air until 12:03:52.6: the dial waits for its end.
        fx.runUntil(at("12:04:10.000"));
        QCOMPARE(fx.sent().mid(1), (QStringList{"12:03:53.005 f 7040000", "12:03:53.205 f 7040100",
                                                "12:04:02.005 w13"}));

        writeSchedule(fx, "power=11\n");
        fx.runUntil(at("12:06:10.000"));
        QCOMPARE(fx.sent().last(), QString("12:06:02.005 w13"));
        QCOMPARE(fx.form.Text5->text(), QString("13"));
        QVERIFY(fx.panel.beacon.status().problem);
        QVERIFY2(fx.panel.beacon.status().text.contains("line 1: '11' is no WSPR power level"),
                 qPrintable(fx.panel.beacon.status().text));

        // The reload signal reads it now, not only before the next slot.
        writeSchedule(fx, "power=20\n");
        fx.panel.menus.reloadSchedule();
        QCOMPARE(fx.form.Text5->text(), QString("20"));
        QVERIFY(!fx.panel.beacon.status().problem);
        const QByteArray said = err.take();
        // Said once each, though read every minute: never a line per read.
        QCOMPARE(said.count("'11' is no WSPR power level"), 1);
        QCOMPARE(said.count("was read again"), 2);
    }
};

QTEST_MAIN(TestBeaconSettings)
#include "test_beacon_settings.moc"
