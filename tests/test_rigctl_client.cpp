// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardDecoder.h"
#include "PanelProcess.h"
#include "Pty.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>
#include <tuple>

#include <poll.h>
#include <unistd.h>

using lumi::test::PanelProcess;
using lumi::test::Pty;

namespace {

// A pause as the pseudo-terminal's reader sees it: its stamp of the first
// line may be a little late on a loaded machine.
constexpr double kPauseFloorMs = 190;

// The board's side of the pseudo-terminal: whole command lines, each stamped
// when its LF arrived and decoded as the virtual board decodes them.
class Board
{
public:
    struct Line
    {
        double atMs;
        QByteArray text; // without CR LF
        lumi::board::Kind kind;
    };
    explicit Board(Pty &pty) : m_pty(pty) { m_clock.start(); }

    // Waits up to timeoutMs for n more lines, then quietMs for anything after them.
    QList<Line> next(int n, int timeoutMs = 5000, int quietMs = 300)
    {
        QElapsedTimer t;
        t.start();
        while (m_lines.size() - m_seen < n && t.elapsed() < timeoutMs)
            pump(int(timeoutMs - t.elapsed()));
        pump(quietMs, true);
        const QList<Line> got = m_lines.mid(m_seen);
        m_seen = m_lines.size();
        return got;
    }
    double nowMs() const { return m_clock.nsecsElapsed() / 1e6; }
    QByteArray partial() const { return m_partial; }
    const lumi::board::BoardState &state() const { return m_state; }

private:
    void pump(int ms, bool untilQuiet = false)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p{m_pty.masterFd(), POLLIN, 0};
            if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
                return;
            char buf[4096];
            const ssize_t n = ::read(m_pty.masterFd(), buf, sizeof buf);
            if (n <= 0)
                return;
            const double at = nowMs();
            for (ssize_t i = 0; i < n; ++i) {
                m_partial += buf[i];
                if (m_partial.endsWith("\r\n")) {
                    const lumi::board::Decoded d = lumi::board::decodeLine(m_partial);
                    m_state.apply(d);
                    m_lines << Line{at, m_partial.chopped(2), d.kind};
                    m_partial.clear();
                }
            }
            if (!untilQuiet)
                return;
            t.restart();
        }
    }

    Pty &m_pty;
    QElapsedTimer m_clock;
    QList<Line> m_lines;
    qsizetype m_seen = 0;
    QByteArray m_partial;
    lumi::board::BoardState m_state;
};

QByteArrayList texts(const QList<Board::Line> &lines)
{
    QByteArrayList out;
    for (const auto &l : lines)
        out << l.text;
    return out;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

// Writes `bytes` and then "+v", whose reply ends the exchange: what came
// before that reply is the answer to `bytes` (nothing, for an empty line).
QByteArray exchange(QTcpSocket &s, const QByteArray &bytes)
{
    static const QByteArray end = "get_vfo:\nVFO: VFOA\nRPRT 0\n";
    s.write(bytes + "+v\n");
    QByteArray got;
    while (!got.endsWith(end) && s.waitForReadyRead(5000))
        got += s.readAll();
    return got.endsWith(end) ? got.chopped(end.size()) : "no end: " + got;
}

} // namespace

// Debian's `rigctl -m 2` (Hamlib's NET rigctl backend, what WSJT-X, fldigi and
// Gpredict use) against the real program, its board on a pseudo-terminal.
class TestRigctlClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!PanelProcess::program().isEmpty(), "LUMIVARDE_BIN names no program");
        m_rigctl = QStandardPaths::findExecutable("rigctl");
        QVERIFY2(!m_rigctl.isEmpty(), "rigctl is missing (Debian package libhamlib-utils)");
        QVERIFY(m_pty.isValid());
        m_port = freePort();
        QVERIFY(m_port != 0);
        m_panel = std::make_unique<PanelProcess>(m_pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(m_panel->start({QStringLiteral("--rigctld=%1").arg(m_port)}));
        // Listening from before the port's DTR pulse.
        QTRY_VERIFY_WITH_TIMEOUT(listening(m_port), 10000);
        m_board = std::make_unique<Board>(m_pty);
    }

    void opensAndReadsTheDial()
    {
        const auto [code, out] = rigctl({"f", "m", "v", "s", "t"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("10100000\nUSB\n0\nVFOA\n0\nVFOA\n0\n"));
        QCOMPARE(texts(m_board->next(0)), QByteArrayList());
    }

    void setWithinTheFineBarsReach()
    {
        const auto [code, out] = rigctl({"F", "10110000", "f"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("10110000\n"));
        QCOMPARE(texts(m_board->next(1)), QByteArrayList({"f 10110000"}));
    }

    void setRoundsToTwentyHertz()
    {
        const auto [code, out] = rigctl({"F", "10110031", "f"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("10110040\n"));
        QCOMPARE(texts(m_board->next(1)), QByteArrayList({"f 10110040"}));
    }

    // Beyond reach: the coarse bar (with the old offset), its pause, then the
    // fine bar; a get sent right after the set is answered inside that pause.
    void setBeyondReachAnsweredDuringThePause()
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(client.waitForConnected(2000));
        client.write("F 7038600\nf\n");
        QByteArray reply;
        while (reply.count('\n') < 2 && client.waitForReadyRead(2000))
            reply += client.readAll();
        const double repliedAt = m_board->nowMs();
        QCOMPARE(reply, QByteArray("RPRT 0\n7038600\n"));

        const QList<Board::Line> got = m_board->next(2);
        QCOMPARE(texts(got), QByteArrayList({"f 7049040", "f 7038600"}));
        const double gap = got[1].atMs - got[0].atMs;
        QVERIFY2(gap >= kPauseFloorMs, qPrintable(QString::number(gap)));
        QVERIFY2(repliedAt < got[1].atMs, "the get waited for the pause");
        QCOMPARE(rigctl({"f"}).second, QByteArray("7038600\n"));
    }

    void outsideTheRangeSendsNothing_data()
    {
        QTest::addColumn<QString>("hz");
        QTest::newRow("below 10 kHz") << "9990";
        QTest::newRow("above 30 MHz") << "30000020";
        QTest::newRow("negative") << "-7038600";
    }
    void outsideTheRangeSendsNothing()
    {
        QFETCH(QString, hz);
        const auto [code, out] = rigctl({"F", hz, "f"});
        QCOMPARE(code, 0); // rigctl reports a command's error in its output only
        QVERIFY2(out.contains("set_freq: error") && out.contains("Invalid parameter"), out.constData());
        QVERIFY2(out.endsWith("\n7038600\n"), out.right(100).constData());
        QCOMPARE(texts(m_board->next(0)), QByteArrayList());
    }

    // Side by side with Hamlib's own server, rigctld -m 1 (the dummy rig): the
    // same bytes for the same lines, where the answer does not depend on the
    // rig's frequency: line ends (CR alone too), empty lines, and the lock and
    // mode commands the station programs send.
    void repliesAsRigctldGivesThem()
    {
        const QString rigctld = QStandardPaths::findExecutable("rigctld");
        QVERIFY2(!rigctld.isEmpty(), "rigctld is missing (Debian package libhamlib-utils)");
        const quint16 refPort = freePort();
        QProcess reference;
        reference.start(rigctld, {"-m", "1", "-T", "127.0.0.1", "-t", QString::number(refPort)});
        QVERIFY(reference.waitForStarted());
        // One connection to it from the first try on, kept for every line.
        QTcpSocket theirs;
        const auto connected = [&] {
            if (theirs.state() != QAbstractSocket::ConnectedState)
                theirs.connectToHost(QHostAddress::LocalHost, refPort);
            return theirs.waitForConnected(200) || theirs.state() == QAbstractSocket::ConnectedState;
        };
        QTRY_VERIFY_WITH_TIMEOUT(connected(), 10000);
        QCOMPARE(reference.state(), QProcess::Running);
        QCOMPARE(exchange(theirs, ""), QByteArray());
        QTcpSocket ours;
        ours.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(ours.waitForConnected(2000));

        const std::pair<QByteArray, QByteArray> lines[] = {
            {"v\r", "VFOA\n"},
            {"v\rv\r", "VFOA\nVFOA\n"},
            {"v\r\n", "VFOA\n"},
            {"\n", ""},
            {"\r\n", ""},
            {"  \n", ""},
            {"\t\r", ""},
            {"\n\n\nv\n", "VFOA\n"},
            {"\\chk_vfo\r", "0\n"},
            {"s\r", "0\nVFOA\n"},
            {"\\get_lock_mode\n", "0\nRPRT 0\n"},
            {"+\\get_lock_mode\r", "get_lock_mode:\nLocked: 0\nRPRT 0\n"},
            {";\\get_lock_mode\n", "get_lock_mode:;Locked: 0\nRPRT 0\n"},
            {"\\set_lock_mode 0\n", "RPRT 0\n"},
            {"M PKTUSB 2400\nm\n", "RPRT 0\nPKTUSB\n2400\n"},
            {"M LSB -1\rm\r", "RPRT 0\nLSB\n2400\n"}, // -1: the passband stays
            {"+M PKTUSB -1\n", "set_mode: PKTUSB -1\nRPRT 0\n"},
            {"|m\n", "get_mode:|Mode: PKTUSB|Passband: 2400|RPRT 0\n"},
            {"M USB 0\n", "RPRT 0\n"},
        };
        for (const auto &[line, reply] : lines) {
            const QByteArray fromRigctld = exchange(theirs, line);
            QCOMPARE(fromRigctld, reply);
            QCOMPARE(exchange(ours, line), fromRigctld);
        }
        // The dummy rig's squelch flips between reads; ours is closed, in both forms.
        QCOMPARE(exchange(ours, "\\get_dcd\n"), QByteArray("0\n"));
        QCOMPARE(exchange(ours, "+\\get_dcd\n"), QByteArray("get_dcd:\nDCD: 0\nRPRT 0\n"));
        QCOMPARE(texts(m_board->next(0)), QByteArrayList()); // a mode is nothing to the board
        reference.terminate();
        QVERIFY(reference.waitForFinished());
    }

    // WSJT-X and JS8Call with Mode "Data/Pkt" set PKTUSB with the passband kept
    // after every band change; fldigi asks for the lock first; Gpredict reads
    // the squelch. Hamlib reads the modes from the state dump.
    void stationProgramsSetTheMode()
    {
        auto [code, out] = rigctl({"M", "PKTUSB", "-1", "m"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("PKTUSB\n0\n"));
        QCOMPARE(texts(m_board->next(0)), QByteArrayList());

        std::tie(code, out) = rigctl({"F", "14074000", "M", "PKTUSB", "-1", "m", "f"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("PKTUSB\n0\n14074000\n"));
        const QList<Board::Line> band = m_board->next(2);
        QCOMPARE(texts(band).value(band.size() - 1), QByteArray("f 14074000"));
        for (const auto &l : band)
            QVERIFY2(l.kind == lumi::board::Kind::Tune, l.text.constData());

        std::tie(code, out) = rigctl({"get_lock_mode", "get_dcd"});
        QCOMPARE(code, 0);
        QCOMPARE(out, QByteArray("0\n0\n"));

        // "CW" alone is what a mode mask of 0x2 reads as.
        std::tie(code, out) = rigctl({"get_modes"});
        QCOMPARE(code, 0);
        const QByteArrayList modes = out.left(out.indexOf('\n')).simplified().split(' ');
        for (const char *m : {"USB", "LSB", "CW", "PKTUSB", "PKTLSB", "AM", "FM"})
            QVERIFY2(modes.contains(m), out.constData());
        std::tie(code, out) = rigctl({"dump_caps"});
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("\nMode list: AM CW USB LSB RTTY FM CWR RTTYR PKTLSB PKTUSB \n"), out.constData());
        QVERIFY2(!out.contains("Bad ("), out.constData()); // every range passes Hamlib's check

        QCOMPARE(rigctl({"M", "USB", "0", "F", "7038600", "m", "f"}).second, QByteArray("USB\n0\n7038600\n"));
        m_board->next(2);
    }

    // Eight clients that leave a line unfinished are dropped after a few
    // seconds, so the next program is served; until then it is refused.
    void stalledClientsAreDropped()
    {
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < 8; ++i) {
            stalled.push_back(std::make_unique<QTcpSocket>());
            stalled.back()->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(stalled.back()->waitForConnected(2000));
            stalled.back()->write("F 7074");
            stalled.back()->flush();
        }
        QVERIFY(rigctl({"f"}).first != 0);
        for (auto &s : stalled)
            QVERIFY(s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(15000));
        QCOMPARE(rigctl({"f"}), std::make_pair(0, QByteArray("7038600\n")));
        QCOMPARE(texts(m_board->next(0)), QByteArrayList());
    }

    // Hostile clients cost the others nothing, and the board's lines stay whole.
    void hostileClients()
    {
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 7; ++i) { // with the flooder below: eight
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(silent.back()->waitForConnected(2000));
        }
        QTcpSocket flooder;
        flooder.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(flooder.waitForConnected(2000));
        // Eight are served: a ninth (rigctl) is refused.
        QVERIFY(rigctl({"f"}).first != 0);

        // Binary bytes and NUL are errors; 500 sets in a burst end where the last one says.
        QByteArray burst("\x00\xff\n", 3);
        for (int i = 1; i <= 500; ++i)
            burst += "F " + QByteArray::number(7038600 + 20 * i) + "\n";
        burst += "f\n";
        flooder.write(burst);
        QByteArray reply;
        while (reply.count('\n') < 502 && flooder.waitForReadyRead(3000))
            reply += flooder.readAll();
        QVERIFY(reply.startsWith("RPRT -1\nRPRT 0\n"));
        QVERIFY2(reply.endsWith("RPRT 0\n7048600\n"), reply.right(40).constData());

        const QList<Board::Line> got = m_board->next(1, 5000, 500);
        QVERIFY(!got.isEmpty());
        for (const auto &l : got)
            QVERIFY2(l.kind == lumi::board::Kind::Tune, l.text.constData());
        QCOMPARE(got.last().text, QByteArray("f 7048600"));
        QVERIFY2(got.size() < 100, qPrintable(QString::number(got.size()))); // a bounded backlog, not 500 lines
        QCOMPARE(m_board->partial(), QByteArray());

        // Far too long a line: told, then dropped; the others stay.
        flooder.write(QByteArray(5000, 'F'));
        QVERIFY(flooder.waitForDisconnected(3000));
        QVERIFY(flooder.readAll().endsWith("RPRT -1\n"));
        QTcpSocket &quiet = *silent.front();
        quiet.write("f\n");
        QVERIFY(quiet.waitForReadyRead(2000));
        QCOMPARE(quiet.readAll(), QByteArray("7048600\n"));
        silent.clear();
    }

    void closesAndSaves()
    {
        // The board heard tuning commands only, every one of them readable.
        QCOMPARE(m_board->state().unreadable, 0);
        QCOMPARE(m_board->state().tunedHz.value_or(0), 7048600.0);
        QVERIFY(!m_board->state().a.hz && !m_board->state().calibration && m_board->state().beaconStarts == 0);

        // A client may stay connected: closing the window ends the program anyway.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(client.waitForConnected(2000));
        m_panel->signal(SIGTERM);
        QVERIFY(m_panel->waitForFinished());
        QCOMPARE(m_panel->process().exitCode(), 0);
        QCOMPARE(m_panel->settings(), m_pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(2000));
    }

private:
    std::pair<int, QByteArray> rigctl(const QStringList &commands)
    {
        QProcess p;
        p.start(m_rigctl, QStringList{"-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(m_port)} + commands);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {-1, "rigctl hangs"};
        }
        return {p.exitCode(), p.readAllStandardOutput()};
    }

    Pty m_pty;
    QString m_rigctl;
    quint16 m_port = 0;
    std::unique_ptr<PanelProcess> m_panel;
    std::unique_ptr<Board> m_board;
};

QTEST_GUILESS_MAIN(TestRigctlClient)
#include "test_rigctl_client.moc"
