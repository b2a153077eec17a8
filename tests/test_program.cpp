// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelProcess.h"
#include "Pty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

using lumi::test::PanelProcess;
using lumi::test::Pty;

// The real program as a process, on a settings file naming a pseudo-terminal.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!PanelProcess::program().isEmpty(), "LUMIVARDE_BIN names no program");
    }

    void startsSilentlyAndSavesOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void startsSilentlyAndSavesOnSignal()
    {
        QFETCH(int, signal);
        Pty pty;
        QVERIFY(pty.isValid());
        PanelProcess panel(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(panel.start());

        // The DTR pulse holds start-up for a second; nothing goes to the board.
        QCOMPARE(pty.read(/*timeoutMs=*/2500), QByteArray());
        QCOMPARE(panel.process().state(), QProcess::Running);
        // Its handlers are in place before it tells its port (a slow start under qemu).
        QVERIFY(panel.waitForPortFact());

        panel.signal(signal);
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.process().exitCode(), 0);
        QCOMPARE(panel.settings(), pty.slaveName().toLatin1() + "\r\n");
    }

    // With --log-status, what the status line says before the port opens (a
    // schedule file passed over) is the journal's first status line.
    void theFirstStatusIsLogged()
    {
        Pty pty;
        QVERIFY(pty.isValid());
        PanelProcess panel(pty.slaveName().toLatin1() + "\r\n");
        QFile schedule(QFileInfo(panel.settingsPath()).dir().filePath(QStringLiteral("Lumivarde-beacon.ini")));
        QVERIFY(schedule.open(QIODevice::WriteOnly));
        schedule.write("bands=40,40\n");
        schedule.close();
        QVERIFY(panel.start({QStringLiteral("--log-status")}));
        // Until the port's fact, which comes after the open.
        QProcess &p = panel.process();
        p.setReadChannel(QProcess::StandardError);
        QByteArray said;
        while (!said.contains("opened " + pty.slaveName().toLatin1()) && p.waitForReadyRead(20000))
            said += p.readAll();
        panel.signal(SIGTERM);
        QVERIFY(panel.waitForFinished());
        said += p.readAllStandardError();
        QList<QByteArray> lines;
        for (const QByteArray &line : said.split('\n'))
            if (line.startsWith("lumivarde: status: "))
                lines << line;
        QVERIFY2(!lines.isEmpty(), said.constData());
        QVERIFY2(lines.first().startsWith("lumivarde: status: Beacon schedule passed over: Lumivarde-beacon.ini, line 1"),
                 said.constData());
    }

    void missingSettingsFileIsWrittenAtExit()
    {
        PanelProcess panel;
        QVERIFY(panel.start());
        QVERIFY(panel.waitForPortFact());
        panel.signal(SIGTERM);
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitCode(), 0);
        QCOMPARE(panel.settings(), QByteArray("2\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
