#include "Pty.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using lumi::test::Pty;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The real program as a process, on a settings file naming a pseudo-terminal.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_bin = qEnvironmentVariable("LUMIVARDE_BIN");
        QVERIFY2(QFile::exists(m_bin), "LUMIVARDE_BIN names no program");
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
        QTemporaryDir dir;
        const QString ini = dir.filePath("Lumivarde.ini");
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pty.slaveName().toLatin1() + "\r\n");
        }

        QProcess panel;
        panel.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        panel.setProcessEnvironment(env);
        panel.start(m_bin, {});
        QVERIFY(panel.waitForStarted(5000));

        // The DTR pulse holds start-up for a second; nothing goes to the board.
        QCOMPARE(pty.read(/*timeoutMs=*/2500), QByteArray());
        QCOMPARE(panel.state(), QProcess::Running);

        ::kill(pid_t(panel.processId()), signal);
        QVERIFY(panel.waitForFinished(5000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.exitCode(), 0);
        QCOMPARE(readFile(ini), pty.slaveName().toLatin1() + "\r\n");
    }

    void missingSettingsFileIsWrittenAtExit()
    {
        QTemporaryDir dir;
        QProcess panel;
        panel.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        panel.setProcessEnvironment(env);
        panel.start(m_bin, {});
        QVERIFY(panel.waitForStarted(5000));
        QTest::qWait(1500);
        ::kill(pid_t(panel.processId()), SIGTERM);
        QVERIFY(panel.waitForFinished(5000));
        QCOMPARE(panel.exitCode(), 0);
        QCOMPARE(readFile(dir.filePath("Lumivarde.ini")), QByteArray("2\r\n"));
    }

private:
    QString m_bin;
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
