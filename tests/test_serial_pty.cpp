// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DeviceLink.h"
#include "link/PortName.h"
#include "link/SerialModule1.h"
#include "Pty.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>

using namespace lumi;
using lumi::test::Pty;

namespace {

// Bytes already in the kernel are readable on the master without waiting.
QByteArray readNow(Pty &pty)
{
    return pty.read(/*timeoutMs=*/20, /*quietMs=*/5);
}

} // namespace

class TestSerialPty : public QObject
{
    Q_OBJECT
private slots:
    void descriptorGivesBackThePortText_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::newRow("number") << "2";
        QTest::newRow("bare name") << "ttyUSB0";
        QTest::newRow("pts") << "/dev/pts/3";
        QTest::newRow("by-path with colons") << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
        QTest::newRow("empty") << "";
    }
    void descriptorGivesBackThePortText()
    {
        QFETCH(QString, portText);
        const QByteArray descriptor = DeviceLink::portDescriptor(portText);
        QVERIFY(descriptor.startsWith("COM"));
        QVERIFY(descriptor.endsWith(":9600, N, 8, 1"));
        QCOMPARE(portTextFromDescriptor(descriptor), portText);
    }

    void portTextsThatOpenNothing_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::newRow("empty") << "";
        QTest::newRow("regular file") << QStringLiteral("%1/regular").arg(QDir::tempPath());
        QTest::newRow("passwd") << "/etc/passwd";
        QTest::newRow("climbing out of /dev") << "../../tmp/x";
        QTest::newRow("climbing to passwd") << "../etc/passwd";
        QTest::newRow("null device") << "/dev/null";
        QTest::newRow("zero device") << "zero";
        QTest::newRow("controlling terminal") << "/dev/tty";
        QTest::newRow("a folder") << "/dev/pts";
        QTest::newRow("line break") << "ttyS0\nx";
        QTest::newRow("COM0") << "0";
        QTest::newRow("missing device") << "ttyUSB97";
    }
    void portTextsThatOpenNothing()
    {
        QFETCH(QString, portText);
        QFile regular(QStringLiteral("%1/regular").arg(QDir::tempPath()));
        regular.open(QIODevice::WriteOnly);
        regular.close();
        QCOMPARE(deviceForPortText(portText), QString());

        // The module behaves as for a port that does not exist.
        SerialModule1 module;
        DeviceLink link(module);
        QElapsedTimer t;
        t.start();
        module.OPENCOM(DeviceLink::portDescriptor(portText));
        QVERIFY(!module.isOpen());
        link.SendCommand("f 7038600");
        QVERIFY(t.elapsed() < 500);
        QCOMPARE(QFile(regular.fileName()).size(), 0);
        regular.remove();
    }

    void pseudoTerminalNamesResolve()
    {
        Pty pty;
        QVERIFY(pty.isValid());
        QCOMPARE(deviceForPortText(pty.slaveName()), pty.slaveName());
        QString bare = pty.slaveName();
        bare.remove(0, 5); // "pts/N"
        QCOMPARE(deviceForPortText(bare), pty.slaveName());
        // Blanks a paste brings along name the same port.
        QCOMPARE(deviceForPortText(bare + QStringLiteral(" ")), pty.slaveName());
        QCOMPARE(deviceForPortText(QStringLiteral(" \t") + pty.slaveName() + QStringLiteral("  ")), pty.slaveName());
        QCOMPARE(pathForPortText(QStringLiteral("5 ")), QStringLiteral("/dev/ttyS4"));
    }

    // A Raspberry Pi's UART names: links serial0 and serial1 in /dev that lead
    // to a serial port; here a pseudo-terminal stands in for ttyS0.
    void piUartNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // "<pty>", or a path
        QTest::addColumn<bool>("isUart");
        QTest::newRow("serial0 to a serial port") << "serial0" << "<pty>" << true;
        QTest::newRow("serial1 to a serial port") << "serial1" << "<pty>" << true;
        QTest::newRow("serial0 to nothing") << "serial0" << "ttyAMA9" << false;
        QTest::newRow("serial0 to a device that is no terminal") << "serial0" << "/dev/null" << false;
        QTest::newRow("another name") << "serial" << "<pty>" << false;
        QTest::newRow("a name like it") << "serial10" << "<pty>" << false;
    }
    void piUartNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, isUart);
        Pty pty;
        QVERIFY(pty.isValid());
        QTemporaryDir dev;
        target.replace(QStringLiteral("<pty>"), pty.slaveName());
        QVERIFY(QFile::link(target, dev.filePath(name)));
        // A device itself is no name of a UART, nor is a folder.
        QVERIFY(QFile::link(pty.slaveName(), dev.filePath(QStringLiteral("ttyS0"))));
        QVERIFY(QDir(dev.path()).mkdir(QStringLiteral("serial2")));

        const QString link = dev.filePath(name);
        QCOMPARE(uartNames(dev.path()), isUart ? QStringList{link} : QStringList{});
        QCOMPARE(uartNameOf(pty.slaveName(), dev.path()), isUart ? link : QString());
    }

    // The four byte examples, each whole on the wire when SendCommand returns,
    // before the pause that may follow it.
    void commandsReachTheWireBeforeTheNextPause()
    {
        Pty pty;
        QVERIFY(pty.isValid());
        SerialModule1 module;
        DeviceLink link(module);
        link.OpenPort(pty.slaveName());
        QVERIFY(module.isOpen());
        QCOMPARE(readNow(pty), QByteArray()); // opening sends nothing

        const std::pair<QString, QByteArray> cases[] = {
            {"f 7038600", QByteArray::fromHex("66 20 37 30 33 38 36 30 30 0D 0A")},
            {"C-120", QByteArray::fromHex("43 2D 31 32 30 0D 0A")},
            {"A 1", QByteArray::fromHex("41 20 31 0D 0A")},
            {"w23", QByteArray::fromHex("77 32 33 0D 0A")},
            {"", QByteArray::fromHex("0D 0A")},
        };
        for (const auto &[text, wire] : cases) {
            link.SendCommand(text);
            QCOMPARE(readNow(pty).toHex(' '), wire.toHex(' '));
            QElapsedTimer t;
            t.start();
            link.DELAY(50);
            QVERIFY2(t.elapsed() >= 50, "DELAY returned early");
        }
    }

    void reopenReleasesTheLockAndSwitchesPort()
    {
        Pty first, second;
        SerialModule1 module;
        DeviceLink link(module);
        link.OpenPort(first.slaveName());
        link.OpenPort(first.slaveName()); // same port again: must not be locked out by itself
        QVERIFY(module.isOpen());
        link.SendCommand("A 1");
        QCOMPARE(readNow(first), QByteArray("A 1\r\n"));
        link.OpenPort(second.slaveName());
        link.SendCommand("B 0");
        QCOMPARE(readNow(second), QByteArray("B 0\r\n"));
        QCOMPARE(readNow(first), QByteArray());
        module.CLOSECOM();
        QVERIFY(!module.isOpen());
        link.SendCommand("B 1"); // nothing open: a no-op
    }

    void secondPanelOnOnePortStaysClosed()
    {
        Pty pty;
        SerialModule1 first, second;
        first.OPENCOM(DeviceLink::portDescriptor(pty.slaveName()));
        second.OPENCOM(DeviceLink::portDescriptor(pty.slaveName()));
        QVERIFY(first.isOpen());
        QVERIFY(!second.isOpen());
        DeviceLink(first).SendCommand("A 0");
        QCOMPARE(readNow(pty), QByteArray("A 0\r\n"));
    }

    void delayNeverReturnsEarly()
    {
        SerialModule1 module;
        for (double ms : {1.0, 20.0, 200.0}) {
            QElapsedTimer t;
            t.start();
            module.DELAY(ms);
            QVERIFY(t.nsecsElapsed() >= qint64(ms * 1e6));
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "test_serial_pty.moc"
