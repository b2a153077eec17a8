// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and the wheel as operators use them: a held arrow key, Enter
// on a focused button, the wheel over a bar; real events on the real widgets,
// the bytes and pauses on the recording serial layer.

#include "TuningFixture.h"

#include <QKeyEvent>
#include <QWheelEvent>

using namespace lumi;
using namespace lumi::test;

namespace {

// Counts the events a pass of the posted-event queue delivers.
struct Deliveries : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall || e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease
            || e->type() == QEvent::Wheel)
            ++count;
        return false;
    }
};

// Runs the event loop on the virtual clock until a gesture's events (each
// queued by its queueDue() once the clock passes its time, also inside a
// pause) are all in and all is quiet.
template <typename Gesture>
void runOnVirtualClock(Gesture &gesture, RecordingModule1 &module)
{
    Deliveries deliveries;
    qApp->installEventFilter(&deliveries);
    module.duringDelay = [&gesture] { gesture.queueDue(); };
    for (int guard = 0; guard < 100000; ++guard) {
        gesture.queueDue();
        deliveries.count = 0;
        QCoreApplication::sendPostedEvents();
        if (deliveries.count > 0)
            continue;
        if (gesture.next == gesture.due.size())
            break;
        gesture.clock.advanceMicros(std::max<qint64>(gesture.due[gesture.next].atUs - gesture.clock.micros(), 0));
    }
    module.duringDelay = nullptr;
    qApp->removeEventFilter(&deliveries);
}

// A key held down as the X server sends it: the press, after the repeat delay
// one repeat every interval, then the release. An event is queued when the
// virtual clock passes its time, so those that fall inside a pause are all
// waiting when the pause ends, as they are for a panel whose thread was held.
struct HeldKey
{
    struct Due
    {
        qint64 atUs;
        QEvent::Type type;
        bool repeat;
    };

    HeldKey(QWidget *target, Qt::Key key, VirtualClock &clock, int holdMs, bool releasePairs)
        : target(target), key(key), clock(clock), releaseUs(holdMs * 1000LL)
    {
        constexpr int delayMs = 500, intervalMs = 30; // a usual desktop setting
        due.append({0, QEvent::KeyPress, false});
        for (int t = delayMs; t < holdMs; t += intervalMs) {
            // Without detectable auto-repeat each repeat comes as a release and a press.
            if (releasePairs)
                due.append({t * 1000LL, QEvent::KeyRelease, true});
            due.append({t * 1000LL, QEvent::KeyPress, true});
        }
        due.append({releaseUs, QEvent::KeyRelease, false});
    }

    void queueDue()
    {
        for (; next < due.size() && due[next].atUs <= clock.micros(); ++next)
            QCoreApplication::postEvent(target, new QKeyEvent(due[next].type, key, Qt::NoModifier, QString(),
                                                              due[next].repeat));
    }

    // Runs the event loop on the virtual clock until the key is up and all is quiet.
    void run(RecordingModule1 &module) { runOnVirtualClock(*this, module); }

    QWidget *target;
    Qt::Key key;
    VirtualClock &clock;
    qint64 releaseUs;
    QList<Due> due;
    qsizetype next = 0;
};

// When the wheel turns (ms from the start) and by how many notches (down: negative).
using Notches = QList<std::pair<int, int>>;

// Wheel notches at given times on the virtual clock, queued as the window
// system does: those that fall inside a pause all wait for its end.
struct Flick
{
    Flick(QScrollBar *target, VirtualClock &clock, const Notches &notchesAtMs)
        : target(target), clock(clock)
    {
        for (const auto &[atMs, notches] : notchesAtMs)
            due.append({clock.micros() + atMs * 1000LL, notches});
    }

    void queueDue()
    {
        const QPointF at = QRectF(target->rect()).center();
        for (; next < due.size() && due[next].atUs <= clock.micros(); ++next)
            QCoreApplication::postEvent(target, new QWheelEvent(at, target->mapToGlobal(at), QPoint(),
                                                                QPoint(0, 120 * due[next].notches), Qt::NoButton,
                                                                Qt::NoModifier, Qt::NoScrollPhase, false));
    }

    // Runs the event loop on the virtual clock until every notch is in and all is quiet.
    void run(RecordingModule1 &module) { runOnVirtualClock(*this, module); }

    struct Due
    {
        qint64 atUs;
        int notches; // negative: down
    };
    QScrollBar *target;
    VirtualClock &clock;
    QList<Due> due;
    qsizetype next = 0;
};

// Notches every `everyMs` from 0, `count` of them, each `notches` strong.
Notches notchesEvery(int everyMs, int count, int notches = 1)
{
    Notches out;
    for (int i = 0; i < count; ++i)
        out.append({i * everyMs, notches});
    return out;
}

// When each command line began, on the virtual clock.
QList<qint64> lineStarts(const RecordingModule1 &module)
{
    QList<qint64> starts;
    bool lineStart = true;
    for (const auto &e : module.events()) {
        if (e.kind != RecordingModule1::Kind::SendByte)
            continue;
        if (lineStart)
            starts << e.atMicros;
        lineStart = int(e.value) == '\n';
    }
    return starts;
}

} // namespace

class TestKeysAndWheel : public QObject
{
    Q_OBJECT
private slots:
    // Held for 2 s: the bar steps while the key is down, no faster than its
    // pause, and not once after the release.
    void heldKeyStopsAtRelease_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("releasePairs");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("minLines");
        QTest::newRow("coarse Right") << "HScroll1" << int(Qt::Key_Right) << false << 1 << 200 << 8;
        QTest::newRow("coarse Right, X repeat pairs") << "HScroll1" << int(Qt::Key_Right) << true << 1 << 200 << 8;
        QTest::newRow("coarse Left") << "HScroll1" << int(Qt::Key_Left) << false << -1 << 200 << 8;
        QTest::newRow("coarse Down") << "HScroll1" << int(Qt::Key_Down) << true << 1 << 200 << 8;
        QTest::newRow("coarse PageDown") << "HScroll1" << int(Qt::Key_PageDown) << false << 25 << 200 << 8;
        QTest::newRow("calibration Right") << "HScroll2" << int(Qt::Key_Right) << true << 1 << 50 << 25;
        QTest::newRow("fine Right") << "HScroll3" << int(Qt::Key_Right) << false << 1 << 0 << 40;
    }
    void heldKeyStopsAtRelease()
    {
        QFETCH(QString, bar);
        QFETCH(int, key);
        QFETCH(bool, releasePairs);
        QFETCH(int, step);
        QFETCH(int, pauseMs);
        QFETCH(int, minLines);
        constexpr int holdMs = 2000;
        TuningFixture fx;
        fx.start(10100);
        fx.show();
        QScrollBar *b = fx.bar(bar);
        b->setFocus(Qt::TabFocusReason);
        const int before = b->value();

        HeldKey held(b, Qt::Key(key), fx.clock, holdMs, releasePairs);
        held.run(fx.module);

        const QList<qint64> starts = lineStarts(fx.module);
        QVERIFY2(starts.size() >= minLines, qPrintable(fx.module.trace().join(" | "))); // it kept tuning
        QVERIFY2(starts.size() <= holdMs / std::max(pauseMs, 30) + 2, qPrintable(QString::number(starts.size())));
        QVERIFY2(starts.last() < held.releaseUs,
                 qPrintable(QString("a line %1 ms after the release").arg((starts.last() - held.releaseUs) / 1000.0)));
        for (qsizetype i = 1; i < starts.size(); ++i)
            QVERIFY(starts[i] - starts[i - 1] >= pauseMs * 1000);
        // Every step the operator saw was sent, and the board is where the bar is.
        QCOMPARE(b->value(), before + step * int(starts.size()));
        QCOMPARE(fx.module.lines().size(), starts.size());
    }

    // A held key that moves on to another bar stops stepping the first.
    void focusLeavingTheBarEndsTheHold()
    {
        TuningFixture fx;
        fx.start(10100);
        fx.show();
        fx.form.HScroll1->setFocus(Qt::TabFocusReason);
        QTest::keyPress(fx.form.HScroll1, Qt::Key_Right);
        QCoreApplication::postEvent(fx.form.HScroll1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true));
        QCoreApplication::sendPostedEvents(); // the repeat waits to step
        fx.form.Text4->setFocus(Qt::TabFocusReason);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fx.module.lines(), QStringList{"f 10101000"});
        QCOMPARE(fx.form.HScroll1->value(), 10101);
    }

    // Enter and keypad Enter click the focused button once, as Space does.
    void enterActivatesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("trace");
        const QStringList save{"C 0\\r\\n"};
        const QStringList band40{"f 7038000\\r\\n", "DELAY 200", "f 7038600\\r\\n"};
        const int keypad = int(Qt::KeypadModifier);
        QTest::newRow("Save, Return") << "Command33" << int(Qt::Key_Return) << 0 << save;
        QTest::newRow("Save, keypad Enter") << "Command33" << int(Qt::Key_Enter) << keypad << save;
        QTest::newRow("Save, Space") << "Command33" << int(Qt::Key_Space) << 0 << save;
        QTest::newRow("40 m, Return") << "Command19" << int(Qt::Key_Return) << 0 << band40;
        QTest::newRow("40 m, keypad Enter") << "Command19" << int(Qt::Key_Enter) << keypad << band40;
        QTest::newRow("A on, Return") << "Command24" << int(Qt::Key_Return) << 0 << QStringList{"A 1\\r\\n"};
    }
    void enterActivatesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, trace);
        TuningFixture fx;
        fx.start(10100);
        fx.show();
        QPushButton *b = fx.button(button);
        b->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), b);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fx.module.trace(), trace);
    }

    // A held Enter clicks once, however long it repeats.
    void heldEnterClicksOnce()
    {
        TuningFixture fx;
        fx.show();
        fx.form.Command33->setFocus(Qt::TabFocusReason);
        HeldKey held(fx.form.Command33, Qt::Key_Return, fx.clock, 1500, true);
        held.run(fx.module);
        QCOMPARE(fx.module.trace(), QStringList{"C 0\\r\\n"});
    }

    // One small step per notch; wheel up and a tilt to the right raise the value.
    void wheelTunesOneStepPerNotch_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QList<QPoint>>("turns"); // angle deltas, one event each
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("trace");
        const QStringList up{"f 10101000\\r\\n", "DELAY 200"};
        QTest::newRow("coarse, up") << "HScroll1" << QList<QPoint>{{0, 120}} << 10101 << up;
        QTest::newRow("coarse, down") << "HScroll1" << QList<QPoint>{{0, -120}} << 10099
                                      << QStringList{"f 10099000\\r\\n", "DELAY 200"};
        QTest::newRow("coarse, two half notches") << "HScroll1" << QList<QPoint>{{0, 60}, {0, 60}} << 10101 << up;
        QTest::newRow("coarse, half a notch") << "HScroll1" << QList<QPoint>{{0, 60}} << 10100 << QStringList{};
        QTest::newRow("coarse, tilt right") << "HScroll1" << QList<QPoint>{{-120, 0}} << 10101 << up;
        QTest::newRow("coarse, two notches at once")
            << "HScroll1" << QList<QPoint>{{0, 240}} << 10102
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10102000\\r\\n", "DELAY 200"};
        QTest::newRow("fine, up") << "HScroll3" << QList<QPoint>{{0, 120}} << 1 << QStringList{"f 10100020\\r\\n"};
        QTest::newRow("calibration, down") << "HScroll2" << QList<QPoint>{{0, -120}} << -1
                                           << QStringList{"f 10099998\\r\\n", "DELAY 50"};
        QTest::newRow("coarse, up at the top") << "HScroll1" << QList<QPoint>{} << 30000 << QStringList{};
    }
    void wheelTunesOneStepPerNotch()
    {
        QFETCH(QString, bar);
        QFETCH(QList<QPoint>, turns);
        QFETCH(int, value);
        QFETCH(QStringList, trace);
        TuningFixture fx;
        fx.start(value == 30000 ? 30000 : 10100);
        if (value == 30000)
            turns = {{0, 120}};
        fx.show();
        QScrollBar *b = fx.bar(bar);
        const QPointF at = QRectF(b->rect()).center();
        for (const QPoint &turn : turns) {
            QWheelEvent wheel(at, b->mapToGlobal(at), QPoint(), turn, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(b, &wheel);
        }
        QCoreApplication::sendPostedEvents(); // a turn's further notches follow the first
        QCOMPARE(b->value(), value);
        QCOMPARE(fx.module.trace(), trace);
    }

    // A flick of the wheel: the notches that come while a step's pause holds
    // the thread are taken as one move, so the bar ends where the wheel left
    // it a step or two after the last notch, with no pause per notch.
    void wheelFlickCollapsesDuringPauses_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("start");
        QTest::addColumn<Notches>("notches"); // ms, notches
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<qint64>("quietAtUs"); // the end of the last pause
        QTest::newRow("coarse, 20 up in 0.2 s")
            << "HScroll1" << 10100 << notchesEvery(10, 20)
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10120000\\r\\n", "DELAY 200"} << 400'000LL;
        QTest::newRow("coarse, 20 down in 0.2 s")
            << "HScroll1" << 10100 << notchesEvery(10, 20, -1)
            << QStringList{"f 10099000\\r\\n", "DELAY 200", "f 10080000\\r\\n", "DELAY 200"} << 400'000LL;
        QTest::newRow("coarse, 40 up in 0.4 s")
            << "HScroll1" << 10100 << notchesEvery(10, 40)
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10121000\\r\\n", "DELAY 200",
                           "f 10140000\\r\\n", "DELAY 200"}
            << 600'000LL;
        Notches upAndBack = notchesEvery(10, 10);
        for (int i = 10; i < 20; ++i)
            upAndBack.append({i * 10, -1});
        QTest::newRow("coarse, 10 up and 10 down")
            << "HScroll1" << 10100 << upAndBack
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10100000\\r\\n", "DELAY 200"} << 400'000LL;
        QTest::newRow("coarse, into the top")
            << "HScroll1" << 29990 << notchesEvery(10, 20)
            << QStringList{"f 29991000\\r\\n", "DELAY 200", "f 30000000\\r\\n", "DELAY 200"} << 400'000LL;
        QTest::newRow("coarse, one event of two notches, then more")
            << "HScroll1" << 10100 << Notches{{0, 2}, {100, 1}, {300, 1}, {350, 1}}
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10103000\\r\\n", "DELAY 200",
                           "f 10105000\\r\\n", "DELAY 200"}
            << 600'000LL;
        // What a window system that sums buffered scrolling hands over at once.
        QTest::newRow("coarse, one event of twenty notches")
            << "HScroll1" << 10100 << Notches{{0, 20}}
            << QStringList{"f 10101000\\r\\n", "DELAY 200", "f 10120000\\r\\n", "DELAY 200"} << 400'000LL;
        // The calibration bar pauses 50 ms: one move per pause.
        QTest::newRow("calibration, 20 down in 0.2 s")
            << "HScroll2" << 0 << notchesEvery(10, 20, -1)
            << QStringList{"f 10099998\\r\\n", "DELAY 50", "f 10099993\\r\\n", "DELAY 50",
                           "f 10099988\\r\\n", "DELAY 50", "f 10099983\\r\\n", "DELAY 50",
                           "f 10099979\\r\\n", "DELAY 50"}
            << 250'000LL;
        // The fine bar does not pause: every notch is its own step, as before
        // (lines with no pause between them make one entry of the trace).
        QString everyNotch;
        for (int i = 1; i <= 5; ++i)
            everyNotch += QString("f %1\\r\\n").arg(10100000 + 20 * i);
        QTest::newRow("fine, 5 up in 0.05 s")
            << "HScroll3" << 0 << notchesEvery(10, 5) << QStringList{everyNotch} << 40'000LL;
    }
    void wheelFlickCollapsesDuringPauses()
    {
        QFETCH(QString, bar);
        QFETCH(int, start);
        QFETCH(Notches, notches);
        QFETCH(QStringList, trace);
        QFETCH(qint64, quietAtUs);
        TuningFixture fx;
        fx.start(bar == "HScroll1" ? start : 10100, 0, bar == "HScroll2" ? start : 0);
        fx.show();
        QScrollBar *b = fx.bar(bar);
        int turned = 0;
        for (const auto &n : notches)
            turned += n.second;

        const qint64 startUs = fx.clock.micros();
        Flick flick(b, fx.clock, notches);
        flick.run(fx.module);

        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(b->value(), qBound(b->minimum(), start + turned, b->maximum()));
        QCOMPARE(fx.clock.micros() - startUs, quietAtUs);
    }
};

QTEST_MAIN(TestKeysAndWheel)
#include "test_keys_and_wheel.moc"
