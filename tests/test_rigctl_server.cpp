// SPDX-License-Identifier: GPL-3.0-or-later
#include "rigctl/ClientPlaces.h"
#include "rigctl/RigAdapter.h"
#include "rigctl/RigctlServer.h"

#include "BeaconFixture.h"
#include "StderrCapture.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace lumi;
using namespace lumi::rigctl;
using lumi::test::at;
using lumi::test::BeaconFixture;
using lumi::test::kUtcMidnight;
using lumi::test::PanelFixture;
#ifdef Q_OS_UNIX
using lumi::test::StderrCapture;
#endif
using lumi::test::RecordingModule1;
using lumi::test::VirtualClock;

namespace {

// The recording double, with a hook that runs inside every DELAY: there the
// UI thread is held as in a real pause, and the hook plays a network client.
class PausingModule final : public Module1
{
public:
    explicit PausingModule(VirtualClock &clock) : recorder(clock) {}
    void OPENCOM(const QByteArray &d) override { recorder.OPENCOM(d); }
    void TIMEINIT() override { recorder.TIMEINIT(); }
    void DTR(qint16 s) override { recorder.DTR(s); }
    void DELAY(double ms) override
    {
        if (duringDelay)
            duringDelay(ms);
        recorder.DELAY(ms);
    }
    void SENDBYTE(qint16 v) override { recorder.SENDBYTE(v); }
    void CLOSECOM() override { recorder.CLOSECOM(); }

    RecordingModule1 recorder;
    std::function<void(double)> duringDelay;
};

// A panel with the server on an ephemeral loopback port, wired as main.cpp wires it.
struct ServedPanel
{
    // Without a clock the server keeps its own; with one, its limits run on it.
    explicit ServedPanel(ClientLimits limits = {}, RigctlServer::Clock serverClock = {})
        : server(state, limits, std::move(serverClock))
    {
        state.setOnAir(panel.airTime());
        panel.onDialMoved = [this] { adapter.barMoved(); };
        QObject::connect(&server, &RigctlServer::setAccepted, &adapter, &RigAdapter::setAccepted,
                         Qt::QueuedConnection);
        QString why;
        started = server.start(QHostAddress(QHostAddress::LocalHost), 0, &why);
        if (!started)
            qWarning("server: %s", qPrintable(why));
    }

    std::unique_ptr<QTcpSocket> connect()
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
        return s->waitForConnected(2000) ? std::move(s) : nullptr;
    }

    // One line out, its whole reply back, without running the UI thread's events.
    static QByteArray ask(QTcpSocket &s, const QByteArray &line, int replyLines = 1)
    {
        s.write(line + '\n');
        s.flush();
        QByteArray reply;
        while (reply.count('\n') < replyLines && s.waitForReadyRead(2000))
            reply += s.readAll();
        return reply;
    }

    QTemporaryDir dir;
    VirtualClock clock{QDateTime(QDate(2026, 12, 22), QTime(12, 4, 1))};
    PausingModule module{clock};
    Panel panel{module, clock, dir.filePath("Lumivarde.ini")};
    RigState state{panel.dialHz()};
    RigAdapter adapter{panel.form, state, [this] { return panel.dialHz(); }};
    RigctlServer server;
    bool started = false;
};

} // namespace

// Sets from the network move the window's bars as a person would; gets are
// answered on the server's thread, also while the UI thread is in a pause.
class TestRigctlServer : public QObject
{
    Q_OBJECT
private slots:
    void setMovesTheBars_data()
    {
        QTest::addColumn<int>("coarse");
        QTest::addColumn<int>("fine");
        QTest::addColumn<qint64>("hz");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<int>("coarseAfter");
        QTest::addColumn<int>("fineAfter");
        QTest::newRow("within the fine bar's reach: fine only, no pause")
            << 10100 << 0 << qint64(10110000) << QStringList{"f 10110000\\r\\n"} << 10100 << 500;
        QTest::newRow("at the lower end of its reach")
            << 10100 << 0 << qint64(10080800) << QStringList{"f 10080800\\r\\n"} << 10100 << -960;
        QTest::newRow("reach counted from the coarse value, not the dial")
            << 10100 << 900 << qint64(10081000) << QStringList{"f 10081000\\r\\n"} << 10100 << -950;
        QTest::newRow("just beyond: coarse to the nearest kHz, pause, then fine")
            << 10100 << 0 << qint64(10119220)
            << QStringList{"f 10119000\\r\\n", "DELAY 200", "f 10119220\\r\\n"} << 10119 << 11;
        QTest::newRow("far, the coarse move keeps the old offset")
            << 10100 << 30 << qint64(7038600)
            << QStringList{"f 7039600\\r\\n", "DELAY 200", "f 7038600\\r\\n"} << 7039 << -20;
        QTest::newRow("half a kHz goes up") << 10100 << 0 << qint64(7038500)
                                            << QStringList{"f 7039000\\r\\n", "DELAY 200", "f 7038500\\r\\n"}
                                            << 7039 << -25;
        QTest::newRow("whole kHz: the fine bar was already 0")
            << 10100 << 0 << qint64(5000000) << QStringList{"f 5000000\\r\\n", "DELAY 200"} << 5000 << 0;
        QTest::newRow("lowest") << 10100 << 0 << qint64(10000) << QStringList{"f 10000\\r\\n", "DELAY 200"} << 10
                                << 0;
        QTest::newRow("highest") << 10100 << 0 << qint64(30000000)
                                 << QStringList{"f 30000000\\r\\n", "DELAY 200"} << 30000 << 0;
        QTest::newRow("what the dial shows: nothing sent") << 7038 << 30 << qint64(7038600) << QStringList{} << 7038
                                                           << 30;
    }
    void setMovesTheBars()
    {
        QFETCH(int, coarse);
        QFETCH(int, fine);
        QFETCH(qint64, hz);
        QFETCH(QStringList, trace);
        QFETCH(int, coarseAfter);
        QFETCH(int, fineAfter);
        PanelFixture fx;
        fx.form.HScroll1->setValue(coarse);
        fx.form.HScroll3->setValue(fine);
        RigState state(fx.form.dialHz());
        RigAdapter adapter(fx.form, state);
        fx.module.clear();

        QVERIFY(state.accept(hz));
        QCOMPARE(state.answer(), hz);
        adapter.setAccepted();
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(fx.form.HScroll1->value(), coarseAfter);
        QCOMPARE(fx.form.HScroll3->value(), fineAfter);
        QCOMPARE(fx.form.dialHz(), hz);
    }

    // What the window shows is what a get answers, whoever moved the bars.
    void dialFollowsThePerson()
    {
        PanelFixture fx;
        RigState state(fx.form.dialHz());
        RigAdapter adapter(fx.form, state);
        fx.panel.onDialMoved = [&] { adapter.barMoved(); };
        QCOMPARE(state.answer(), 10100000);

        fx.click("Command19"); // "40 m": coarse, 200 ms, fine
        QCOMPARE(state.answer(), 7038600);
        fx.click("Command2"); // "LW/MW"
        QCOMPARE(state.answer(), 531000);
        fx.form.HScroll2->setValue(100); // calibration: the dial stays
        QCOMPARE(state.answer(), 531000);
        QTest::keyClick(fx.form.HScroll3, Qt::Key_Right);
        QCOMPARE(state.answer(), 531020);
    }

    // Sets wait their turn in order; a flood keeps only a bounded backlog that
    // ends where the client's last set said.
    void setsInOrderAndFloodBounded()
    {
        PanelFixture fx;
        RigState state(fx.form.dialHz());
        RigAdapter adapter(fx.form, state);
        fx.module.clear();
        QVERIFY(state.accept(10101000));
        QVERIFY(!state.accept(10102000)); // one wake is enough
        QVERIFY(!state.accept(10103000));
        QCOMPARE(state.answer(), 10103000);
        adapter.setAccepted();
        QTRY_COMPARE(fx.module.lines(), QStringList({"f 10101000", "f 10102000", "f 10103000"}));

        fx.module.clear();
        bool woken = false;
        for (int i = 1; i <= 200; ++i)
            woken = state.accept(10100000 + 20 * i) || woken;
        QVERIFY(woken);
        adapter.setAccepted();
        QTRY_COMPARE(fx.form.dialHz(), qint64(10104000));
        QCOMPARE(fx.module.lines().size(), RigState::kMaxWaiting);
        QCOMPARE(fx.module.lines().first(), QString("f 10100020"));
        QCOMPARE(fx.module.lines().last(), QString("f 10104000"));
    }

    // While the beacon holds the dial (on the air, or tuned for the start
    // that comes) a set is answered at once and waits; gets read the dial;
    // when the window ends the last set is carried out, the others dropped.
    void setsWaitForTheTransmitWindow_data()
    {
        QTest::addColumn<QList<int>>("bands");
        QTest::addColumn<QTime>("setAt");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("transmitting");
        const QList<int> hopping{40, 20};
        QTest::newRow("hopping, 10 s into the transmission") << hopping << at("12:06:12.000") << true << true;
        QTest::newRow("hopping, between the tune and the start") << hopping << at("12:06:01.500") << true << false;
        QTest::newRow("hopping, before the tune") << hopping << at("12:05:55.000") << false << false;
        QTest::newRow("plain, 10 s into the transmission") << QList<int>() << at("12:06:12.000") << true << true;
        QTest::newRow("plain, before the start") << QList<int>() << at("12:06:01.500") << false << false;
        QTest::newRow("after the window") << hopping << at("12:07:53.000") << false << false;
    }
    void setsWaitForTheTransmitWindow()
    {
        QFETCH(QList<int>, bands);
        QFETCH(QTime, setAt);
        QFETCH(bool, held);
        QFETCH(bool, transmitting);
        BeaconFixture fx(at("12:05:50.000"), kUtcMidnight);
        fx.panel.beacon.setPlan({bands, 100});
        fx.click(fx.form.Command19); // "40 m"
        RigState state(fx.form.dialHz());
        state.setOnAir(fx.panel.airTime());
        RigAdapter adapter(fx.form, state);
        fx.panel.onDialMoved = [&] { adapter.barMoved(); };
        fx.click(fx.form.Command34);
        fx.runUntil(setAt);
        fx.clock.advanceMicros(fx.clock.now().msecsTo(fx.midnight.addMSecs(QTime(0, 0).msecsTo(setAt))) * 1000);
        QCOMPARE(state.air().transmitting, transmitting);
        QCOMPARE(state.air().heldMs > 0, held);
        const qint64 dial = fx.form.dialHz();
        const qsizetype before = fx.module.lines().size();

        QVERIFY(state.accept(14074000));
        QVERIFY(!state.accept(10138700));
        QVERIFY(!state.accept(14097000));
        adapter.setAccepted();
        if (!held) {
            QTRY_COMPARE(fx.form.dialHz(), qint64(14097000));
            return;
        }
        QCOMPARE(fx.module.lines().size(), before);
        QCOMPARE(state.answer(), dial);
        QVERIFY(adapter.holdTimer().isActive());
        QVERIFY(adapter.holdTimer().interval() <= 501);

        // Looked at again on the hold timer's timeouts: held to the last millisecond of 110.6 s.
        fx.runUntil(at("12:07:52.600"), [&](const QDateTime &) {
            QVERIFY(adapter.holdTimer().isActive());
            adapter.holdEnded();
        });
        fx.clock.advanceMicros(fx.clock.now().msecsTo(fx.midnight.addMSecs(QTime(0, 0).msecsTo(at("12:07:52.604")))) * 1000);
        adapter.holdEnded();
        QCOMPARE(fx.module.lines().mid(before).filter(QRegularExpression("^f")), QStringList());
        QCOMPARE(adapter.holdTimer().interval(), 2);
        fx.clock.advanceMicros(2000);
        adapter.holdEnded();
        QCOMPARE(fx.module.lines().mid(before).filter(QRegularExpression("^f")),
                 QStringList({"f 14097600", "f 14097000"}));
        QCOMPARE(state.answer(), qint64(14097000));
        QVERIFY(!adapter.holdTimer().isActive());
    }

    // A preset tunes in two lines with a pause between; asked in the pause,
    // "f" answers where the tune goes, never the step (a client that writes
    // back what it read would leave the board there). After "Set", the
    // kilohertz the board was told.
    void answersWhereATuneGoes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("inPause");
        QTest::addColumn<QString>("after");
        QTest::newRow("40 m") << "Command19" << QStringList({"f 7038000", "f 7038600"}) << "7038600" << "7038600";
        QTest::newRow("40 m, then 49 m: the offset zeroed first")
            << "Command19 Command7" << QStringList({"f 7038000", "f 7038600", "f 7038000", "f 5900000"}) << "5900000"
            << "5900000";
        QTest::newRow("Set 50293: beyond the bars") << "Set" << QStringList({"F 50293"}) << "" << "50293000";
    }
    void answersWhereATuneGoes()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, lines);
        QFETCH(QString, inPause);
        QFETCH(QString, after);
        ServedPanel sp;
        QVERIFY(sp.started);
        auto client = sp.connect();
        QVERIFY(client);
        QStringList heard;
        for (const QString &name : button.split(u' ')) {
            heard.clear();
            sp.module.duringDelay = [&](double ms) {
                heard << QString::number(ms) + ": " + ServedPanel::ask(*client, "f").trimmed();
            };
            if (name == u"Set") {
                sp.panel.form.Text4->setText(QStringLiteral("50293"));
                sp.panel.tuning.Command1_Click();
            } else {
                sp.panel.form.findChild<QPushButton *>(name)->click();
            }
        }
        sp.module.duringDelay = nullptr;
        QCOMPARE(sp.module.recorder.lines(), lines);
        QCOMPARE(heard, inPause.isEmpty() ? QStringList() : QStringList{"200: " + inPause});
        QCOMPARE(ServedPanel::ask(*client, "f").trimmed(), after.toLatin1());
    }

#ifdef Q_OS_UNIX
    // A set held while the beacon is on the air, still waiting when the panel
    // closes, is said on standard error: its client was answered RPRT 0.
    void aHeldSetLeftAtCloseIsSaid()
    {
        StderrCapture err;
        {
            ServedPanel sp;
            QVERIFY(sp.started);
            auto client = sp.connect();
            QVERIFY(client);
            sp.panel.beacon.Command34_Click(); // the clock stands at 12:04:01
            sp.clock.advanceMillis(1005);
            sp.panel.beacon.Timer2_Timer(); // the start
            QCOMPARE(ServedPanel::ask(*client, "F 14074000"), QByteArray("RPRT 0\n"));
            QTRY_VERIFY(sp.adapter.holdTimer().isActive());
        }
        const QByteArray said = err.take();
        QVERIFY2(said.contains("lumivarde: rigctld: the set to 14074000 Hz, held while the beacon had the dial, was not "
                               "carried out: the panel closed; the board stays on 10100000 Hz\n"),
                 said.constData());
    }
#endif

    // The beacon holds the UI thread 2000 ms, a coarse move 200 ms: a client
    // is answered inside those pauses, on the air as such, and its set is
    // carried out after them, once the transmission is over.
    void answersDuringPauses()
    {
        ServedPanel sp;
        QVERIFY(sp.started);
        auto client = sp.connect();
        QVERIFY(client);
        QCOMPARE(ServedPanel::ask(*client, "f"), QByteArray("10100000\n"));

        QStringList heard;
        sp.module.duringDelay = [&](double ms) {
            heard << QString::number(ms) + ": " + ServedPanel::ask(*client, "f").trimmed();
            heard << QString::number(ms) + ": " + ServedPanel::ask(*client, "F 7074000").trimmed();
            heard << QString::number(ms) + ": " + ServedPanel::ask(*client, "f").trimmed();
            heard << QString::number(ms) + ": " + ServedPanel::ask(*client, "t").trimmed();
            sp.module.duringDelay = nullptr;
        };
        QCOMPARE(ServedPanel::ask(*client, "t"), QByteArray("0\n"));
        sp.panel.beacon.Command34_Click(); // arm; the clock stands at 12:04:01
        sp.clock.advanceMillis(1005);
        sp.panel.beacon.Timer2_Timer(); // second 2: "w23", then 2000 ms
        QCOMPARE(heard, QStringList({"2000: 10100000", "2000: RPRT 0", "2000: 10100000", "2000: 1"}));
        // Never told its dial since an open: told it before the start.
        QCOMPARE(sp.module.recorder.lines(), QStringList({"f 10100000", "w23"}));
        QTRY_VERIFY(sp.adapter.holdTimer().isActive());
        QCOMPARE(ServedPanel::ask(*client, "f"), QByteArray("10100000\n"));
        sp.clock.advanceMillis(Beacon::kOnAirMs);
        QCOMPARE(ServedPanel::ask(*client, "t"), QByteArray("0\n"));
        QCOMPARE(ServedPanel::ask(*client, "f"), QByteArray("7074000\n"));

        // Now the set, then a get inside its own coarse pause.
        sp.module.duringDelay = [&](double ms) {
            heard = QStringList{QString::number(ms) + ": " + ServedPanel::ask(*client, "f").trimmed()};
            sp.module.duringDelay = nullptr;
        };
        QTRY_COMPARE(sp.module.recorder.lines(), QStringList({"f 10100000", "w23", "f 7074000"}));
        QCOMPARE(heard, QStringList({"200: 7074000"}));
        QCOMPARE(ServedPanel::ask(*client, "f"), QByteArray("7074000\n"));
    }

    void clientLimits()
    {
        ServedPanel sp;
        QVERIFY(sp.started);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < RigctlServer::kMaxClients; ++i) {
            clients.push_back(sp.connect());
            QVERIFY(clients.back());
            QCOMPARE(ServedPanel::ask(*clients.back(), "v"), QByteArray("VFOA\n"));
        }
        // The ninth is refused: closed without a word.
        auto ninth = sp.connect();
        QVERIFY(ninth);
        QVERIFY(ninth->state() == QAbstractSocket::UnconnectedState || ninth->waitForDisconnected(2000));
        QCOMPARE(ninth->readAll(), QByteArray());

        // One leaves, the next one is served.
        clients.front()->disconnectFromHost();
        clients.erase(clients.begin());
        QTRY_COMPARE(sp.server.clientCount(), RigctlServer::kMaxClients - 1);
        auto next = sp.connect();
        QVERIFY(next);
        QCOMPARE(ServedPanel::ask(*next, "v"), QByteArray("VFOA\n"));

        // A line past the cap is told, then dropped; the others carry on.
        next->write(QByteArray(5000, 'x'));
        QVERIFY(next->waitForDisconnected(2000));
        QCOMPARE(next->readAll(), QByteArray("RPRT -1\n"));
        QCOMPARE(ServedPanel::ask(*clients.front(), "\\chk_vfo"), QByteArray("0\n"));

        // Goodbye.
        QCOMPARE(ServedPanel::ask(*clients.front(), "q"), QByteArray("RPRT 0\n"));
        QVERIFY(clients.front()->state() == QAbstractSocket::UnconnectedState
                || clients.front()->waitForDisconnected(2000));
    }

    // Who keeps a place, on given times: a line left unfinished past its bound
    // drops its client; when every place is taken, a newcomer takes the place
    // of the client silent longest once it is past its bound, never a poller's.
    void placesOnTheirTimes()
    {
        ClientPlaces places(ClientLimits{3, 5000, 30000});
        for (int id = 0; id < 3; ++id)
            QVERIFY(places.admit(id, 0).admitted);
        QCOMPARE(places.nextDeadline(), std::nullopt);

        // Client 0 begins a line and leaves it; client 1 finishes its own in pieces.
        places.heard(0, 1000, false, true);
        places.heard(1, 1000, false, true);
        places.heard(0, 3000, false, true); // more of the same line: its bound still counts from 1000
        places.heard(1, 3000, true, false);
        QCOMPARE(places.nextDeadline(), std::optional<qint64>(6000));
        QCOMPARE(places.stalled(5999), QList<int>());
        QCOMPARE(places.stalled(6000), QList<int>({0}));
        // A line ended and a new one begun in the same bytes counts from then.
        places.heard(2, 5500, true, true);
        QCOMPARE(places.stalled(10499), QList<int>({0}));
        QCOMPARE(places.stalled(10500), QList<int>({0, 2}));
        places.remove(0);
        places.remove(2);
        QCOMPARE(places.nextDeadline(), std::nullopt);

        // Full again: 1 polls every 800 ms, 3 and 4 came and were heard at 2000, then silent.
        QVERIFY(places.admit(3, 2000).admitted);
        QVERIFY(places.admit(4, 2000).admitted);
        for (qint64 t = 3800; t <= 40000; t += 800)
            places.heard(1, t, true, false);
        const ClientPlaces::Admission early = places.admit(5, 31999);
        QVERIFY(!early.admitted);
        QCOMPARE(early.evicted, std::nullopt);
        const ClientPlaces::Admission late = places.admit(5, 32000);
        QVERIFY(late.admitted);
        QCOMPARE(late.evicted, std::optional<int>(3)); // the first of the two silent since 2000
        QCOMPARE(places.admit(6, 32000).evicted, std::optional<int>(4));
        // Now the newest two were heard at 32000 and the poller just now: nobody is past the bound.
        QVERIFY(!places.admit(7, 40000).admitted);
        QCOMPARE(places.size(), 3);
    }

    // The same through real sockets on the server's thread, its limits on a
    // clock the test moves: eight clients that leave a line unfinished hold
    // their places only until the bound; pollers keep theirs, a silent one
    // makes room for a newcomer.
    void stalledClientsMakeRoom()
    {
        std::atomic<qint64> now{0};
        ServedPanel sp(ClientLimits{}, [&now] { return now.load(); });
        QVERIFY(sp.started);
        const ClientLimits limits;
        // Each client's one write: a whole line, then half of the next; the
        // answer to the first shows that the server has read the rest.
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < RigctlServer::kMaxClients; ++i) {
            stalled.push_back(sp.connect());
            QVERIFY(stalled.back());
            stalled.back()->write("v\nF 70");
            QVERIFY(stalled.back()->waitForReadyRead(2000));
            QCOMPARE(stalled.back()->readAll(), QByteArray("VFOA\n"));
        }
        const auto refused = [&sp] {
            auto s = sp.connect();
            return s && (s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(2000));
        };
        now = limits.unfinishedLineMs - 1;
        QVERIFY(refused());

        now = limits.unfinishedLineMs;
        auto served = sp.connect();
        QVERIFY(served);
        QCOMPARE(ServedPanel::ask(*served, "f"), QByteArray("10100000\n"));
        for (auto &s : stalled) {
            QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(2000));
            QCOMPARE(s->readAll(), QByteArray()); // dropped without a word
        }
        QCOMPARE(sp.state.answer(), qint64(10100000)); // and no set was made of a half line
        QTRY_COMPARE(sp.server.clientCount(), 1);

        // Six more pollers, and one that connects and then says nothing.
        std::vector<std::unique_ptr<QTcpSocket>> pollers;
        pollers.push_back(std::move(served));
        for (int i = 0; i < RigctlServer::kMaxClients - 2; ++i) {
            pollers.push_back(sp.connect());
            QVERIFY(pollers.back());
            QCOMPARE(ServedPanel::ask(*pollers.back(), "v"), QByteArray("VFOA\n"));
        }
        auto silent = sp.connect();
        QVERIFY(silent);
        QTRY_COMPARE(sp.server.clientCount(), RigctlServer::kMaxClients);
        const qint64 silentSince = now;
        for (qint64 t = silentSince + 800; t < silentSince + limits.silentMs; t += 800) {
            now = t;
            for (auto &p : pollers)
                QCOMPARE(ServedPanel::ask(*p, "f"), QByteArray("10100000\n"));
        }
        now = silentSince + limits.silentMs - 1;
        QVERIFY(refused());
        QCOMPARE(silent->state(), QAbstractSocket::ConnectedState);

        now = silentSince + limits.silentMs;
        auto newcomer = sp.connect();
        QVERIFY(newcomer);
        QCOMPARE(ServedPanel::ask(*newcomer, "v"), QByteArray("VFOA\n"));
        QVERIFY(silent->state() == QAbstractSocket::UnconnectedState || silent->waitForDisconnected(2000));
        for (auto &p : pollers)
            QCOMPARE(ServedPanel::ask(*p, "v"), QByteArray("VFOA\n"));
        // Every place is a poller's or the newcomer's now: the next one is refused.
        QVERIFY(refused());
    }

    void takenPortIsReported()
    {
        ServedPanel first;
        QVERIFY(first.started);
        RigState state(0);
        RigctlServer second(state);
        QString why;
        QVERIFY(!second.start(QHostAddress(QHostAddress::LocalHost), first.server.port(), &why));
        QVERIFY2(why.contains("in use", Qt::CaseInsensitive), qPrintable(why));
    }
};

QTEST_MAIN(TestRigctlServer)
#include "test_rigctl_server.moc"
