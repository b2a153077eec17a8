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
        const auto listening = [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 10000);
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
