// SPDX-License-Identifier: GPL-3.0-or-later
// The real panel under Xvfb, driving the virtual board: clicks real buttons at
// their places in the window and checks what the board decoded, and when.

#include "BoardLog.h"
#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>

#include <unistd.h>

namespace {

constexpr int kTwipsPerPixel = 15;

// Control places in twips: left, top, width, height.
const QRect k40m(3720, 1800, 1095, 375);   // Command19
const QRect kAOut(2760, 3000, 615, 375);   // Command25
const QRect kAOn(3600, 3000, 615, 375);    // Command24
const QRect kCoarse(240, 840, 12255, 375); // HScroll1
const QRect kSave(10800, 3720, 1335, 375); // Command33
const QRect kOpen(9120, 1320, 1815, 375);  // Command22, "Opnen COM"
const QRect kAOff(4440, 3000, 735, 375);   // Command23

} // namespace

class E2ePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString panelBin = qEnvironmentVariable("LUMIVARDE_BIN");
        const QString boardBin = qEnvironmentVariable("LUMIVARDE_BOARD_BIN");
        m_closeBin = qEnvironmentVariable("CLOSE_WINDOW_BIN");
        QVERIFY2(QFile::exists(panelBin), "LUMIVARDE_BIN names no program");
        QVERIFY2(QFile::exists(boardBin), "LUMIVARDE_BOARD_BIN names no program");
        QVERIFY2(QFile::exists(m_closeBin), "CLOSE_WINDOW_BIN names no program");
        for (const char *tool : {"Xvfb", "xdotool"})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
        QVERIFY(m_dir.isValid());

        // Xvfb picks a free display itself and tells its number on stdout.
        // LUMIVARDE_E2E_SCREEN: a screen of another size, as WIDTHxHEIGHT.
        const QString screenText = qEnvironmentVariable("LUMIVARDE_E2E_SCREEN", QStringLiteral("1024x600"));
        const QSize screen(screenText.section(u'x', 0, 0).toInt(), screenText.section(u'x', 1, 1).toInt());
        QVERIFY2(!screen.isEmpty(), qPrintable(screenText));
        start(m_xvfb, "Xvfb", {"-displayfd", "1", "-screen", "0", screenText + "x24", "-nolisten", "tcp", "-noreset"});
        QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb does not start");
        while (!m_xvfb.canReadLine() && m_xvfb.state() == QProcess::Running)
            if (!m_xvfb.waitForReadyRead(15000))
                break;
        const QByteArray number = m_xvfb.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb named no display");
        m_display = ":" + QString::fromLatin1(number);

        const QString link = m_dir.filePath("board");
        m_jsonPath = m_dir.filePath("board.jsonl");
        start(m_board, boardBin, {"--link", link, "--json", m_jsonPath});
        QVERIFY(m_board.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        m_device = QFileInfo(link).symLinkTarget();
        QVERIFY2(m_device.startsWith("/dev/"), qPrintable(m_device));

        QFile ini(m_dir.filePath("Lumivarde.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(m_device.toLatin1() + "\r\n");
        ini.close();

        // With the rigctld server on and no client, the clicks below send what they always did.
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            m_rigctldPort = probe.serverPort();
        }
        m_panel.setWorkingDirectory(m_dir.path());
        start(m_panel, panelBin, {QStringLiteral("--rigctld=%1").arg(m_rigctldPort)});
        QVERIFY(m_panel.waitForStarted(10000));

        // Shown only after the load handling's DTR pulse; wait until it is mapped.
        const QString caption = "^Lumivarde  WSPR  COM" + QRegularExpression::escape(m_device) + "$";
        const QByteArray found = xdotool({"search", "--sync", "--onlyvisible", "--name", caption}, 30000);
        m_window = QString::fromLatin1(found.split('\n').value(0).trimmed());
        QVERIFY2(!m_window.isEmpty(), "the panel's window never appeared");

        // The window's client origin on the screen (no window manager: no frame).
        const QByteArray geometry = xdotool({"getwindowgeometry", "--shell", m_window});
        int x = -1, y = -1, width = 0, height = 0;
        for (const QByteArray &line : geometry.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            if (kv[0] == "X") x = kv[1].toInt();
            if (kv[0] == "Y") y = kv[1].toInt();
            if (kv[0] == "WIDTH") width = kv[1].toInt();
            if (kv[0] == "HEIGHT") height = kv[1].toInt();
        }
        QVERIFY2(x >= 0 && y >= 0, geometry.constData());
        // The control map at its size under the menu bar, which adds a menu's
        // height to the window; its controls are placed from the map's corner.
        // On a screen narrower than the map, all of it scaled down to fit,
        // in hundredths; the clicks go to the scaled places.
        const QSize map(12765 / kTwipsPerPixel, 5010 / kTwipsPerPixel);
        if (screen.width() < map.width())
            m_scale = std::floor(100.0 * screen.width() / map.width()) / 100.0;
        QCOMPARE(width, int(map.width() * m_scale));
        QVERIFY2(x + width <= screen.width() && y + height <= screen.height(), geometry.constData());
        const int menuHeight = height - int(map.height() * m_scale);
        QVERIFY2(menuHeight >= 15 * m_scale && menuHeight <= 60, qPrintable(QString::number(menuHeight)));
        m_origin = QPoint(x, y + menuHeight);

        // Starting sends nothing to the board.
        QCOMPARE(commandLines().size(), 0);
    }

    void bandButtonTunesInTwoStepsWithThePause()
    {
        click({center(k40m)});
        const QList<QJsonObject> got = newCommands(2);
        QCOMPARE(texts(got), (QStringList{"f 7038000", "f 7038600"}));
        verifyPause(got[0], got[1], "40 m, between the two tuning lines");
        // A network client reads what the click tuned.
        if (QStandardPaths::findExecutable("rigctl").isEmpty())
            QFAIL("rigctl is missing (Debian package libhamlib-utils)");
        QProcess rigctl;
        rigctl.start("rigctl", {"-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(m_rigctldPort), "f"});
        QVERIFY(rigctl.waitForFinished(20000));
        QCOMPARE(rigctl.readAllStandardOutput(), QByteArray("7038600\n"));
    }

    void outputAGetsItsFrequencyThenSwitchesOn()
    {
        click({center(kAOut)});
        QCOMPARE(texts(newCommands(1)), QStringList{"a 7040100"});
        click({center(kAOn)});
        const QList<QJsonObject> on = newCommands(1);
        QCOMPARE(texts(on), QStringList{"A 1"});
        QCOMPARE(on[0].value("hex").toString(), QStringLiteral("41 20 31 0D 0A"));
    }

    void coarseArrowHoldsOffTheNextClickForItsPause()
    {
        // The right arrow of the coarse bar, then "Save" at once: the click on
        // "Save" waits behind the 200 ms pause of the coarse command.
        const QPoint arrow(kCoarse.right() / kTwipsPerPixel - 6, center(kCoarse).y());
        click({arrow, center(kSave)});
        const QList<QJsonObject> got = newCommands(2);
        QCOMPARE(texts(got), (QStringList{"f 7039600", "C 0"}));
        verifyPause(got[0], got[1], "coarse arrow then Save");
    }

    void boardKeepsListeningWhenThePortIsOpenedAgain()
    {
        // "Opnen COM" closes and reopens the device; the next command still arrives.
        click({center(kOpen), center(kAOff)});
        QCOMPARE(texts(newCommands(1)), QStringList{"A 0"});
    }

    void closingTheWindowSavesThePort()
    {
        QVERIFY(!m_window.isEmpty());
        QProcess close;
        close.setProcessEnvironment(environment());
        close.start(m_closeBin, {m_window});
        QVERIFY(close.waitForFinished(10000));
        QCOMPARE(close.exitCode(), 0);
        QVERIFY2(m_panel.waitForFinished(15000), "the panel did not end on its close button");
        QCOMPARE(m_panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_panel.exitCode(), 0);

        QFile ini(m_dir.filePath("Lumivarde.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), m_device.toLatin1() + "\r\n");
    }

    void boardEndsWithTheWholeRoadAndItsState()
    {
        QVERIFY(m_board.processId() > 0); // kill(0) would be this process group
        ::kill(pid_t(m_board.processId()), SIGTERM);
        QVERIFY(m_board.waitForFinished(10000));
        QCOMPARE(m_board.exitCode(), 0);
        QVERIFY(m_board.readAllStandardOutput().contains("final state"));

        const QList<QJsonObject> all = logLines();
        QVERIFY(!all.isEmpty());
        QCOMPARE(all.last().value("kind").toString(), QStringLiteral("final"));
        // Nothing beyond what the clicks asked for, and nothing unreadable.
        QCOMPARE(texts(all.mid(0, all.size() - 1)),
                 (QStringList{"f 7038000", "f 7038600", "a 7040100", "A 1", "f 7039600", "C 0", "A 0"}));
        const QJsonObject state = all.last().value("state").toObject();
        QCOMPARE(state.value("tuned_hz").toDouble(), 7039600.0);
        QCOMPARE(state.value("a").toObject().value("hz").toDouble(), 7040100.0);
        QCOMPARE(state.value("a").toObject().value("on"), QJsonValue(false));
        QCOMPARE(state.value("calibration").toDouble(), 0.0);
        QCOMPARE(state.value("unreadable").toInt(), 0);
    }

    void cleanupTestCase()
    {
        for (QProcess *p : {&m_panel, &m_board, &m_xvfb})
            stopChild(*p);
    }

private:
    // The second line came after the first one's pause, and not absurdly late.
    void verifyPause(const QJsonObject &first, const QJsonObject &second, const char *what)
    {
        const double gap = gapMs(first, second);
        qInfo("%s: %.1f ms", what, gap);
        QVERIFY2(gap >= kPauseFloorMs && gap < 5000, qPrintable(QString::number(gap)));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("XAUTHORITY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    void start(QProcess &p, const QString &program, const QStringList &args)
    {
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(&p == &m_xvfb ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
        endWithThisTest(p);
        p.start(program, args);
    }

    QByteArray xdotool(const QStringList &args, int timeoutMs = 10000)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("xdotool", args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            qWarning("xdotool %s: no answer in %d ms", qPrintable(args.join(' ')), timeoutMs);
            return {};
        }
        return p.readAllStandardOutput();
    }

    QPoint center(const QRect &twips) const
    {
        return QPoint((twips.left() + twips.width() / 2) / kTwipsPerPixel,
                      (twips.top() + twips.height() / 2) / kTwipsPerPixel);
    }

    // Clicks the control map's points in one xdotool run, so they follow at once.
    void click(const QList<QPoint> &points)
    {
        QStringList args;
        for (const QPoint &p : points) {
            const QPoint at = m_origin + (QPointF(p) * m_scale).toPoint();
            args << "mousemove" << "--sync" << QString::number(at.x()) << QString::number(at.y()) << "click" << "1";
        }
        xdotool(args);
    }

    QList<QJsonObject> logLines() const { return boardLogLines(m_jsonPath, true); }
    QList<QJsonObject> commandLines() const { return boardLogLines(m_jsonPath); }

    // Waits for n more decoded lines (generously: a loaded machine is slow);
    // gives what came.
    QList<QJsonObject> newCommands(int n, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        QList<QJsonObject> lines = commandLines();
        while (lines.size() < m_seen + n && t.elapsed() < timeoutMs) {
            QTest::qWait(20);
            lines = commandLines();
        }
        const QList<QJsonObject> got = lines.mid(m_seen);
        m_seen = int(lines.size());
        return got;
    }

    QTemporaryDir m_dir;
    QProcess m_xvfb, m_board, m_panel;
    QString m_closeBin, m_display, m_device, m_window, m_jsonPath;
    QPoint m_origin;
    double m_scale = 1.0; // of the window on a small screen
    int m_seen = 0;
    quint16 m_rigctldPort = 0;
};

QTEST_GUILESS_MAIN(E2ePanel)
#include "e2e_panel.moc"
