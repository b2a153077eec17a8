// SPDX-License-Identifier: GPL-3.0-or-later
// Faults on the port, through the real panel and the real serial layer on
// pseudo-terminals: an adapter that vanishes, a port that never drains, two
// panels on one port, port texts that must open nothing.

#include "PanelProcess.h"
#include "Pty.h"
#include "SerialPanel.h"
#include "link/PortName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

// An open the kernel refuses as busy: a terminal left in exclusive mode.
bool leftExclusive(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == EBUSY;
}

const QByteArray kFill = "f 7038600";

// Sends lines until one is held up by the full buffer; the number sent, or -1.
int fillUntilStuck(SerialPanel &p)
{
    for (int i = 0; i < 200000; ++i) {
        QElapsedTimer t;
        t.start();
        p.panel.link.SendCommand(QString::fromLatin1(kFill));
        if (t.elapsed() >= SerialModule1::kCommandBudgetMs / 2)
            return i + 1;
    }
    return -1;
}

// Reads the master until nothing more comes, letting the event loop run
// meanwhile so that whatever the port still holds can follow.
QByteArray readUntilQuiet(Pty &pty)
{
    QByteArray wire;
    for (int quiet = 0; quiet < 5;) {
        const QByteArray got = pty.read(/*timeoutMs=*/40, /*quietMs=*/10);
        QCoreApplication::processEvents();
        wire += got;
        quiet = got.isEmpty() ? quiet + 1 : 0;
    }
    return wire;
}

// The first line on the wire that is not one of the commands, whole and ended
// by CR LF; empty when there is none.
QByteArray firstBrokenLine(const QByteArray &wire, const QSet<QByteArray> &commands)
{
    if (!wire.endsWith("\r\n"))
        return "<ends inside a line: " + wire.right(20) + ">";
    QList<QByteArray> lines = wire.split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines)
        if (!line.endsWith('\r') || !commands.contains(line.chopped(1)))
            return line;
    return {};
}

QString barePtsName(const Pty &pty)
{
    return pty.slaveName().mid(5); // "pts/N"
}

} // namespace

class TestFaultPort : public QObject
{
    Q_OBJECT
private slots:
    void adapterVanishesMidRun_data()
    {
        QTest::addColumn<bool>("stuckFirst");
        QTest::newRow("while idle") << false;
        QTest::newRow("while a line is held up") << true;
    }
    void adapterVanishesMidRun()
    {
        QFETCH(bool, stuckFirst);
        auto first = std::make_unique<Pty>();
        QVERIFY(first->isValid());
        SerialPanel p(first->slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.click(p.form.Command24);
        QCOMPARE(first->read(500, 20), QByteArray("A 1\r\n"));
        if (stuckFirst)
            QVERIFY(fillUntilStuck(p) > 0);

        first->closeMaster();
        p.module.resetTimes();
        for (QPushButton *b : {p.form.Command24, p.form.Command23, p.form.Command25, p.form.Command28,
                               p.form.Command29, p.form.Command27, p.form.Command19}) {
            p.click(b);
            QCoreApplication::processEvents();
        }
        QVERIFY(p.module.lines() >= 7);
        QVERIFY2(p.module.worstLineMs() <= kCommandBoundMs,
                 qPrintable(QStringLiteral("a command took %1 ms").arg(p.module.worstLineMs())));
        // Still reacting to the operator.
        p.form.Text4->selectAll();
        QTest::keyClicks(p.form.Text4, "7040");
        QCOMPARE(p.form.Text4->text(), QString("7040"));
        // The vanished name opens nothing now, but where another program's
        // new terminal has its number since (the kernel gives the lowest free one).
        const QString gone = first->slaveName();
        first.reset();
        p.openPort(gone);
        if (p.serial.isOpen())
            QVERIFY2(QFileInfo::exists(gone), "the vanished port was opened");

        Pty second;
        p.openPort(second.slaveName());
        QCOMPARE(p.form.windowTitle(), "Lumivarde  WSPR  COM" + second.slaveName());
        p.click(p.form.Command24);
        QCOMPARE(second.read(500, 20), QByteArray("A 1\r\n"));
        p.click(p.form.Command29);
        QCOMPARE(second.read(500, 20), QByteArray("B 0\r\n"));
    }

    void portThatNeverDrains_data()
    {
        QTest::addColumn<QString>("reopenAs"); // "" keeps the port; "same"; "bare"
        QTest::newRow("clicks while held up") << "";
        QTest::newRow("Opnen COM on the same port while held up") << "same";
        QTest::newRow("Opnen COM by its bare name while held up") << "bare";
        QTest::newRow("Opnen COM twice while held up") << "twice";
    }
    void portThatNeverDrains()
    {
        QFETCH(QString, reopenAs);
        Pty pty;
        QVERIFY(pty.isValid());
        SerialPanel p(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        QVERIFY(fillUntilStuck(p) > 0);

        p.module.resetTimes();
        if (reopenAs == "same")
            p.openPort(pty.slaveName());
        else if (reopenAs == "twice")
            p.openPort(pty.slaveName()), p.click(p.form.Command22);
        else if (reopenAs == "bare")
            p.openPort(barePtsName(pty));
        QVERIFY(p.serial.isOpen());
        for (int i = 0; i < 10; ++i) {
            p.click(i % 2 ? p.form.Command24 : p.form.Command29);
            QCoreApplication::processEvents();
        }
        QCOMPARE(p.module.lines(), 10);
        QVERIFY2(p.module.worstLineMs() <= kCommandBoundMs,
                 qPrintable(QStringLiteral("a command took %1 ms").arg(p.module.worstLineMs())));
        p.form.Text2->selectAll();
        QTest::keyClicks(p.form.Text2, "1000");
        QCOMPARE(p.form.Text2->text(), QString("1000"));

        // Read again: every line that arrives is whole, the next click too.
        QByteArray wire = readUntilQuiet(pty);
        QVERIFY(wire.size() > 1000);
        p.click(p.form.Command28);
        wire += readUntilQuiet(pty);
        const QByteArray broken = firstBrokenLine(wire, {kFill, "A 1", "B 0", "B 1", "a 1000"});
        QVERIFY2(broken.isEmpty(), broken.constData());
        QVERIFY(wire.endsWith("B 1\r\n"));
    }

    // Closing the window on a port that takes no bytes: the exit is not held
    // past the bound and the port text is saved.
    void exitOnAPortThatNeverDrains()
    {
        Pty pty;
        QVERIFY(pty.isValid());
        SerialPanel p(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        QVERIFY(fillUntilStuck(p) > 0);
        p.click(p.form.Command24);
        QElapsedTimer t;
        t.start();
        QVERIFY(p.form.close());
        QVERIFY2(t.elapsed() <= kCommandBoundMs, qPrintable(QStringLiteral("the exit took %1 ms").arg(t.elapsed())));
        QVERIFY(!p.serial.isOpen());
        QCOMPARE(p.settings(), pty.slaveName().toLatin1() + "\r\n");
    }

    void twoPanelsOnOnePort_data()
    {
        QTest::addColumn<QString>("secondName"); // how the second panel names the port
        QTest::newRow("same name") << "same";
        QTest::newRow("bare name") << "bare";
        QTest::newRow("a link under /dev to it") << "link";
    }
    void twoPanelsOnOnePort()
    {
        QFETCH(QString, secondName);
        Pty pty;
        QVERIFY(pty.isValid());
        QString name = pty.slaveName();
        const QString link = QStringLiteral("/dev/shm/lumivarde-test-port-%1").arg(::getpid());
        QFile::remove(link);
        if (secondName == "bare")
            name = barePtsName(pty);
        if (secondName == "link") {
            if (!QFile::link(pty.slaveName(), link))
                QSKIP("no /dev/shm to plant a link in");
            name = link;
        }

        SerialPanel first(pty.slaveName().toLatin1() + "\r\n");
        auto second = std::make_unique<SerialPanel>(name.toLatin1() + "\r\n");
        QVERIFY(first.start());
        QVERIFY(second->start());
        QVERIFY(first.serial.isOpen());
        QVERIFY(!second->serial.isOpen());

        second->click(second->form.Command28);
        first.click(first.form.Command24);
        second->click(second->form.Command27);
        QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));

        // The second one's exit leaves the first one's lock alone.
        second->form.close();
        second.reset();
        SerialModule1 third;
        third.OPENCOM(DeviceLink::portDescriptor(pty.slaveName()));
        QVERIFY(!third.isOpen());
        first.click(first.form.Command23);
        QCOMPARE(pty.read(500, 20), QByteArray("A 0\r\n"));

        // Once the first one has closed, the port is free again.
        first.form.close();
        QVERIFY(!first.serial.isOpen());
        third.OPENCOM(DeviceLink::portDescriptor(name));
        QVERIFY(third.isOpen());
        QFile::remove(link);
    }

    // The real program holds the port: a panel started beside it stays
    // closed, and takes the port once the program has ended, also when it
    // was killed and left its lock behind.
    void portHeldByAnotherProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("program closed") << int(SIGTERM);
        QTest::newRow("program killed") << int(SIGKILL);
    }
    void portHeldByAnotherProgram()
    {
        QFETCH(int, signal);
        if (PanelProcess::program().isEmpty())
            QSKIP("LUMIVARDE_BIN names no program");
        Pty pty;
        QVERIFY(pty.isValid());
        PanelProcess program(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(program.start());
        QVERIFY(program.waitForPortFact()); // past its DTR pulse: the port is its own

        SerialPanel p(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        QVERIFY(!p.serial.isOpen());
        p.click(p.form.Command24);
        QCOMPARE(pty.read(200, 20), QByteArray());

        program.signal(signal);
        QVERIFY(program.waitForFinished());
        p.click(p.form.Command22);
        if (!p.serial.isOpen() && signal == SIGKILL && leftExclusive(pty.slaveName())) {
            // The lock is gone, but the killed program never undid Qt's
            // TIOCEXCL, and a pseudo-terminal whose master stays open keeps
            // it: the kernel lets only a process with CAP_SYS_ADMIN open it
            // (root, but not root in a user namespace, nor another user).
            // A real serial device is released at its last close.
            QString lock = pty.slaveName().mid(5);
            lock.replace(u'/', u'_');
            QVERIFY(!QFile::exists(QStringLiteral("/var/lock/LCK..") + lock));
            QSKIP("the pseudo-terminal stays exclusive without CAP_SYS_ADMIN");
        }
        QVERIFY(p.serial.isOpen());
        p.click(p.form.Command24);
        QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));
    }

    // Texts under /dev that name no board port, each typed into the port
    // field and opened with "Opnen COM": nothing is opened, nothing written,
    // nothing blocks. (Files outside /dev, /dev/null and the like are in
    // test_serial_pty.)
    void portTextsThatOpenNothing_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("watch"); // a file that must stay as it was
        const QString shm = QStringLiteral("/dev/shm/lumivarde-test-%1-").arg(::getpid());
        QTest::newRow("regular file under /dev") << shm + "regular" << shm + "regular";
        QTest::newRow("fifo under /dev") << shm + "fifo" << "";
        QTest::newRow("link under /dev to a file") << shm + "passwd" << shm + "victim";
        QTest::newRow("pseudo-terminal multiplexer") << "/dev/ptmx" << "";
        QTest::newRow("bare ptmx") << "ptmx" << "";
        QTest::newRow("random") << "/dev/random" << "";
        QTest::newRow("typed as on Windows") << "COM3" << "";
        QTest::newRow("port 257") << "257" << "";
        QTest::newRow("digits past any number") << QString(300, u'9') << "";
        QTest::newRow("negative") << "-1" << "";
        QTest::newRow("long name") << QString(100000, u'x') << "";
        QTest::newRow("pseudo-terminal with a line break") << "<pty>\n" << "";
        QTest::newRow("pseudo-terminal with a NUL") << QStringLiteral("<pty>") + QChar(0) << "";
    }
    void portTextsThatOpenNothing()
    {
        QFETCH(QString, portText);
        QFETCH(QString, watch);
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable() == false && portText.startsWith("/dev/shm"))
            QSKIP("no /dev/shm");
        const QString shm = QStringLiteral("/dev/shm/lumivarde-test-%1-").arg(::getpid());
        const QByteArray original = "precious\n";
        auto plant = [&](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(original);
        };
        plant(shm + "regular");
        plant(shm + "victim");
        QFile::remove(shm + "passwd");
        QVERIFY(QFile::link(shm + "victim", shm + "passwd"));
        QFile::remove(shm + "fifo");
        QVERIFY(::mkfifo(QFile::encodeName(shm + "fifo").constData(), 0600) == 0);
        // A reader on the fifo, so that a panel opening it would not block but
        // show its bytes here.
        const int fifoReader = ::open(QFile::encodeName(shm + "fifo").constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(fifoReader >= 0);

        Pty pty; // a real port, to show that a text naming it with extra bytes opens nothing
        QVERIFY(pty.isValid());
        portText.replace("<pty>", pty.slaveName());

        SerialPanel p; // no settings file: starts on port 2
        QVERIFY(p.start());
        p.form.Text1->setText(portText); // as pasted: typing cannot put every byte there
        p.click(p.form.Command22);
        QVERIFY(!p.serial.isOpen());
        p.module.resetTimes();
        p.click(p.form.Command24);
        p.click(p.form.Command27);
        QCOMPARE(p.module.lines(), 2);
        QVERIFY(p.module.worstLineMs() < 100);

        QCOMPARE(pty.read(200, 20), QByteArray());
        char buf[64];
        QCOMPARE(::read(fifoReader, buf, sizeof buf), ssize_t(0));
        ::close(fifoReader);
        if (!watch.isEmpty()) {
            QFile f(watch);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), original);
        }
        for (const char *name : {"regular", "victim", "passwd", "fifo"})
            QFile::remove(shm + name);
    }
};

QTEST_MAIN(TestFaultPort)
#include "test_fault_port.moc"
