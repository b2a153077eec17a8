// SPDX-License-Identifier: GPL-3.0-or-later
// A port another program holds, on the real serial layer: a terminal program
// attached to it (picocom, minicom), a lock file another process wrote in
// each of its forms, and how the panel holds a port it has open.

#include "AsNobody.h"
#include "Pty.h"
#include "StatusPanel.h"
#include "status/PortProbe.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

bool hasOpen(qint64 pid, const QString &device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == device)
            return true;
    return false;
}

// The child of `parent` whose name is `name`, or 0.
qint64 childNamed(qint64 parent, const QString &name)
{
    for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        const QList<QByteArray> rest = s.mid(close + 2).split(' ');
        if (rest.value(1).toLongLong() == parent && s.mid(s.indexOf('(') + 1, close - s.indexOf('(') - 1) == name.toLatin1())
            return p.toLongLong();
    }
    return 0;
}

// picocom signals its whole process group as it ends: a session of its own.
void ownSession(QProcess &process)
{
    process.setChildProcessModifier([] { ::setsid(); });
}

// picocom or minicom on the device, as an operator runs it in a terminal.
struct TerminalProgram
{
    // withLock: minicom as it starts by default, with its lock file; -o leaves none.
    TerminalProgram(const QString &name, const QString &device, bool withLock = false)
        : name(name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        process.setProcessEnvironment(env);
        ownSession(process);
        if (name == QLatin1String("picocom")) {
            process.start(QStringLiteral("picocom"), {QStringLiteral("-b"), QStringLiteral("9600"), QStringLiteral("-q"), device});
        } else {
            // minicom wants a terminal of its own; script gives it one. exec:
            // without SHELL set, script's /bin/sh would stay between them.
            process.start(QStringLiteral("script"),
                          {QStringLiteral("-qfc"), QStringLiteral("exec minicom %1-b 9600 -D ").arg(withLock ? "" : "-o ") + device,
                           QStringLiteral("/dev/null")});
        }
        if (!process.waitForStarted(3000))
            return;
        for (int i = 0; i < 100 && pid == 0; ++i) {
            const qint64 candidate = name == QLatin1String("picocom") ? process.processId() : childNamed(process.processId(), name);
            if (candidate != 0 && hasOpen(candidate, device))
                pid = candidate;
            else
                QTest::qWait(50);
        }
    }
    ~TerminalProgram() { end(); }
    void end()
    {
        // minicom only while it is still script's child: once it has ended,
        // its number may be any other process's.
        if (pid != 0 && pid != process.processId() && process.state() != QProcess::NotRunning
            && childNamed(process.processId(), name) == pid)
            ::kill(pid_t(pid), SIGTERM);
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
        pid = 0;
    }

    QString name;
    QProcess process;
    qint64 pid = 0; // the program itself, once it has the device open
};


// A separate process writes the lock file with its own pid in `form`, then
// either lives on as "sleep" or ends, leaving the file behind.
qint64 writeLockFile(QProcess &writer, const QString &path, const QString &form, bool lives)
{
    const QString script = QStringLiteral(
        "import os, struct, sys\n"
        "path, form, lives = sys.argv[1], sys.argv[2], sys.argv[3] == '1'\n"
        "pid = os.getpid()\n"
        "data = {'ascii': b'%10d\\n' % pid, 'binary': struct.pack('i', pid),\n"
        "        'qt': b'%d\\nsleep\\n%s\\n' % (pid, os.uname().nodename.encode())}[form]\n"
        "try:\n"
        "    os.unlink(path)\n"  // the writer's own file, not one left there before
        "except FileNotFoundError:\n"
        "    pass\n"
        "with open(path, 'wb') as f:\n"
        "    f.write(data)\n"
        "print('written', flush=True)\n"
        "if lives:\n"
        "    os.execvp('sleep', ['sleep', '60'])\n");
    writer.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path, form, lives ? QStringLiteral("1") : QStringLiteral("0")});
    if (!writer.waitForStarted(3000) || !writer.waitForReadyRead(5000))
        return 0;
    const qint64 pid = writer.processId();
    if (!lives)
        writer.waitForFinished(3000);
    for (int i = 0; lives && i < 100 && contentOf(QStringLiteral("/proc/%1/comm").arg(pid)) != "sleep\n"; ++i)
        QTest::qWait(20);
    return pid;
}

// errno of a write-only open of the device by the user nobody, 0 when it opened.
int openErrorAsNobody(const QString &device)
{
    const std::optional<QByteArray> got = runAsNobody([&] {
        const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        return QByteArray::number(fd >= 0 ? 0 : errno);
    });
    return got ? got->toInt() : -1;
}

} // namespace

class TestPortHeld : public QObject
{
    Q_OBJECT
private slots:
    // A terminal program has the port open and leaves no lock file: the
    // panel leaves it closed, names the program, and sends nothing into it;
    // once the program has ended, "Opnen COM" takes the port as always. A
    // lock file an ended program left for the device does not hide who holds
    // it now: the panel removes that file and names the program.
    void heldByATerminalProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withLock");
        QTest::addColumn<bool>("endedProgramsLock");
        QTest::newRow("picocom") << "picocom" << false << false;
        QTest::newRow("minicom, no lock file") << "minicom" << false << false;
        QTest::newRow("minicom with its lock file") << "minicom" << true << false;
        QTest::newRow("picocom, an ended program's lock file there") << "picocom" << false << true;
        QTest::newRow("minicom, no lock file, an ended program's there") << "minicom" << false << true;
    }
    void heldByATerminalProgram()
    {
        QFETCH(QString, program);
        QFETCH(bool, withLock);
        QFETCH(bool, endedProgramsLock);
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP("the program is not installed");
        Pty pty;
        QVERIFY(pty.isValid());
        const QString lock = lockFileOf(pty.slaveName());
        // This machine's leftovers for the number the kernel gave us are not the case's.
        removeIfStale(lock);
        QProcess ended;
        if (endedProgramsLock)
            QVERIFY(writeLockFile(ended, lock, QStringLiteral("ascii"), false) != 0);
        const QByteArray endedLock = contentOf(lock);
        const auto cleanUp = qScopeGuard([&] { removeIfStale(lock); });
        TerminalProgram other(program, pty.slaveName(), withLock);
        QVERIFY2(other.pid != 0, "the program did not open the device");
        pty.read(300, 50); // whatever it says on start
        if (withLock)
            QTRY_COMPARE_WITH_TIMEOUT(lockPid(lock), other.pid, 3000);
        const QByteArray itsLock = contentOf(lock);
        QCOMPARE(itsLock != "<missing>", withLock || endedProgramsLock);
        QCOMPARE(itsLock, withLock ? itsLock : endedLock);

        StatusPanel p(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.settle();
        QVERIFY(!p.serial.isOpen());
        QCOMPARE(p.port().state, PortState::Held);
        QCOMPARE(p.port().text, QStringLiteral("%1 is in use by %2 (pid %3)").arg(pty.slaveName(), program).arg(other.pid));
        QCOMPARE(p.form.statusLine->text(), p.port().text);
        QVERIFY2(p.port().detail.contains(withLock ? "lock file" : "has the device open"), qPrintable(p.port().detail));
        p.click(p.form.Command24);
        QCOMPARE(pty.read(300, 20), QByteArray());
        QCOMPARE(contentOf(lock), withLock ? itsLock : QByteArray("<missing>"));

        other.end();
        QTRY_VERIFY_WITH_TIMEOUT(!PortGuard::othersNow(pty.slaveName()).any(), 5000);
        p.click(p.form.Command22);
        p.settle();
        QVERIFY(p.serial.isOpen());
        QCOMPARE(p.port().state, PortState::Open);
        p.click(p.form.Command24);
        QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));
    }

    // A lock file another process wrote, in the ten-digit ASCII form serial
    // programs write, the binary form and Qt's own: while its process lives
    // the port stays closed and the file stays exactly as it was, also after
    // the panel has closed; one whose process has ended does not block.
    void lockFileOfAnotherProcess_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("lives");
        for (const char *form : {"ascii", "binary", "qt"}) {
            QTest::addRow("%s, process lives", form) << QString::fromLatin1(form) << true;
            QTest::addRow("%s, process ended", form) << QString::fromLatin1(form) << false;
        }
    }
    void lockFileOfAnotherProcess()
    {
        QFETCH(QString, form);
        QFETCH(bool, lives);
        Pty pty;
        QVERIFY(pty.isValid());
        const QString lock = lockFileOf(pty.slaveName());
        QVERIFY(!lock.isEmpty());
        QProcess writer;
        const qint64 pid = writeLockFile(writer, lock, form, lives);
        QVERIFY(pid != 0);
        const QByteArray written = contentOf(lock);
        QVERIFY(written != "<missing>");
        const auto cleanUp = qScopeGuard([&] {
            if (contentOf(lock) == written)
                QFile::remove(lock);
            writer.kill();
            writer.waitForFinished(3000);
        });

        {
            StatusPanel p(pty.slaveName().toLatin1() + "\r\n");
            QVERIFY(p.start());
            p.settle();
            if (!lives) {
                QVERIFY(p.serial.isOpen());
                QCOMPARE(p.port().state, PortState::Open);
                // The ended process's file is gone; the panel's own names it.
                QVERIFY(contentOf(lock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
                p.click(p.form.Command24);
                QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));
                p.form.close();
                QVERIFY(!QFile::exists(lock));
                return;
            }
            QVERIFY(!p.serial.isOpen());
            QCOMPARE(p.port().state, PortState::Held);
            QCOMPARE(p.port().text, QStringLiteral("%1 is in use by sleep (pid %2)").arg(pty.slaveName()).arg(pid));
            QVERIFY2(p.port().detail.contains("lock file"), qPrintable(p.port().detail));
            QCOMPARE(contentOf(lock), written);
            p.click(p.form.Command22); // the operator tries again
            p.settle();
            QVERIFY(!p.serial.isOpen());
            p.click(p.form.Command24);
            QCOMPARE(pty.read(300, 20), QByteArray());
            QCOMPARE(contentOf(lock), written);
            p.form.close();
        }
        QCOMPARE(contentOf(lock), written);
    }

    // A lock file left by an ended program that this user may not remove
    // (another user's, in the sticky lock folder): Qt cannot take the port
    // past it, and the line says what stands in the way rather than a group;
    // on a device only root may open, the permission first, then the file.
    void staleLockFileThisUserMayNotRemove_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("says");
        QTest::newRow("everyone may open the device")
            << 0666 << "<pty> did not open: an ended program's lock file is in the way";
        QTest::newRow("only root may open it")
            << 0600 << "No permission for <pty>: only root may use it; ask the administrator; an ended program's lock file is in the way too";
    }
    void staleLockFileThisUserMayNotRemove()
    {
        QFETCH(int, mode);
        QFETCH(QString, says);
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        Pty pty;
        QVERIFY(pty.isValid());
        QVERIFY(::chown(QFile::encodeName(pty.slaveName()).constData(), 0, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(pty.slaveName()).constData(), mode_t(mode)) == 0);
        const QString lock = lockFileOf(pty.slaveName());
        if (!(QFileInfo(QFileInfo(lock).absolutePath()).permissions() & QFile::WriteOther))
            QSKIP("the lock folder is not everyone's");
        QProcess ended;
        const qint64 pid = writeLockFile(ended, lock, QStringLiteral("ascii"), false);
        QVERIFY(pid != 0);
        const QByteArray written = contentOf(lock);
        const auto cleanUp = qScopeGuard([&] { QFile::remove(lock); });

        const std::optional<QByteArray> got = runAsNobody([&] {
            SerialModule1 serial;
            serial.OPENCOM(DeviceLink::portDescriptor(pty.slaveName()));
            const StatusFact fact = describePort(probePort(serial.lastOpen()));
            return QByteArray(serial.isOpen() ? "open" : "closed") + "\n" + fact.text.toUtf8() + "\n" + fact.detail.toUtf8();
        });
        QVERIFY(got);
        const QList<QByteArray> lines = got->split('\n');
        QCOMPARE(lines.value(0), "closed");
        QCOMPARE(QString::fromUtf8(lines.value(1)), says.replace("<pty>", pty.slaveName()));
        const QByteArray detail = lines.value(2);
        const qsizetype remove = detail.indexOf("sudo rm " + lock.toUtf8());
        QVERIFY2(remove > 0, detail.constData());
        // Named after the permission, what comes first.
        QVERIFY2(mode == 0666 || detail.indexOf("only root may read and write") < remove, detail.constData());
        QCOMPARE(contentOf(lock), written);
    }

    // While the panel has the port: its own lock file names it, another
    // user's open is refused by the kernel's exclusive flag, and picocom (as
    // root, whom that flag does not stop) finds the port locked. Once the
    // panel has closed it, picocom takes it.
    void thePanelHoldsItsPort()
    {
        Pty pty;
        QVERIFY(pty.isValid());
        QVERIFY(::chmod(QFile::encodeName(pty.slaveName()).constData(), 0666) == 0);
        const QString device = pty.slaveName();
        StatusPanel p(device.toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.settle();
        QVERIFY(p.serial.isOpen());
        QVERIFY(contentOf(lockFileOf(device)).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
        if (::geteuid() == 0)
            QCOMPARE(openErrorAsNobody(device), EBUSY);

        if (!QStandardPaths::findExecutable(QStringLiteral("picocom")).isEmpty()) {
            QProcess picocom;
            picocom.setProcessChannelMode(QProcess::MergedChannels);
            ownSession(picocom);
            picocom.start(QStringLiteral("picocom"), {QStringLiteral("-b"), QStringLiteral("9600"), QStringLiteral("-q"), device});
            QVERIFY(picocom.waitForStarted(3000));
            const bool ended = picocom.waitForFinished(3000);
            if (!ended) {
                picocom.kill();
                picocom.waitForFinished(3000);
            }
            QVERIFY2(ended && picocom.exitCode() != 0, picocom.readAll().constData());
            // It said nothing to the board.
            p.click(p.form.Command24);
            QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));

            p.form.close();
            QVERIFY(!p.serial.isOpen());
            TerminalProgram after(QStringLiteral("picocom"), device);
            QVERIFY2(after.pid != 0, "picocom did not take the port the panel let go");
        }
    }
};

QTEST_MAIN(TestPortHeld)
#include "test_port_held.moc"
