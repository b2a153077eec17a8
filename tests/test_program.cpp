// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelProcess.h"
#include "Pty.h"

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
