// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon service's command line, as its systemd unit runs it (the unit's
// ExecStart and Environment, no display, the home folder's configuration), on
// a clock shifted by libfaketime and a kernel clock that reads as never
// synchronised: the power it is given by the schedule file or an option goes
// out in each start, the journal has a line for each start although the
// clock's warning holds the status line, and a board that comes late or
// comes back has its port opened again and is told the dial before a start.

#include "BoardLog.h"
#include "ChildProcess.h"
#include "FakeTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class E2eService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!FakeTime(QString()).library().isEmpty(), "libfaketime is missing (Debian package faketime)");
        QFile unit(QStringLiteral(LUMIVARDE_SOURCE_DIR "/packaging/lumivarde-beacon.service.in"));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        for (const QByteArray &line : unit.readAll().split('\n')) {
            if (line.startsWith("ExecStart="))
                m_execStart = QString::fromUtf8(line.mid(10)).split(u' ', Qt::SkipEmptyParts);
            if (line.startsWith("Environment="))
                m_environment << QString::fromUtf8(line.mid(12));
        }
        QVERIFY(!m_execStart.isEmpty());
        QCOMPARE(m_execStart.takeFirst(), QString("@LUMIVARDE_BINDIR@/lumivarde"));
    }

    void startsWithTheKeptPowerAndJournalsEachStart_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QStringList>("options"); // as `systemctl --user edit` would add them
        QTest::newRow("power= in the file") << QByteArray("bands=\npower=10\n") << QStringList();
        QTest::newRow("--beacon-power over the file") << QByteArray("power=37\n") << QStringList{"--beacon-power=10"};
    }
    void startsWithTheKeptPowerAndJournalsEachStart()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QStringList, options);
        Run run(*this);
        run.writeConfig("Lumivarde-beacon.ini", schedule);
        run.setFakeTime(QTime(12, 5, 52));
        run.startBoard();
        run.startService(options);
        QVERIFY(run.waitForErr(QRegularExpression("opened .* at 9600 baud 8N1")));
        QVERIFY(run.waitForStarts(1));
        run.setFakeTime(QTime(12, 7, 52));
        QVERIFY(run.waitForStarts(2));
        QStringList starts;
        for (const QString &text : texts(run.boardLines()))
            if (text.startsWith(u'w'))
                starts << text;
        QCOMPARE(starts, QStringList({"w10", "w10"}));
        // The clock's warning is the status line all along; each start has its own line.
        QVERIFY(run.waitForErr(QRegularExpression("^lumivarde: status: Clock not synchronised", QRegularExpression::MultilineOption)));
        const QString err = run.err();
        QVERIFY2(!err.contains("lumivarde: status: Next start"), qPrintable(err));
        const QString log = QDir::toNativeSeparators(run.home.filePath(".local/state/lumivarde/beacon-log.csv"));
        for (const char *row : {"2026-12-22 12:06:02 UTC on 10100 kHz, power 10: row 2 of ",
                                "2026-12-22 12:08:02 UTC on 10100 kHz, power 10: row 3 of "})
            QVERIFY(run.waitForErr(QRegularExpression(
                QStringLiteral("^lumivarde: start ") + QRegularExpression::escape(row + log) + u'$',
                QRegularExpression::MultilineOption)));
        QCOMPARE(run.err().count("lumivarde: start "), 2);
    }

    // Started before its board, as at boot before the adapter is there: the
    // port is opened when the board appears; the board ended and started
    // again on the same path (a new pseudo-terminal behind the link, as a
    // re-plugged adapter): opened again. Each new board is told the dial
    // before the start that follows.
    void reopensABoardThatComesLateOrComesBack()
    {
        Run run(*this);
        run.writeConfig("Lumivarde-beacon.ini", "power=10\n");
        run.setFakeTime(QTime(12, 5, 30));
        run.startService({});
        QVERIFY(run.waitForErr(QRegularExpression("There is no .*/board")));
        run.startBoard();
        QVERIFY(run.waitForErr(QRegularExpression("came back and was opened again by itself, as Opnen COM opens it")));
        run.setFakeTime(QTime(12, 5, 52));
        QVERIFY(run.waitForStarts(1));
        QCOMPARE(texts(run.boardLines()), QStringList({"f 10100000", "w10"}));

        run.endBoard();
        QVERIFY(run.waitForErr(QRegularExpression("went away while the panel ran")));
        run.startBoard();
        QVERIFY(run.waitForErr(QRegularExpression("(opened again by itself.*){2}", QRegularExpression::DotMatchesEverythingOption)));
        run.setFakeTime(QTime(12, 7, 52));
        QVERIFY(run.waitForStarts(1));
        QCOMPARE(texts(run.boardLines()), QStringList({"f 10100000", "w10"}));
        QCOMPARE(run.err().count("is there again: opening it as Opnen COM does"), 2);
    }

private:
    // One service run in a home folder of its own.
    struct Run
    {
        explicit Run(E2eService &test)
            : test(test)
            , fakeTime(dir.filePath("faketime.rc"))
            , home(dir.filePath("home"))
        {
            QDir().mkpath(home.filePath(".config/lumivarde"));
            link = dir.filePath("board");
            writeConfig("Lumivarde.ini", link.toUtf8());
        }
        ~Run()
        {
            stopChild(service);
            stopChild(board);
        }

        void writeConfig(const char *name, const QByteArray &content)
        {
            QFile f(home.filePath(QStringLiteral(".config/lumivarde/") + QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }

        void setFakeTime(const QTime &t) { QVERIFY(fakeTime.set(QDateTime(QDate(2026, 12, 22), t, QTimeZone::utc()))); }

        void startBoard()
        {
            QFile::remove(jsonPath());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            fakeTime.addTo(env);
            board.setProcessEnvironment(env);
            board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            endWithThisTest(board);
            board.start(qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {"--link", link, "--json", jsonPath()});
            QVERIFY(board.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        }

        // As the unit's stop or a pulled adapter ends it: the link goes with it.
        void endBoard()
        {
            board.terminate();
            QVERIFY(board.waitForFinished(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), 10000);
        }

        void startService(const QStringList &extra)
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const QString rig = QStringLiteral("--rigctld=127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
            QStringList args;
            for (const QString &a : test.m_execStart)
                args << (a.startsWith(QLatin1String("--rigctld")) ? rig : a);
            args << extra;
            // The user manager's environment: no display, the home folder, the unit's own.
            QProcessEnvironment env;
            env.insert("HOME", home.path());
            env.insert("PATH", "/usr/bin:/bin");
            env.insert("LANG", "C.UTF-8");
            env.insert("XDG_RUNTIME_DIR", dir.path());
            for (const char *name : {"QEMU_LD_PREFIX", "QT_PLUGIN_PATH"})
                if (qEnvironmentVariableIsSet(name))
                    env.insert(name, qEnvironmentVariable(name));
            for (const QString &assignment : test.m_environment)
                env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
            fakeTime.addTo(env);
            env.insert("LD_PRELOAD", fakeTime.library() + u' ' + QStringLiteral(LUMIVARDE_UNSYNCED_CLOCK));
            service.setProcessEnvironment(env);
            service.setWorkingDirectory(home.path());
            service.setStandardErrorFile(errPath());
            endWithThisTest(service);
            service.start(qEnvironmentVariable("LUMIVARDE_BIN"), args);
            QVERIFY(service.waitForStarted(10000));
        }

        QString jsonPath() const { return dir.filePath("board.jsonl"); }
        QString errPath() const { return dir.filePath("service.err"); }
        QList<QJsonObject> boardLines() const { return boardLogLines(jsonPath()); }
        QString err() const
        {
            QFile f(errPath());
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        }

        bool waitForErr(const QRegularExpression &what, int ms = 20000) const
        {
            QElapsedTimer t;
            t.start();
            while (!what.match(err()).hasMatch()) {
                if (t.elapsed() > ms || service.state() != QProcess::Running) {
                    qWarning("standard error:\n%s", qPrintable(err()));
                    return false;
                }
                QTest::qWait(50);
            }
            return true;
        }

        // Until the board has had n starts.
        bool waitForStarts(int n, int ms = 30000) const
        {
            QElapsedTimer t;
            t.start();
            for (;;) {
                int starts = 0;
                for (const QString &text : texts(boardLines()))
                    starts += text.startsWith(u'w');
                if (starts >= n)
                    return true;
                if (t.elapsed() > ms) {
                    qWarning("board lines: %s\nstandard error:\n%s", qPrintable(texts(boardLines()).join(u'|')),
                             qPrintable(err()));
                    return false;
                }
                QTest::qWait(50);
            }
        }

        E2eService &test;
        QTemporaryDir dir;
        FakeTime fakeTime;
        QDir home;
        QString link;
        QProcess board, service;
    };

    QStringList m_execStart, m_environment;
};

QTEST_GUILESS_MAIN(E2eService)
#include "e2e_service.moc"
