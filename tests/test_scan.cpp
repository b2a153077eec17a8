// SPDX-License-Identifier: GPL-3.0-or-later
#include "TuningFixture.h"

using namespace lumi;
using namespace lumi::test;

namespace {

// One tick of the scan timer, as its timeout delivers it, without waiting 250 ms.
void tick(TuningFixture &fx, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QVERIFY(QMetaObject::invokeMethod(fx.form.Timer1, "timeout", Qt::DirectConnection));
}

QStringList steps(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out << QString::fromLatin1(line) << "DELAY 200";
    return out;
}

} // namespace

class TestScan : public QObject
{
    Q_OBJECT
private slots:
    void buttonsSetDirectionAndTimer_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("scan");
        QTest::addColumn<bool>("running");
        QTest::newRow("Scan -") << QStringList{"Command30"} << -1 << true;
        QTest::newRow("Scan +") << QStringList{"Command31"} << 1 << true;
        QTest::newRow("Scan - then Scan +") << QStringList{"Command30", "Command31"} << 1 << true;
        QTest::newRow("Scan + then Stop") << QStringList{"Command31", "Command32"} << 0 << false;
        QTest::newRow("Stop alone") << QStringList{"Command32"} << 0 << false;
    }
    void buttonsSetDirectionAndTimer()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, scan);
        QFETCH(bool, running);
        TuningFixture fx;
        for (const QString &name : clicks)
            fx.click(name);
        QCOMPARE(int(fx.form.scan), scan);
        QCOMPARE(fx.form.Timer1->isActive(), running);
        QCOMPARE(fx.form.Timer1->interval(), 250);
        QVERIFY(fx.module.trace().isEmpty()); // the buttons themselves send nothing
    }

    // Each tick is one 1 kHz step: one command, one pause; at a bound nothing.
    void ticks_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("down to 100 and no further") << 103 << "Command30" << 5 << 100
                                                   << steps({"f 102000\\r\\n", "f 101000\\r\\n", "f 100000\\r\\n"});
        QTest::newRow("down from below 100 never moves") << 50 << "Command30" << 3 << 50 << QStringList{};
        QTest::newRow("down from 100 never moves") << 100 << "Command30" << 2 << 100 << QStringList{};
        QTest::newRow("up to 30000 and no further") << 29999 << "Command31" << 3 << 30000
                                                   << steps({"f 30000000\\r\\n"});
        QTest::newRow("up from the bottom of the bar") << 10 << "Command31" << 2 << 12
                                                      << steps({"f 11000\\r\\n", "f 12000\\r\\n"});
    }
    void ticks()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, ticks);
        QFETCH(int, to);
        QFETCH(QStringList, trace);
        TuningFixture fx;
        fx.start(from);
        fx.click(button);
        tick(fx, ticks);
        QCOMPARE(fx.form.HScroll1->value(), to);
        QCOMPARE(fx.module.trace(), trace);
        QVERIFY(fx.form.Timer1->isActive()); // at a bound the timer runs on
    }

    // The offset and the calibration ride along unchanged.
    void stepsKeepOffsetAndCalibration()
    {
        TuningFixture fx;
        fx.start(7038, 30, 100);
        QTest::mouseClick(fx.form.Command31, Qt::LeftButton);
        tick(fx);
        QCOMPARE(fx.module.trace(), steps({"f 7039670\\r\\n"}));
        QCOMPARE(fx.form.HScroll3->value(), 30);
        QCOMPARE(fx.form.HScroll2->value(), 100);
        QCOMPARE(fx.form.Label8->text(), QString(" 7039600"));
        QCOMPARE(fx.form.Text4->text(), QString("7039"));
    }

    void changeOfDirectionThenStop()
    {
        TuningFixture fx;
        fx.start(7038);
        QTest::mouseClick(fx.form.Command31, Qt::LeftButton);
        tick(fx, 2);
        QTest::mouseClick(fx.form.Command30, Qt::LeftButton);
        QVERIFY(fx.form.Timer1->isActive());
        tick(fx, 3);
        QCOMPARE(fx.module.trace(), steps({"f 7039000\\r\\n", "f 7040000\\r\\n", "f 7039000\\r\\n",
                                           "f 7038000\\r\\n", "f 7037000\\r\\n"}));

        QTest::mouseClick(fx.form.Command32, Qt::LeftButton);
        QVERIFY(!fx.form.Timer1->isActive());
        fx.module.clear();
        tick(fx); // a tick already on its way when Stop came
        QCOMPARE(fx.form.HScroll1->value(), 7037);
        QVERIFY(fx.module.trace().isEmpty());
    }

    // The real timer drives the steps, and each step's pause is on the virtual clock.
    void timerDrivesTheSteps()
    {
        TuningFixture fx;
        fx.start(7038);
        QTest::mouseClick(fx.form.Command31, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(fx.form.HScroll1->value() >= 7040, 5000);
        QTest::mouseClick(fx.form.Command32, Qt::LeftButton);
        const QStringList trace = fx.module.trace();
        QCOMPARE(trace.size(), 2 * (fx.form.HScroll1->value() - 7038));
        QCOMPARE(trace.mid(0, 4), steps({"f 7039000\\r\\n", "f 7040000\\r\\n"}));
    }
};

QTEST_MAIN(TestScan)
#include "test_scan.moc"
