// SPDX-License-Identifier: GPL-3.0-or-later
// The real panel with --arm --beacon-bands=40,20 --rigctld on a clock shifted
// by libfaketime (an offset in whole seconds, set anew while it runs, so two
// slots come in seconds): it tunes each slot's band at second 56 before it,
// by the preset's lines and pause, starts at second 2, and logs each start.
// Hamlib's rigctl, as a station program would, tunes it while it is on the
// air: the set waits, and the wall clock set back or ahead (the monotonic
// clock runs on) does not end the transmission's 110.6 s.

#include "BoardLog.h"
#include "ChildProcess.h"
#include "FakeTime.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>

#include <unistd.h>

class E2eBeacon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!m_fakeTime.library().isEmpty(), "libfaketime is missing (Debian package faketime)");
        m_jsonPath = m_dir.filePath("board.jsonl");
        m_logPath = m_dir.filePath("state/lumivarde/beacon-log.csv");
    }

    void hopsAndStartsOnTheShiftedClock()
    {
        // Started a minute before the 12:06 slot, whatever its start-up takes
        // (seconds under qemu on a busy machine); once its port is open the
        // clock goes on to 12:05:52.
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 5, 0), QTimeZone::utc()));

        const QString link = m_dir.filePath("board");
        start(m_board, qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {"--link", link, "--json", m_jsonPath});
        QVERIFY(m_board.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        QFile ini(m_dir.filePath("Lumivarde.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QFileInfo(link).symLinkTarget().toLatin1() + "\r\n");
        ini.close();

        const QString rigctl = QStandardPaths::findExecutable("rigctl");
        QVERIFY2(!rigctl.isEmpty(), "rigctl is missing (Debian package libhamlib-utils)");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString rig = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();

        m_panel.setWorkingDirectory(m_dir.path());
        start(m_panel, qEnvironmentVariable("LUMIVARDE_BIN"),
              {"-platform", "offscreen", "--arm", "--beacon-bands=40,20", "--rigctld=" + rig});
        QVERIFY(m_panel.waitForStarted(10000));
        QVERIFY(waitForPortOpened());
        QCOMPARE(texts(lines()), QStringList());
        // 12:05:52 UTC: the 12:06 slot is the 40 m one; 12:08 (30 m) takes 20 m in turn.
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 5, 52), QTimeZone::utc()));

        QList<QJsonObject> got = waitForLines(3, 30000);
        QCOMPARE(texts(got), QStringList({"f 7038000", "f 7038600", "w23"}));
        // On the air, in the start's pause and after it: the set is taken, the
        // board keeps its frequency, PTT reads on.
        QCOMPARE(runRigctl(rig, {"F", "14074000"}), QByteArray());
        QCOMPARE(runRigctl(rig, {"t", "f"}), QByteArray("1\n7038600\n"));
        QTest::qWait(2500);
        QCOMPARE(runRigctl(rig, {"t", "f"}), QByteArray("1\n7038600\n"));
        QCOMPARE(texts(lines()), texts(got));
        // The clock set back some 5 s, before the start: still on the air, the
        // start not repeated, the set still waiting.
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 6, 0), QTimeZone::utc()));
        QCOMPARE(runRigctl(rig, {"t", "f"}), QByteArray("1\n7038600\n"));
        QTest::qWait(3000);
        QCOMPARE(runRigctl(rig, {"t", "f"}), QByteArray("1\n7038600\n"));
        QCOMPARE(texts(lines()), texts(got));
        // On to 12:07:52, past the end of the transmission by the wall clock, not
        // by the time it has run: the next slot is tuned and starts when its
        // minute comes, and the set waits on.
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 7, 52), QTimeZone::utc()));
        got = waitForLines(5, 30000);
        QCOMPARE(texts(got), QStringList({"f 7038000", "f 7038600", "w23", "f 14095600", "w23"}));
        QCOMPARE(runRigctl(rig, {"t", "f"}), QByteArray("1\n14095600\n"));

        // The board runs on the same shifted clock: its stamps are the slots' seconds.
        QStringList seconds, stamps;
        for (const QJsonObject &o : got) {
            seconds << o.value("time").toString().left(8);
            stamps << o.value("time").toString();
        }
        QVERIFY2(seconds.mid(0, 3) == QStringList({"12:05:56", "12:05:56", "12:06:02"}), qPrintable(stamps.join(", ")));
        QVERIFY2(seconds.mid(3) == QStringList({"12:07:56", "12:08:02"}), qPrintable(stamps.join(", ")));
        // The preset's pause between its two lines, as its click has it.
        const double pause = gapMs(got[0], got[1]);
        QVERIFY2(pause >= kPauseFloorMs && pause < 1000, qPrintable(QString::number(pause)));

        stopChild(m_panel);
        const QByteArray rest = m_panel.readAllStandardError();
        std::fwrite(rest.constData(), 1, size_t(rest.size()), stderr);
        QFile log(m_logPath);
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(m_logPath));
        const QList<QByteArray> rows = log.readAll().split('\n');
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], QByteArray("utc,dial_hz,sent_hz,calibration_ppm,band,power,device\r"));
        const QString device = QFileInfo(m_dir.filePath("board")).symLinkTarget();
        QVERIFY2(rows[1].startsWith("2026-12-22T12:06:02."), rows[1].constData());
        QVERIFY2(rows[1].endsWith("Z,7038600,7038600,0.0,40 m,23," + device.toLatin1() + "\r"), rows[1].constData());
        QVERIFY2(rows[2].startsWith("2026-12-22T12:08:02."), rows[2].constData());
        QVERIFY2(rows[2].endsWith("Z,14095600,14095600,0.0,20 m,23," + device.toLatin1() + "\r"), rows[2].constData());
    }

    // The plain beacon after start-up: the port's DTR pulse may have reset the
    // board, and no line told it anything, so it is told the dial at second 56
    // before the first start, once; the log's sent_hz is that line's.
    void thePlainBeaconTellsTheDialFirst()
    {
        stopChild(m_panel);
        stopChild(m_board);
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 9, 0), QTimeZone::utc()));
        m_jsonPath = m_dir.filePath("plain.jsonl");
        const QString link = m_dir.filePath("plain-board");
        start(m_board, qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {"--link", link, "--json", m_jsonPath});
        QVERIFY(m_board.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        QFile ini(m_dir.filePath("Lumivarde.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QFileInfo(link).symLinkTarget().toLatin1() + "\r\n");
        ini.close();
        QFile::remove(m_logPath);

        start(m_panel, qEnvironmentVariable("LUMIVARDE_BIN"), {"-platform", "offscreen", "--arm"});
        QVERIFY(m_panel.waitForStarted(10000));
        QVERIFY(waitForPortOpened());
        QCOMPARE(texts(lines()), QStringList());
        setFakeTime(QDateTime(QDate(2026, 12, 22), QTime(12, 9, 52), QTimeZone::utc()));
        const QList<QJsonObject> got = waitForLines(2, 30000);
        QCOMPARE(texts(got), QStringList({"f 10100000", "w23"}));
        QStringList seconds;
        for (const QJsonObject &o : got)
            seconds << o.value("time").toString().left(8);
        QCOMPARE(seconds, QStringList({"12:09:56", "12:10:02"}));

        stopChild(m_panel);
        QFile log(m_logPath);
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(m_logPath));
        const QList<QByteArray> rows = log.readAll().split('\n');
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[1].startsWith("2026-12-22T12:10:02."), rows[1].constData());
        QVERIFY2(rows[1].endsWith("Z,10100000,10100000,0.0,,23," + QFileInfo(link).symLinkTarget().toLatin1() + "\r"),
                 rows[1].constData());
    }

    void cleanupTestCase()
    {
        stopChild(m_panel);
        stopChild(m_board);
    }

private:
    void setFakeTime(const QDateTime &target) { QVERIFY(m_fakeTime.set(target)); }

    void start(QProcess &p, const QString &program, const QStringList &args)
    {
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_fakeTime.addTo(env);
        env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        p.setProcessEnvironment(env);
        // The panel's is read until its port opens, then passed on.
        p.setProcessChannelMode(&p == &m_panel ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        endWithThisTest(p);
        p.start(program, args);
    }

    QList<QJsonObject> lines() const { return boardLogLines(m_jsonPath); }

    // The panel's standard error, passed on, until it says its port opened.
    bool waitForPortOpened()
    {
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains(" opened ") && t.elapsed() < 60000 && m_panel.state() == QProcess::Running) {
            m_panel.waitForReadyRead(200);
            const QByteArray more = m_panel.readAllStandardError();
            std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
            err += more;
        }
        return err.contains(" opened ");
    }

    // Hamlib's client, unshifted, against the panel's server; what it printed.
    static QByteArray runRigctl(const QString &rig, const QStringList &commands)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStandardPaths::findExecutable("rigctl"), QStringList({"-m", "2", "-r", rig}) + commands);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return "rigctl failed: " + p.readAllStandardOutput();
        return p.readAllStandardOutput();
    }

    QList<QJsonObject> waitForLines(int n, int timeoutMs) const
    {
        QElapsedTimer t;
        t.start();
        QList<QJsonObject> got = lines();
        while (got.size() < n && t.elapsed() < timeoutMs) {
            QTest::qWait(50);
            got = lines();
        }
        return got;
    }

    QTemporaryDir m_dir;
    FakeTime m_fakeTime{m_dir.filePath("faketime.rc")};
    QString m_jsonPath, m_logPath;
    QProcess m_board, m_panel;
};

QTEST_GUILESS_MAIN(E2eBeacon)
#include "e2e_beacon.moc"
