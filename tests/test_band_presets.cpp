// SPDX-License-Identifier: GPL-3.0-or-later
#include "TuningFixture.h"

using namespace lumi;
using namespace lumi::test;

namespace {

QStringList wspr(const char *coarseLine, const char *finalLine)
{
    return {QString::fromLatin1(coarseLine), "DELAY 200", QString::fromLatin1(finalLine)};
}

QStringList broadcast(const char *line)
{
    return {QString::fromLatin1(line), "DELAY 200"};
}

} // namespace

class TestBandPresets : public QObject
{
    Q_OBJECT
private slots:
    // Every button from the start state: coarse 10100, fine 0, calibration 0.
    void everyPresetFromTheStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<int>("coarse");
        QTest::addColumn<int>("fine");

        QTest::newRow("160 m") << "Command21" << "160 m" << wspr("f 1836000\\r\\n", "f 1836600\\r\\n") << 1836 << 30;
        QTest::newRow("80 m") << "Command20" << "80 m" << wspr("f 3592000\\r\\n", "f 3592600\\r\\n") << 3592 << 30;
        QTest::newRow("60 m") << "Command16" << "60 m" << wspr("f 5364000\\r\\n", "f 5364700\\r\\n") << 5364 << 35;
        QTest::newRow("40 m") << "Command19" << "40 m" << wspr("f 7038000\\r\\n", "f 7038600\\r\\n") << 7038 << 30;
        QTest::newRow("30 m") << "Command18" << "30 m" << wspr("f 10138000\\r\\n", "f 10138700\\r\\n") << 10138 << 35;
        QTest::newRow("20 m") << "Command17" << "20 m" << wspr("f 14095000\\r\\n", "f 14095600\\r\\n") << 14095 << 30;
        QTest::newRow("17 m") << "Command15" << "17 m" << wspr("f 18104000\\r\\n", "f 18104600\\r\\n") << 18104 << 30;
        QTest::newRow("15 m WSPR") << "Command14" << "15 m" << wspr("f 21094000\\r\\n", "f 21094600\\r\\n") << 21094 << 30;
        QTest::newRow("12 m") << "Command13" << "12 m" << wspr("f 24924000\\r\\n", "f 24924600\\r\\n") << 24924 << 30;
        QTest::newRow("10 m") << "Command12" << "10 m" << wspr("f 28124000\\r\\n", "f 28124600\\r\\n") << 28124 << 30;
        QTest::newRow("LW/MW") << "Command2" << "LW/MW" << broadcast("f 531000\\r\\n") << 531 << 0;
        QTest::newRow("75 m") << "Command3" << "75 m" << broadcast("f 3900000\\r\\n") << 3900 << 0;
        QTest::newRow("49 m") << "Command7" << "49 m" << broadcast("f 5900000\\r\\n") << 5900 << 0;
        QTest::newRow("41 m") << "Command4" << "41 m" << broadcast("f 7200000\\r\\n") << 7200 << 0;
        QTest::newRow("31 m") << "Command5" << "31 m" << broadcast("f 9400000\\r\\n") << 9400 << 0;
        QTest::newRow("25 m") << "Command6" << "25 m" << broadcast("f 11600000\\r\\n") << 11600 << 0;
        QTest::newRow("22 m") << "Command8" << "22 m" << broadcast("f 13570000\\r\\n") << 13570 << 0;
        QTest::newRow("19 m") << "Command9" << "19 m" << broadcast("f 15100000\\r\\n") << 15100 << 0;
        QTest::newRow("16 m") << "Command10" << "16 m" << broadcast("f 17480000\\r\\n") << 17480 << 0;
        QTest::newRow("15 m broadcast") << "Command11" << "15 m" << broadcast("f 18900000\\r\\n") << 18900 << 0;
    }
    void everyPresetFromTheStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QStringList, trace);
        QFETCH(int, coarse);
        QFETCH(int, fine);
        TuningFixture fx;
        QCOMPARE(fx.button(name)->text(), caption);
        fx.click(name);
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(fx.form.HScroll1->value(), coarse);
        QCOMPARE(fx.form.HScroll3->value(), fine);
        QCOMPARE(fx.form.HScroll2->value(), 0);
        QCOMPARE(fx.form.Text4->text(), QString::number(coarse));
        QCOMPARE(fx.form.Label5->text(), QString(" %1").arg(20 * fine));
        QCOMPARE(fx.form.Label8->text(), QString(" %1").arg(1000 * coarse + 20 * fine));
    }

    void fortyMetresOnTheWire()
    {
        TuningFixture fx;
        fx.click("Command19");
        QCOMPARE(fx.module.hex(), QString("66 20 37 30 33 38 30 30 30 0D 0A 66 20 37 30 33 38 36 30 30 0D 0A"));
        // The 200 ms pause lies between the two lines.
        const auto &events = fx.module.events();
        QCOMPARE(events.size(), 11 + 1 + 11);
        QCOMPARE(events[11].kind, RecordingModule1::Kind::Delay);
        QCOMPARE(events[12].atMicros - events[10].atMicros, 200000);
    }

    // Clicks in order from the start state; the trace is that of the last click.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("offsetShown");

        QTest::newRow("40 m again sends nothing")
            << QStringList{"Command19", "Command19"} << 0 << QStringList{} << " 600";
        QTest::newRow("30 m after 40 m: new coarse, old offset first")
            << QStringList{"Command19", "Command18"} << 0
            << wspr("f 10138600\\r\\n", "f 10138700\\r\\n") << " 700";
        QTest::newRow("49 m after 40 m: offset zeroed first")
            << QStringList{"Command19", "Command7"} << 0
            << QStringList{"f 7038000\\r\\nf 5900000\\r\\n", "DELAY 200"} << " 0";
        QTest::newRow("41 m after 40 m keeps the offset")
            << QStringList{"Command19", "Command4"} << 0 << broadcast("f 7200600\\r\\n") << " 600";
        QTest::newRow("41 m again sends nothing")
            << QStringList{"Command19", "Command4", "Command4"} << 0 << QStringList{} << " 600";
        QTest::newRow("40 m with calibration 100")
            << QStringList{"Command19"} << 100 << wspr("f 7038070\\r\\n", "f 7038670\\r\\n") << " 600";
        QTest::newRow("LW/MW after 160 m with calibration -120")
            << QStringList{"Command21", "Command2"} << -120
            << QStringList{"f 1835977\\r\\nf 530993\\r\\n", "DELAY 200"} << " 0";
    }
    void sequences()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, calibration);
        QFETCH(QStringList, trace);
        QFETCH(QString, offsetShown);
        TuningFixture fx;
        fx.start(10100, 0, calibration);
        for (const QString &name : clicks) {
            fx.module.clear();
            fx.click(name);
        }
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(fx.form.Label5->text(), offsetShown);
    }

    // The hertz below the kilohertz go to the fine bar in 20 Hz steps, halves to even.
    void setFrequencyRoundsTheOffset_data()
    {
        QTest::addColumn<qint64>("hz");
        QTest::addColumn<int>("coarse");
        QTest::addColumn<int>("fine");
        QTest::newRow("whole step") << qint64(7038600) << 7038 << 30;
        QTest::newRow("half, to even below") << qint64(7038610) << 7038 << 30;
        QTest::newRow("half, to even above") << qint64(7038630) << 7038 << 32;
        QTest::newRow("just above half") << qint64(7038611) << 7038 << 31;
        QTest::newRow("just below half") << qint64(7038629) << 7038 << 31;
        QTest::newRow("top of the kilohertz") << qint64(7038999) << 7038 << 50;
        QTest::newRow("whole kilohertz") << qint64(531000) << 531 << 0;
    }
    void setFrequencyRoundsTheOffset()
    {
        QFETCH(qint64, hz);
        QFETCH(int, coarse);
        QFETCH(int, fine);
        TuningFixture fx;
        fx.panel.bands.SetFrequency(hz);
        QCOMPARE(fx.form.HScroll1->value(), coarse);
        QCOMPARE(fx.form.HScroll3->value(), fine);
        QCOMPARE(fx.module.lines().last(), QString("f %1").arg(1000 * coarse + 20 * fine));
    }
};

QTEST_MAIN(TestBandPresets)
#include "test_band_presets.moc"
