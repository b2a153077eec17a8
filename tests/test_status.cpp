// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: why a port did not open, from the facts and on the real
// serial layer; an adapter that vanishes and comes back; the clock's health;
// which fact the line shows.

#include "AsNobody.h"
#include "PanelProcess.h"
#include "Pty.h"
#include "StatusPanel.h"
#include "status/PortProbe.h"

#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

Q_DECLARE_METATYPE(lumi::PortFacts)
Q_DECLARE_METATYPE(lumi::PortState)
Q_DECLARE_METATYPE(std::optional<lumi::ClockReading>)
Q_DECLARE_METATYPE(lumi::DeviceIdentity)

namespace {

const std::optional<ClockReading> kUnsynced = ClockReading{false, 16000000};

// A terminal under /dev that did not open, with `change` applied.
PortFacts failedTerminal(const std::function<void(PortFacts &)> &change)
{
    PortFacts f;
    f.portText = QStringLiteral("ttyUSB0");
    f.path = f.resolved = QStringLiteral("/dev/ttyUSB0");
    f.characterDevice = f.boardTerminal = true;
    f.error = QSerialPort::PermissionError;
    f.group = QStringLiteral("dialout");
    f.groupMayUse = true;
    f.owner = QStringLiteral("root");
    f.ownerMayUse = true;
    f.present = QStringList{QStringLiteral("/dev/ttyS0")};
    change(f);
    return f;
}

// A device behind a link: a pseudo-terminal pair the test holds, or the
// virtual board with --link.
struct LinkedAdapter
{
    LinkedAdapter(bool board, const QString &link)
    {
        if (!board) {
            pty = std::make_unique<Pty>();
            device = pty->slaveName();
            QFile::remove(link);
            if (!QFile::link(device, link))
                device.clear();
            return;
        }
        process.start(qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {QStringLiteral("--link"), link});
        for (int i = 0; i < 100 && QFileInfo(link).symLinkTarget().isEmpty(); ++i)
            QTest::qWait(50);
        device = QFileInfo(link).symLinkTarget();
        process.waitForReadyRead(1000);
        process.readAllStandardOutput(); // its greeting
    }
    ~LinkedAdapter()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(3000);
        }
    }
    bool started() const { return device.startsWith(QStringLiteral("/dev/")); }
    void vanish()
    {
        if (pty)
            pty->closeMaster();
        else
            process.terminate(); // the board closes its side and removes its link
    }
    // What reached the device within ms: the bytes, or the board's decoded lines.
    QByteArray received(int ms)
    {
        if (pty)
            return pty->read(ms, 20);
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !out.contains('\n')) {
            process.waitForReadyRead(int(qMax<qint64>(1, ms - t.elapsed())));
            out += process.readAllStandardOutput();
        }
        return out;
    }

    std::unique_ptr<Pty> pty;
    QProcess process;
    QString device;
};

} // namespace

class TestStatus : public QObject
{
    Q_OBJECT
private slots:
    // The reason, worked out from what the system told.
    void reasonFromTheFacts_data()
    {
        QTest::addColumn<PortFacts>("facts");
        QTest::addColumn<PortState>("state");
        QTest::addColumn<QStringList>("says"); // in the short line, then in the whole text

        PortFacts open = failedTerminal([](PortFacts &f) {
            f.opened = true;
            f.error = QSerialPort::NoError;
            f.description = QStringLiteral("FT232R USB UART");
            f.serialNumber = QStringLiteral("A10KXYZ");
        });
        QTest::newRow("open USB adapter") << open << PortState::Open
                                          << QStringList{"/dev/ttyUSB0 open: FT232R USB UART, serial A10KXYZ"};
        PortFacts missing;
        missing.portText = QStringLiteral("ttyUSB7");
        missing.path = QStringLiteral("/dev/ttyUSB7");
        missing.present = QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")};
        QTest::newRow("no such port: the ports there are")
            << missing << PortState::NoSuchPort << QStringList{"No port /dev/ttyUSB7", "/dev/ttyUSB0, /dev/ttyS0"};
        PortFacts none = missing;
        none.present.clear();
        QTest::newRow("no such port, and none present")
            << none << PortState::NoSuchPort << QStringList{"no serial port is present", "plug in the adapter"};
        QTest::newRow("device the user may not write")
            << failedTerminal([](PortFacts &f) { f.writable = false; f.systemError = EACCES; })
            << PortState::NoPermission << QStringList{"join group dialout", "sudo usermod -aG dialout $USER"};
        QTest::newRow("permission error from the system, group uucp")
            << failedTerminal([](PortFacts &f) { f.systemError = EACCES; f.group = QStringLiteral("uucp"); })
            << PortState::NoPermission << QStringList{"join group uucp", "usermod -aG uucp"};
        QTest::newRow("no group may use it: who may, and a udev rule")
            << failedTerminal([](PortFacts &f) { f.writable = false; f.systemError = EACCES; f.groupMayUse = false; })
            << PortState::NoPermission
            << QStringList{"No permission for /dev/ttyUSB0: only root may use it; ask the administrator", "udev rule",
                           "KERNEL==\"ttyUSB0\", GROUP=\"dialout\", MODE=\"0660\"", "administrator"};
        QTest::newRow("only root may use it, behind an ended program's lock file")
            << failedTerminal([](PortFacts &f) {
                   f.writable = false;
                   f.systemError = EACCES;
                   f.groupMayUse = false;
                   f.staleLock = QStringLiteral("/run/lock/LCK..ttyUSB0");
               })
            << PortState::NoPermission
            << QStringList{"No permission for /dev/ttyUSB0: only root may use it; ask the administrator; an ended "
                           "program's lock file is in the way too",
                           "sudo rm /run/lock/LCK..ttyUSB0"};
        QTest::newRow("lock file of a running program")
            << failedTerminal([](PortFacts &f) { f.lockHolder = {4242, QStringLiteral("minicom")}; })
            << PortState::Held << QStringList{"in use by minicom (pid 4242)", "lock file", "Close that program"};
        QTest::newRow("lock holder outranks the mode")
            << failedTerminal([](PortFacts &f) { f.lockHolder = {77, {}}; f.writable = false; })
            << PortState::Held << QStringList{"in use by process 77"};
        QTest::newRow("open by another process")
            << failedTerminal([](PortFacts &f) { f.openBy = {{99, QStringLiteral("picocom")}}; f.systemError = EBUSY; })
            << PortState::Held << QStringList{"in use by picocom (pid 99)", "has the device open"};
        QTest::newRow("busy, nobody known")
            << failedTerminal([](PortFacts &f) { f.systemError = EBUSY; f.error = QSerialPort::PermissionError; })
            << PortState::Held << QStringList{"in use by another program"};
        QTest::newRow("gone between the check and the open")
            << failedTerminal([](PortFacts &f) { f.error = QSerialPort::DeviceNotFoundError; f.systemError = ENOENT; })
            << PortState::NoSuchPort << QStringList{"No port /dev/ttyUSB0"};
        QTest::newRow("built-in port without its chip")
            << failedTerminal([](PortFacts &f) {
                   f.portText = QStringLiteral("2");
                   f.path = f.resolved = QStringLiteral("/dev/ttyS1");
                   f.error = QSerialPort::OpenError;
                   f.systemError = EIO;
                   f.errorText = QStringLiteral("Input/output error");
               })
            << PortState::CannotOpen << QStringList{"/dev/ttyS1 did not open: Input/output error", "port text \"2\""};
        // A Raspberry Pi's GPIO UART, by the name Raspberry Pi OS links to it.
        const auto piUart = [](const std::function<void(PortFacts &)> &change) {
            return failedTerminal([&change](PortFacts &f) {
                f.portText = QStringLiteral("serial0");
                f.path = QStringLiteral("/dev/serial0");
                f.resolved = QStringLiteral("/dev/ttyS0");
                f.uart = QStringLiteral("/dev/serial0");
                change(f);
            });
        };
        QTest::newRow("Pi's GPIO UART open")
            << piUart([](PortFacts &f) { f.opened = true; f.error = QSerialPort::NoError; })
            << PortState::Open << QStringList{"Port /dev/ttyS0 open: the GPIO UART, /dev/serial0"};
        QTest::newRow("Pi's other UART open, by its device's name")
            << piUart([](PortFacts &f) {
                   f.portText = QStringLiteral("ttyAMA0");
                   f.path = f.resolved = QStringLiteral("/dev/ttyAMA0");
                   f.uart = QStringLiteral("/dev/serial1");
                   f.opened = true;
                   f.error = QSerialPort::NoError;
               })
            << PortState::Open << QStringList{"Port /dev/ttyAMA0 open: the second UART, /dev/serial1"};
        QTest::newRow("Pi 5's serial0, the debug connector's UART")
            << piUart([](PortFacts &f) {
                   f.resolved = QStringLiteral("/dev/ttyAMA10");
                   f.opened = true;
                   f.error = QSerialPort::NoError;
               })
            << PortState::Open
            << QStringList{"Port /dev/ttyAMA10 open: the Pi 5's debug UART, /dev/serial0, not the GPIO header's (ttyAMA0)"};
        QTest::newRow("Pi's UART not enabled")
            << piUart([](PortFacts &f) {
                   f.resolved.clear();
                   f.uart.clear();
                   f.error = QSerialPort::DeviceNotFoundError;
                   f.present = QStringList{QStringLiteral("/dev/ttyAMA0")};
               })
            << PortState::NoSuchPort
            << QStringList{"No port /dev/serial0: enable the UART (raspi-config)", "enable_uart=1", "raspi-config",
                           "/dev/ttyAMA0"};
        QTest::newRow("Pi's UART held by the serial console")
            << piUart([](PortFacts &f) {
                   f.writable = false;
                   f.systemError = EACCES;
                   f.group = QStringLiteral("tty");
                   f.groupMayUse = false;
               })
            << PortState::NoPermission
            << QStringList{"No permission for /dev/ttyS0: the serial console uses it; turn it off",
                           "the GPIO UART, /dev/serial0", "login shell over serial \"No\"", "usermod -aG dialout"};
        QTest::newRow("Pi's UART, the user not in dialout")
            << piUart([](PortFacts &f) { f.writable = false; f.systemError = EACCES; })
            << PortState::NoPermission << QStringList{"No permission for /dev/ttyS0: join group dialout"};
        QTest::newRow("a login terminal on a port that is no Pi's UART")
            << failedTerminal([](PortFacts &f) {
                   f.path = f.resolved = QStringLiteral("/dev/ttyS0");
                   f.writable = false;
                   f.systemError = EACCES;
                   f.group = QStringLiteral("tty");
                   f.groupMayUse = false;
               })
            << PortState::NoPermission << QStringList{"No permission for /dev/ttyS0: only root may use it", "udev rule"};
        PortFacts file;
        file.portText = file.path = file.resolved = QStringLiteral("/home/me/notes.txt");
        file.present = QStringList{QStringLiteral("/dev/ttyS0")};
        QTest::newRow("a file outside /dev") << file << PortState::NotADevice << QStringList{"outside /dev", "/dev/ttyS0"};
        PortFacts null = file;
        null.portText = null.path = null.resolved = QStringLiteral("/dev/null");
        null.characterDevice = true;
        QTest::newRow("a device that is no terminal") << null << PortState::NotADevice << QStringList{"/dev/null is not a serial port"};
        PortFacts lineBreak = missing;
        lineBreak.portText = QStringLiteral("/dev/pts/3\n");
        lineBreak.printable = false;
        QTest::newRow("a line break") << lineBreak << PortState::NotADevice << QStringList{"line break"};
        PortFacts empty;
        QTest::newRow("empty port field") << empty << PortState::NotADevice << QStringList{"port field is empty"};
        PortFacts beyond;
        beyond.portText = QStringLiteral("257");
        QTest::newRow("a port number beyond 256") << beyond << PortState::NotADevice << QStringList{"\"257\" names no serial port"};
    }
    void reasonFromTheFacts()
    {
        QFETCH(PortFacts, facts);
        QFETCH(PortState, state);
        QFETCH(QStringList, says);
        const StatusFact fact = describePort(facts);
        QCOMPARE(fact.state, state);
        QCOMPARE(fact.problem, state != PortState::Open);
        QVERIFY2(fact.text.contains(says.first()), qPrintable(fact.text));
        for (const QString &s : says.mid(1))
            QVERIFY2(fact.detail.contains(s), qPrintable(fact.detail));
        QVERIFY(!fact.text.contains(u'\n') && !fact.detail.contains(u'\n'));
    }

    // The same reasons on the real serial layer, where this machine can show them.
    void reasonOnTheRealSerialLayer_data()
    {
        QTest::addColumn<QString>("portText"); // <pty>, <file>, <link to pty>
        QTest::addColumn<QString>("holder");   // "", "panel", "sleep"
        QTest::addColumn<PortState>("state");
        QTest::addColumn<QString>("says");
        QTest::newRow("pseudo-terminal opens") << "<pty>" << "" << PortState::Open << "Port <pty> open";
        QTest::newRow("a link to it names the device") << "<link to pty>" << "" << PortState::Open << "Port <pty> open";
        QTest::newRow("no such device") << "ttyUSB97" << "" << PortState::NoSuchPort << "No port /dev/ttyUSB97";
        QTest::newRow("a regular file") << "<file>" << "" << PortState::NotADevice << "outside /dev";
        QTest::newRow("/dev/null") << "/dev/null" << "" << PortState::NotADevice << "/dev/null is not a serial port";
        QTest::newRow("a line break") << "<pty>\n" << "" << PortState::NotADevice << "line break";
        QTest::newRow("held by a second panel") << "<pty>" << "panel" << PortState::Held << "in use by lumivarde (pid ";
        QTest::newRow("held by another process") << "<pty>" << "sleep" << PortState::Held << "in use by sleep (pid ";
    }
    void reasonOnTheRealSerialLayer()
    {
        QFETCH(QString, portText);
        QFETCH(QString, holder);
        QFETCH(PortState, state);
        QFETCH(QString, says);
        Pty pty;
        QVERIFY(pty.isValid());
        QTemporaryDir dir;
        QFile file(dir.filePath("notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(pty.slaveName(), dir.filePath("board")));
        portText.replace("<pty>", pty.slaveName()).replace("<file>", file.fileName()).replace("<link to pty>", dir.filePath("board"));
        says.replace("<pty>", pty.slaveName());

        PanelProcess program(pty.slaveName().toLatin1() + "\r\n");
        QProcess sleeper;
        QString lock;
        if (holder == "panel") {
            if (PanelProcess::program().isEmpty())
                QSKIP("LUMIVARDE_BIN names no program");
            QVERIFY(program.start());
            lock = lockFileOf(pty.slaveName());
            // Its own, not one an ended program left for this number.
            QTRY_COMPARE_WITH_TIMEOUT(lockPid(lock), program.process().processId(), 5000);
        } else if (holder == "sleep") {
            // A lock file as Qt writes it, for another program that runs (one
            // left by an ended program may be there: Qt takes those over).
            sleeper.start("sleep", {"30"});
            QVERIFY(sleeper.waitForStarted());
            lock = lockFileOf(pty.slaveName());
            QFile f(lock);
            QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(lock));
            f.write(QByteArray::number(sleeper.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        says.replace("(pid ", QStringLiteral("(pid %1)").arg(holder == "panel" ? program.process().processId() : sleeper.processId()));

        StatusPanel p;
        QVERIFY(p.start());
        p.form.Text1->setText(portText);
        p.click(p.form.Command22);
        p.settle();
        QCOMPARE(p.serial.isOpen(), state == PortState::Open);
        QCOMPARE(p.status().portFact().state, state);
        QVERIFY2(p.form.statusLine->toolTip().contains(p.status().portFact().detail), qPrintable(p.form.statusLine->toolTip()));
        QVERIFY2(p.status().portFact().text.contains(says), qPrintable(p.status().portFact().text));
        // The caption says what it always said.
        QCOMPARE(p.form.windowTitle(), DeviceLink::captionFor(portText));
        if (holder == "sleep") {
            QFile::remove(lock);
            sleeper.kill();
            sleeper.waitForFinished();
        }
    }

    // Tests run as root, who may open any device: an unprivileged user in a
    // child process shows the reason for a pseudo-terminal it may not open.
    // A group is named only when it may read and write the device.
    void noPermissionForAnUnprivilegedUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("says");
        const QString only = QStringLiteral("No permission for <pty>: only %1 may use it; ask the administrator");
        QTest::newRow("0660 root:dialout") << 0660 << "root" << "dialout" << "No permission for <pty>: join group dialout";
        QTest::newRow("0600 root:root") << 0600 << "root" << "root" << only.arg("root");
        QTest::newRow("0660 root:root, root's group") << 0660 << "root" << "root" << only.arg("root");
        QTest::newRow("0620 root:tty, the group may only write") << 0620 << "root" << "tty" << only.arg("root");
        QTest::newRow("0600 daemon:dialout, another user's") << 0600 << "daemon" << "dialout" << only.arg("daemon");
    }
    void noPermissionForAnUnprivilegedUser()
    {
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(QString, says);
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        Pty pty;
        QVERIFY(pty.isValid());
        const passwd *u = ::getpwnam(qPrintable(owner));
        const struct group *g = ::getgrnam(qPrintable(group));
        if (!u || !g)
            QSKIP("this system lacks the user or group");
        const QByteArray device = QFile::encodeName(pty.slaveName());
        QVERIFY(::chown(device.constData(), u->pw_uid, g->gr_gid) == 0);
        QVERIFY(::chmod(device.constData(), mode_t(mode)) == 0);
        // Another user's file an ended program left for this number would be
        // named too (nobody may not remove it): not the case's.
        removeIfStale(lockFileOf(pty.slaveName()));
        says.replace("<pty>", pty.slaveName());
        const std::optional<QByteArray> got = runAsNobody([&] {
            SerialModule1 serial;
            serial.OPENCOM(DeviceLink::portDescriptor(pty.slaveName()));
            const StatusFact fact = describePort(probePort(serial.lastOpen()));
            return QByteArray::number(serial.isOpen() ? -1 : int(fact.state)) + "\n" + fact.text.toUtf8() + "\n"
                   + fact.detail.toUtf8();
        });
        QVERIFY(got);
        const QList<QByteArray> lines = got->split('\n');
        QCOMPARE(lines.value(0).toInt(), int(PortState::NoPermission));
        QCOMPARE(QString::fromUtf8(lines.value(1)), says);
        // Only a group that can help is ever named for joining.
        QCOMPARE(lines.value(2).contains("usermod -aG " + group.toUtf8()), group == "dialout" && (mode & 060) == 060);
    }

    // The adapter's pseudo-terminal closes under the panel, then a new one
    // appears behind the same link: a pair the test holds, or the virtual
    // board ended and started again with the same --link.
    void vanishesAndComesBack_data()
    {
        QTest::addColumn<bool>("board");
        QTest::newRow("pseudo-terminal pair") << false;
        QTest::newRow("virtual board") << true;
    }
    void vanishesAndComesBack()
    {
        QFETCH(bool, board);
        if (board && !QFile::exists(qEnvironmentVariable("LUMIVARDE_BOARD_BIN")))
            QSKIP("LUMIVARDE_BOARD_BIN names no program");
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        auto first = std::make_unique<LinkedAdapter>(board, link);
        QVERIFY(first->started());
        StatusPanel p(link.toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.settle();
        QCOMPARE(p.status().portFact().state, PortState::Open);
        const QString gone = first->device;

        first->vanish();
        QTRY_COMPARE_WITH_TIMEOUT(p.status().portFact().state, PortState::Vanished, 1000);
        QCOMPARE(p.form.statusLine->text(), gone + " vanished: plug it in and click Opnen COM");
        QVERIFY(!p.serial.isOpen());
        QVERIFY(p.status().watchingForDevice());
        first.reset();

        LinkedAdapter second(board, link);
        QVERIFY(second.started());
        QTRY_COMPARE_WITH_TIMEOUT(p.status().portFact().state, PortState::Back, 2000);
        QVERIFY2(p.form.statusLine->text().contains("is there again: click Opnen COM"), qPrintable(p.form.statusLine->text()));
        QVERIFY(!p.status().watchingForDevice());
        // Never opened by itself: nothing reaches the new one until the operator asks.
        QVERIFY(!p.serial.isOpen());
        p.click(p.form.Command24);
        QCOMPARE(second.received(300), QByteArray());

        p.click(p.form.Command22);
        p.settle();
        QCOMPARE(p.status().portFact().state, PortState::Open);
        p.click(p.form.Command24);
        QVERIFY(second.received(1000).contains("A 1"));
    }

    // Whether a device that is there again can be the one that went.
    void sameDeviceAgain_data()
    {
        QTest::addColumn<DeviceIdentity>("then");
        QTest::addColumn<DeviceIdentity>("now");
        QTest::addColumn<bool>("same");
        const DeviceIdentity pts{"/dev/pts/3", {}, {}, {}};
        const DeviceIdentity linked{"/dev/pts/3", {}, "64769:1200:1766400000.5", {}};
        const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0";
        const DeviceIdentity ftdi{"/dev/ttyUSB0", byId, {}, "0403:6001:A10KXYZ"};
        const DeviceIdentity ch340{"/dev/ttyUSB0", {}, {}, "1a86:7523:"};
        QTest::newRow("bare pseudo-terminal, its number again") << pts << pts << false;
        QTest::newRow("pseudo-terminal behind a link made again")
            << linked << DeviceIdentity{"/dev/pts/3", {}, "64769:1201:1766400060.1", {}} << true;
        QTest::newRow("pseudo-terminal behind a link left as it was") << linked << linked << false;
        QTest::newRow("stable name back, under another device")
            << ftdi << DeviceIdentity{"/dev/ttyUSB1", byId, {}, "0403:6001:A10KXYZ"} << true;
        QTest::newRow("USB adapter of the same identity") << ch340 << ch340 << true;
        QTest::newRow("another USB adapter under the name")
            << ch340 << DeviceIdentity{"/dev/ttyUSB0", {}, {}, "067b:2303:"} << false;
        QTest::newRow("another adapter, its stable name not back")
            << ftdi << DeviceIdentity{"/dev/ttyUSB0", "/dev/serial/by-id/usb-Prolific-if00-port0", {}, "067b:2303:"} << false;
        QTest::newRow("built-in port") << DeviceIdentity{"/dev/ttyS1", {}, {}, {}} << DeviceIdentity{"/dev/ttyS1", {}, {}, {}} << true;
        QTest::newRow("nothing there") << ch340 << DeviceIdentity{} << false;
    }
    void sameDeviceAgain()
    {
        QFETCH(DeviceIdentity, then);
        QFETCH(DeviceIdentity, now);
        QFETCH(bool, same);
        QCOMPARE(canBeTheSame(then, now), same);
    }

    // A port typed as a bare /dev/pts/N vanishes, and an unrelated program's
    // new terminal gets its number: that is not the board coming back.
    void aRecycledPseudoTerminalIsNotTheBoard()
    {
        auto first = std::make_unique<Pty>();
        QVERIFY(first->isValid());
        const QString name = first->slaveName();
        StatusPanel p(name.toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.settle();
        QCOMPARE(p.status().portFact().state, PortState::Open);
        first->closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(p.status().portFact().state, PortState::Vanished, 1000);
        first.reset();

        // The kernel gives the lowest free number; other tests may take it first.
        std::vector<std::unique_ptr<Pty>> others;
        while (others.size() < 32 && (others.empty() || others.back()->slaveName() != name))
            others.push_back(std::make_unique<Pty>());
        if (others.back()->slaveName() != name)
            QSKIP("another program took the number");
        QTest::qWait(300); // the directory's change reaches the watcher
        QCOMPARE(p.status().portFact().state, PortState::Vanished);
        QCOMPARE(p.form.statusLine->text(), name + " vanished: plug it in and click Opnen COM");
        QVERIFY(p.status().watchingForDevice());
        p.click(p.form.Command24);
        QCOMPARE(others.back()->read(200, 20), QByteArray());
    }

    // A board that talks back wakes the panel, which drops what it said; the
    // port stays open and the next command arrives.
    void aBoardThatTalksKeepsThePort()
    {
        Pty pty;
        StatusPanel p(pty.slaveName().toLatin1() + "\r\n");
        QVERIFY(p.start());
        p.settle();
        QVERIFY(::write(pty.masterFd(), "hello\r\n", 7) == 7);
        QTest::qWait(100);
        QVERIFY(p.serial.isOpen());
        QCOMPARE(p.status().portFact().state, PortState::Open);
        p.click(p.form.Command24);
        QCOMPARE(pty.read(500, 20), QByteArray("A 1\r\n"));
    }

    // The real program says each fact once on standard error, prefixed.
    void factsOnceOnStandardError_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("line");
        QTest::newRow("open") << "<pty>" << "lumivarde: The port text \"<pty>\" opened <pty> at 9600 baud 8N1.";
        QTest::newRow("no such port") << "ttyUSB97" << "lumivarde: There is no /dev/ttyUSB97 (port text \"ttyUSB97\").";
    }
    void factsOnceOnStandardError()
    {
        QFETCH(QString, portText);
        QFETCH(QString, line);
        if (PanelProcess::program().isEmpty())
            QSKIP("LUMIVARDE_BIN names no program");
        Pty pty;
        portText.replace("<pty>", pty.slaveName());
        line.replace("<pty>", pty.slaveName());
        PanelProcess program(portText.toLatin1() + "\r\n");
        QVERIFY(program.start());
        QVERIFY(program.waitForPortFact());
        QTest::qWait(1000); // a few clock ticks
        program.signal(SIGTERM);
        QVERIFY(program.waitForFinished());
        QStringList port;
        for (const QString &l : QString::fromLocal8Bit(program.process().readAllStandardError()).split(u'\n'))
            if (l.startsWith("lumivarde: ") && !l.contains("clock"))
                port << l;
        QCOMPARE(port.size(), 1);
        QVERIFY2(port.first().startsWith(line), qPrintable(port.first()));
    }

    void clockFact_data()
    {
        QTest::addColumn<std::optional<ClockReading>>("reading");
        QTest::addColumn<QString>("says"); // empty: no warning
        QTest::newRow("synchronised") << kSynced << "";
        QTest::newRow("synchronised, error just one second") << std::optional(ClockReading{true, 1000000}) << "";
        QTest::newRow("unsynchronised, error 16 s") << kUnsynced << "Clock not synchronised";
        QTest::newRow("unsynchronised, small error") << std::optional(ClockReading{false, 100}) << "Clock not synchronised";
        QTest::newRow("synchronised, error 1.5 s") << std::optional(ClockReading{true, 1500000}) << "Clock may be 1.5 s off";
        QTest::newRow("the system cannot tell") << std::optional<ClockReading>() << "";
    }
    void clockFact()
    {
        QFETCH(std::optional<ClockReading>, reading);
        QFETCH(QString, says);
        const StatusFact fact = describeClock(reading);
        QCOMPARE(fact.problem, !says.isEmpty());
        QVERIFY2(says.isEmpty() ? fact.text.isEmpty() : fact.text.startsWith(says), qPrintable(fact.text));
        if (fact.problem)
            QVERIFY(fact.detail.contains("systemd-timesyncd") && fact.detail.contains("chrony"));
        else
            QVERIFY(fact.detail.isEmpty());
    }

    // Which fact the line shows, on the real panel: a port problem first, then
    // the clock; the open device stays in the tooltip.
    void lineShowsTheMostImportantFact_data()
    {
        QTest::addColumn<bool>("portOpens");
        QTest::addColumn<std::optional<ClockReading>>("reading");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("alsoInTip");
        QTest::newRow("open, clock fine") << true << kSynced << "Port <pty> open" << "";
        QTest::newRow("open, clock unsynchronised") << true << kUnsynced << "Clock not synchronised" << "opened <pty>";
        QTest::newRow("no port, clock unsynchronised") << false << kUnsynced << "No port /dev/ttyUSB97" << "not synchronised";
        QTest::newRow("no port, clock unknown") << false << std::optional<ClockReading>() << "No port /dev/ttyUSB97" << "";
    }
    void lineShowsTheMostImportantFact()
    {
        QFETCH(bool, portOpens);
        QFETCH(std::optional<ClockReading>, reading);
        QFETCH(QString, shows);
        QFETCH(QString, alsoInTip);
        Pty pty;
        shows.replace("<pty>", pty.slaveName());
        alsoInTip.replace("<pty>", pty.slaveName());
        StatusPanel p(portOpens ? pty.slaveName().toLatin1() + "\r\n" : QByteArray("ttyUSB97\r\n"), reading);
        QVERIFY(p.start());
        p.settle();
        QVERIFY2(p.form.statusLine->text().startsWith(shows), qPrintable(p.form.statusLine->text()));
        QVERIFY(p.form.statusLine->accessibleName().contains(shows));
        QVERIFY(p.form.statusLine->toolTip().contains(alsoInTip));
        QCOMPARE(p.form.statusLine->accessibleDescription(), p.form.statusLine->toolTip());
    }

    // The clock is asked at start, when "WSPR" is clicked, and once a minute
    // while armed; a clock that went wrong after the start shows on arming.
    void armingChecksTheClock()
    {
        Pty pty;
        StatusPanel p(pty.slaveName().toLatin1() + "\r\n", kSynced);
        QVERIFY(p.start());
        p.settle();
        QCOMPARE(p.health.reads, 1);
        p.health.reading = kUnsynced;
        p.click(p.form.Command35);
        QCOMPARE(p.health.reads, 1);
        QVERIFY(p.form.statusLine->text().startsWith("Port "));
        p.click(p.form.Command34);
        QCOMPARE(p.health.reads, 2);
        QVERIFY(p.form.statusLine->text().startsWith("Clock not synchronised"));
        p.health.reading = kSynced;
        p.status().checkClock(); // what the minute's check does
        // Armed, with nothing more urgent: the next start, the port in the tooltip.
        QVERIFY2(p.form.statusLine->text().startsWith("Next start "), qPrintable(p.form.statusLine->text()));
        QVERIFY(p.form.statusLine->toolTip().contains(pty.slaveName()));
        // The beacon itself is as before: armed, nothing sent yet.
        QVERIFY(p.form.tx);
    }

    // A panel started before the clock was synchronised looks again once a
    // minute while the warning is shown, armed or not, and clears it when the
    // kernel says the clock is synchronised; then it stops looking.
    void clockWarningIsFollowedUntilSynchronised_data()
    {
        QTest::addColumn<bool>("armAndStop"); // "WSPR" then "Stop" clicked while the warning shows
        QTest::newRow("never armed") << false;
        QTest::newRow("armed and stopped") << true;
    }
    void clockWarningIsFollowedUntilSynchronised()
    {
        QFETCH(bool, armAndStop);
        Pty pty;
        StatusPanel p(pty.slaveName().toLatin1() + "\r\n", kUnsynced);
        QVERIFY(p.start());
        p.settle();
        QVERIFY(p.form.statusLine->text().startsWith("Clock not synchronised"));
        if (armAndStop) {
            p.click(p.form.Command34);
            p.click(p.form.Command35);
        }
        QTimer *minute = p.status().findChild<QTimer *>("clockCheck");
        QVERIFY(minute);
        QCOMPARE(minute->interval(), 60000);
        QVERIFY(p.status().followingClock());
        const int reads = p.health.reads;
        // A minute on, still unsynchronised: the warning stays, and so does the look.
        QVERIFY(QMetaObject::invokeMethod(minute, "timeout", Qt::DirectConnection));
        QCOMPARE(p.health.reads, reads + 1);
        QVERIFY(p.form.statusLine->text().startsWith("Clock not synchronised"));
        QVERIFY(p.status().followingClock());
        // The time service has synchronised the clock.
        p.health.reading = kSynced;
        QVERIFY(QMetaObject::invokeMethod(minute, "timeout", Qt::DirectConnection));
        QVERIFY2(p.form.statusLine->text().startsWith("Port "), qPrintable(p.form.statusLine->text()));
        QVERIFY(!p.status().clockFact().problem);
        QVERIFY(!p.status().followingClock());
        // Armed, it is followed again, as before.
        p.click(p.form.Command34);
        QVERIFY(p.status().followingClock());
    }

    // Beside the control map: right of the clock, the bottom row's height, no focus.
    void placeOfTheLine()
    {
        StatusPanel p;
        QLabel *line = p.form.findChild<QLabel *>("StatusLine");
        QVERIFY(line == p.form.statusLine);
        QCOMPARE(line->geometry(), QRect(6600 / 15, 4440 / 15, (12240 - 6600) / 15, 375 / 15));
        QVERIFY(line->geometry().left() >= p.form.Label13->geometry().right());
        QCOMPARE(line->focusPolicy(), Qt::NoFocus);
        // A long fact is cut to the line; the tooltip keeps it whole.
        QVERIFY(p.start());
        p.form.Text1->setText(QStringLiteral("/dev/") + QString(200, u'x'));
        p.click(p.form.Command22);
        p.settle();
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
        QVERIFY(line->toolTip().contains(QString(200, u'x')));
    }
};

QTEST_MAIN(TestStatus)
#include "test_status.moc"
