// SPDX-License-Identifier: GPL-3.0-or-later
#include "TuningFixture.h"

#include <cmath>

using namespace lumi;
using namespace lumi::test;

class TestTuning : public QObject
{
    Q_OBJECT
private slots:
    void calibratedFrequency_data()
    {
        QTest::addColumn<qint64>("hz");
        QTest::addColumn<int>("calibration");
        QTest::addColumn<qint64>("sent");
        QTest::newRow("40 m, +100") << qint64(7038600) << 100 << qint64(7038670);
        QTest::newRow("top of range, +2000") << qint64(30019200) << 2000 << qint64(30025203);
        QTest::newRow("start, -1") << qint64(10100000) << -1 << qint64(10099998);
        QTest::newRow("negative, +1") << qint64(-9200) << 1 << qint64(-9201);
        // Toward minus infinity, not toward zero.
        QTest::newRow("negative, -1") << qint64(-9200) << -1 << qint64(-9200);
        QTest::newRow("-1 Hz, +1") << qint64(-1) << 1 << qint64(-2);
        QTest::newRow("1 Hz, -1") << qint64(1) << -1 << qint64(0);
        QTest::newRow("exact, -2000") << qint64(10100000) << -2000 << qint64(10097980);
        QTest::newRow("no calibration") << qint64(30019200) << 0 << qint64(30019200);
        // One part in 10^14 short of a whole hertz must still floor.
        QTest::newRow("just below whole") << qint64(9999999) << 1 << qint64(9999999);
        QTest::newRow("just below whole, top") << qint64(29999999) << -1 << qint64(29999996);
        QTest::newRow("bottom, -2000") << qint64(-9200) << -2000 << qint64(-9199);
        QTest::newRow("zero") << qint64(0) << 2000 << qint64(0);
    }
    void calibratedFrequency()
    {
        QFETCH(qint64, hz);
        QFETCH(int, calibration);
        QFETCH(qint64, sent);
        QCOMPARE(Tuning::CalibratedFrequency(hz, calibration), sent);
    }

    // Every way a bar changes runs its handler once, from coarse 10100, fine 0, calibration 0.
    void everyWayOfMovingABar_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("codeValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QStringList>("shown"); // Label5, Text4, Label8, Label4

        auto row = [](const char *name, const char *bar, const char *how, int code, int value,
                      const char *line, const char *pause, QStringList shown) {
            QStringList trace{QString::fromLatin1(line)};
            if (*pause)
                trace << QString::fromLatin1(pause);
            QTest::newRow(name) << QString(bar) << QString(how) << code << value << trace << shown;
        };
        const char *c = "HScroll1", *f = "HScroll3", *k = "HScroll2";
        row("coarse right arrow", c, "right arrow", 0, 10101, "f 10101000\\r\\n", "DELAY 200",
            {" 0", "10101", " 10101000", "0"});
        row("coarse left arrow", c, "left arrow", 0, 10099, "f 10099000\\r\\n", "DELAY 200",
            {" 0", "10099", " 10099000", "0"});
        row("coarse right of thumb", c, "right of thumb", 0, 10125, "f 10125000\\r\\n", "DELAY 200",
            {" 0", "10125", " 10125000", "0"});
        row("coarse left of thumb", c, "left of thumb", 0, 10075, "f 10075000\\r\\n", "DELAY 200",
            {" 0", "10075", " 10075000", "0"});
        row("coarse key Down", c, "key Down", 0, 10101, "f 10101000\\r\\n", "DELAY 200",
            {" 0", "10101", " 10101000", "0"});
        row("coarse key Up", c, "key Up", 0, 10099, "f 10099000\\r\\n", "DELAY 200",
            {" 0", "10099", " 10099000", "0"});
        row("coarse key PageDown", c, "key PageDown", 0, 10125, "f 10125000\\r\\n", "DELAY 200",
            {" 0", "10125", " 10125000", "0"});
        row("coarse key PageUp", c, "key PageUp", 0, 10075, "f 10075000\\r\\n", "DELAY 200",
            {" 0", "10075", " 10075000", "0"});
        row("coarse key Home", c, "key Home", 0, 10, "f 10000\\r\\n", "DELAY 200",
            {" 0", "10", " 10000", "0"});
        row("coarse key End", c, "key End", 0, 30000, "f 30000000\\r\\n", "DELAY 200",
            {" 0", "30000", " 30000000", "0"});
        row("coarse from code", c, "code", 7038, 7038, "f 7038000\\r\\n", "DELAY 200",
            {" 0", "7038", " 7038000", "0"});
        row("fine right arrow", f, "right arrow", 0, 1, "f 10100020\\r\\n", "",
            {" 20", "10100", " 10100020", "0"});
        row("fine left of thumb", f, "left of thumb", 0, -10, "f 10099800\\r\\n", "",
            {"-200", "10100", " 10099800", "0"});
        row("fine key End", f, "key End", 0, 960, "f 10119200\\r\\n", "",
            {" 19200", "10100", " 10119200", "0"});
        row("fine from code", f, "code", -960, -960, "f 10080800\\r\\n", "",
            {"-19200", "10100", " 10080800", "0"});
        row("calibration right arrow", k, "right arrow", 0, 1, "f 10100001\\r\\n", "DELAY 50",
            {" 0", "10100", " 10100000", " 1"});
        row("calibration left of thumb", k, "left of thumb", 0, -50, "f 10099949\\r\\n", "DELAY 50",
            {" 0", "10100", " 10100000", "-50"});
        row("calibration key Home", k, "key Home", 0, -2000, "f 10097980\\r\\n", "DELAY 50",
            {" 0", "10100", " 10100000", "-2000"});
        row("calibration from code", k, "code", 100, 100, "f 10100101\\r\\n", "DELAY 50",
            {" 0", "10100", " 10100000", " 100"});
    }
    void everyWayOfMovingABar()
    {
        QFETCH(QString, bar);
        QFETCH(QString, how);
        QFETCH(int, codeValue);
        QFETCH(int, value);
        QFETCH(QStringList, trace);
        QFETCH(QStringList, shown);
        TuningFixture fx;
        fx.show();
        QScrollBar *b = fx.bar(bar);
        gesture(b, how, codeValue);
        QCOMPARE(b->value(), value);
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE((QStringList{fx.form.Label5->text(), fx.form.Text4->text(), fx.form.Label8->text(),
                              fx.form.Label4->text()}),
                 shown);
    }

    void coarseStepOnTheWire()
    {
        TuningFixture fx;
        fx.show();
        gesture(fx.form.HScroll1, "right arrow");
        QCOMPARE(fx.module.hex(), QString("66 20 31 30 31 30 31 30 30 30 0D 0A"));
        const auto &events = fx.module.events();
        QCOMPARE(events.last().kind, RecordingModule1::Kind::Delay);
        QCOMPARE(events.last().value, 200.0);
    }

    // Dragging the thumb and letting go is one settled change, sent once.
    void draggedThumbSendsOnRelease_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("pause");
        QTest::newRow("coarse") << "HScroll1" << "DELAY 200";
        QTest::newRow("fine") << "HScroll3" << "";
        QTest::newRow("calibration") << "HScroll2" << "DELAY 50";
    }
    void draggedThumbSendsOnRelease()
    {
        QFETCH(QString, bar);
        QFETCH(QString, pause);
        TuningFixture fx;
        fx.show();
        QScrollBar *b = fx.bar(bar);
        const QPoint from = partOf(b, QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(b, Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 200; dx += 10)
            QTest::mouseMove(b, from + QPoint(dx, 0));
        QVERIFY(fx.module.trace().isEmpty());
        QTest::mouseRelease(b, Qt::LeftButton, {}, from + QPoint(200, 0));
        QVERIFY(b->value() > 0);

        const qint64 coarse = fx.form.HScroll1->value(), fine = fx.form.HScroll3->value(),
                     cal = fx.form.HScroll2->value();
        const auto hz = std::floor((1000.0L * coarse + 20 * fine) * (10000000 + cal) / 10000000);
        QStringList trace{QString("f %1\\r\\n").arg(qint64(hz))};
        if (!pause.isEmpty())
            trace << pause;
        QCOMPARE(fx.module.trace(), trace);
    }

    void negativeFrequency_data()
    {
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QString>("line");
        QTest::newRow("uncalibrated") << 0 << "f-9200\\r\\n";
        QTest::newRow("+1") << 1 << "f-9201\\r\\n";
        QTest::newRow("-1 floors down") << -1 << "f-9200\\r\\n";
    }
    void negativeFrequency()
    {
        QFETCH(int, calibration);
        QFETCH(QString, line);
        TuningFixture fx;
        fx.show();
        fx.start(10, -959, calibration);
        gesture(fx.form.HScroll3, "left arrow");
        QCOMPARE(fx.form.HScroll3->value(), -960);
        QCOMPARE(fx.module.trace(), QStringList{line});
        QCOMPARE(fx.form.Label5->text(), QString("-19200"));
        QCOMPARE(fx.form.Label8->text(), QString("-9200"));
        QCOMPARE(fx.form.Text4->text(), QString("10"));
    }

    // Moving only the calibration resends the frequency, corrected.
    void calibrationResendsTheFrequency_data()
    {
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("line");
        QTest::newRow("+100") << 100 << " 100" << "f 7038670\\r\\n";
        QTest::newRow("-120") << -120 << "-120" << "f 7038515\\r\\n";
        QTest::newRow("+2000") << 2000 << " 2000" << "f 7040007\\r\\n";
    }
    void calibrationResendsTheFrequency()
    {
        QFETCH(int, calibration);
        QFETCH(QString, shown);
        QFETCH(QString, line);
        TuningFixture fx;
        fx.start(7038, 30);
        fx.form.HScroll2->setValue(calibration);
        QCOMPARE(fx.module.trace(), (QStringList{line, "DELAY 50"}));
        QCOMPARE(fx.form.Label4->text(), shown);
        QCOMPARE(fx.form.Label8->text(), QString(" 7038600")); // the display stays uncorrected
    }

    void set_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("label8");
        QTest::addColumn<int>("coarse");
        QTest::addColumn<QString>("text4");
        const QStringList none;
        const QString untouched = "10100000";

        QTest::newRow("same as the bar") << "10100" << QStringList{"F 10100\\r\\n"} << " 10100" << 10100 << "10100";
        QTest::newRow("above the bar") << "50000" << QStringList{"F 50000\\r\\n"} << " 50000" << 10100 << "50000";
        QTest::newRow("half to even, down")
            << "7040.5" << QStringList{"F 7040.5\\r\\nf 7040600\\r\\n", "DELAY 200"} << " 7040600" << 7040 << "7040";
        QTest::newRow("half to even, up")
            << "7041.5" << QStringList{"F 7041.5\\r\\nf 7042600\\r\\n", "DELAY 200"} << " 7042600" << 7042 << "7042";
        QTest::newRow("blanks ignored")
            << " 7 038 " << QStringList{"F 7038\\r\\nf 7038600\\r\\n", "DELAY 200"} << " 7038600" << 7038 << "7038";
        QTest::newRow("top of the bar")
            << "30000" << QStringList{"F 30000\\r\\nf 30000600\\r\\n", "DELAY 200"} << " 30000600" << 30000 << "30000";
        QTest::newRow("just above the bar")
            << "30000.4" << QStringList{"F 30000.4\\r\\n"} << " 30000.4" << 10100 << "30000.4";
        QTest::newRow("9.5 rounds to 10")
            << "9.5" << QStringList{"F 9.5\\r\\nf 10600\\r\\n", "DELAY 200"} << " 10600" << 10 << "10";
        // Below the bar's minimum once rounded: sent, shown, the bar stays.
        QTest::newRow("rounds to 9") << "9.3" << QStringList{"F 9.3\\r\\n"} << " 9.3" << 10100 << "9.3";
        QTest::newRow("9") << "9" << none << untouched << 10100 << "9";
        QTest::newRow("negative") << "-7038" << none << untouched << 10100 << "-7038";
        QTest::newRow("empty") << "" << none << untouched << 10100 << "";
        QTest::newRow("text") << "abc" << none << untouched << 10100 << "abc";
        QTest::newRow("too large for a double") << "1E400" << none << untouched << 10100 << "1E400";
        QTest::newRow("huge but a double")
            << "1E300" << QStringList{"F 1E+300\\r\\n"} << " 1E+300" << 10100 << "1E300";
    }
    void set()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, trace);
        QFETCH(QString, label8);
        QFETCH(int, coarse);
        QFETCH(QString, text4);
        TuningFixture fx;
        fx.show();
        // The offset rides along on the coarse change; the start state's displays stay put.
        fx.form.HScroll3->blockSignals(true);
        fx.form.HScroll3->setValue(30);
        fx.form.HScroll3->blockSignals(false);
        fx.form.Text4->setText(typed);
        QTest::mouseClick(fx.form.Command1, Qt::LeftButton);
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(fx.form.Label8->text(), label8);
        QCOMPARE(fx.form.HScroll1->value(), coarse);
        QCOMPARE(fx.form.Text4->text(), text4);
    }

    void zeroOffset_data()
    {
        QTest::addColumn<int>("fine");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("offset up") << 30 << QStringList{"f 7038070\\r\\n"};
        QTest::newRow("offset down") << -960 << QStringList{"f 7038070\\r\\n"};
        QTest::newRow("already zero") << 0 << QStringList{};
    }
    void zeroOffset()
    {
        QFETCH(int, fine);
        QFETCH(QStringList, trace);
        TuningFixture fx;
        fx.start(7038, fine, 100);
        QTest::mouseClick(fx.form.Command26, Qt::LeftButton);
        QCOMPARE(fx.form.HScroll3->value(), 0);
        QCOMPARE(fx.module.trace(), trace);
    }

    void save_data()
    {
        QTest::addColumn<int>("calibration");
        QTest::addColumn<QString>("hex");
        QTest::newRow("-120") << -120 << "43 2D 31 32 30 0D 0A";
        QTest::newRow("0") << 0 << "43 20 30 0D 0A";
        QTest::newRow("2000") << 2000 << "43 20 32 30 30 30 0D 0A";
    }
    void save()
    {
        QFETCH(int, calibration);
        QFETCH(QString, hex);
        TuningFixture fx;
        fx.start(7038, 30, calibration);
        QTest::mouseClick(fx.form.Command33, Qt::LeftButton);
        QCOMPARE(fx.module.hex(), hex);
        QCOMPARE(fx.module.trace().size(), 1); // no pause
    }

    // A held arrow repeats; each repeat's command is followed by its pause, so
    // the stream is never faster than one command per pause.
    void heldArrowIsThrottled_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("coarse") << "HScroll1" << 200;
        QTest::newRow("calibration") << "HScroll2" << 50;
    }
    void heldArrowIsThrottled()
    {
        QFETCH(QString, bar);
        QFETCH(int, pauseMs);
        TuningFixture fx;
        fx.show();
        QScrollBar *b = fx.bar(bar);
        const int before = b->value();
        const QPoint arrow = partOf(b, QStyle::SC_ScrollBarAddLine).center();
        QTest::mousePress(b, Qt::LeftButton, {}, arrow);
        QTest::qWait(1500); // the bar's own repeat timer runs
        QTest::mouseRelease(b, Qt::LeftButton, {}, arrow);

        const QStringList trace = fx.module.trace();
        const QString pause = QString("DELAY %1").arg(pauseMs);
        QVERIFY2(trace.size() >= 6, qPrintable(trace.join(" | "))); // it did repeat
        QCOMPARE(trace.size() % 2, 0);
        for (int i = 0; i < trace.size(); i += 2) {
            QVERIFY2(trace[i].startsWith("f ") && trace[i].count("\\r\\n") == 1, qPrintable(trace[i]));
            QCOMPARE(trace[i + 1], pause);
        }
        QCOMPARE(b->value(), before + int(trace.size() / 2));

        // On the virtual clock, command starts lie at least one pause apart.
        qint64 last = -1;
        bool lineStart = true;
        for (const auto &e : fx.module.events()) {
            if (e.kind != RecordingModule1::Kind::SendByte)
                continue;
            if (lineStart) {
                if (last >= 0)
                    QVERIFY(e.atMicros - last >= pauseMs * 1000);
                last = e.atMicros;
            }
            lineStart = int(e.value) == '\n';
        }
    }
};

QTEST_MAIN(TestTuning)
#include "test_tuning.moc"
