// SPDX-License-Identifier: GPL-3.0-or-later
// Windows only: the port texts as COM names, and what the status line makes
// of the Win32 layer's outcomes.
#include "link/PortName.h"
#include "link/SerialModule1.h"
#include "status/PortProbe.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

using namespace lumi;

class TestComPorts : public QObject
{
    Q_OBJECT
private slots:
    void portTextNamesAComPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("device");
        QTest::newRow("digits") << "5" << "COM5";
        QTest::newRow("two digits") << "12" << "COM12";
        QTest::newRow("leading zero") << "05" << "COM5";
        QTest::newRow("COM name") << "COM7" << "COM7";
        QTest::newRow("lower case") << "com12" << "COM12";
        QTest::newRow("highest") << "256" << "COM256";
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("beyond the ports") << "257" << "";
        QTest::newRow("COM0") << "COM0" << "";
        QTest::newRow("a Linux name") << "ttyUSB0" << "";
        QTest::newRow("a disk") << "PhysicalDrive0" << "";
        // The device name, as the guide writes the port Windows opens.
        QTest::newRow("device name") << "\\\\.\\COM5" << "COM5";
        QTest::newRow("device name, lower case") << "\\\\.\\com12" << "COM12";
        QTest::newRow("device name without COM") << "\\\\.\\5" << "";
        QTest::newRow("another device name") << "\\\\?\\COM5" << "";
        QTest::newRow("a device path") << "\\\\.\\PhysicalDrive0" << "";
        QTest::newRow("a file") << "C:\\notes.txt" << "";
        QTest::newRow("printer") << "LPT1" << "";
        QTest::newRow("line break") << "5\n" << "";
        // Blanks a paste brings along.
        QTest::newRow("trailing blank") << "5 " << "COM5";
        QTest::newRow("COM name, trailing blank") << "COM5 " << "COM5";
        QTest::newRow("blanks and a tab around") << " \tCOM5  " << "COM5";
        QTest::newRow("blank inside") << "COM 5" << "";
        QTest::newRow("empty") << "" << "";
    }
    void portTextNamesAComPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, device);
        QCOMPARE(deviceForPortText(text), device);
    }

    void statusSaysWhatTheOpenMet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("no such port") << "7" << int(ERROR_FILE_NOT_FOUND) << int(PortState::NoSuchPort)
                                      << "No port COM7: there are COM1, COM3";
        QTest::newRow("held: access denied") << "3" << int(ERROR_ACCESS_DENIED) << int(PortState::Held)
                                             << "COM3 is in use by another program";
        QTest::newRow("held: sharing") << "COM3" << int(ERROR_SHARING_VIOLATION) << int(PortState::Held)
                                       << "COM3 is in use by another program";
        QTest::newRow("other") << "3" << int(ERROR_GEN_FAILURE) << int(PortState::CannotOpen)
                               << "COM3 did not open: " + windowsErrorText(ERROR_GEN_FAILURE);
        QTest::newRow("no COM name") << "ttyUSB0" << 0 << int(PortState::NotADevice)
                                     << "\"ttyUSB0\" names no serial port";
    }
    void statusSaysWhatTheOpenMet()
    {
        QFETCH(QString, text);
        QFETCH(int, error);
        QFETCH(int, state);
        QFETCH(QString, line);
        OpenAttempt attempt{text, deviceForPortText(text)};
        attempt.systemError = DWORD(error);
        attempt.errorText = windowsErrorText(DWORD(error));
        PortFacts facts = probePort(attempt);
        facts.present = {"COM1", "COM3"};
        QCOMPARE(int(portState(facts)), state);
        const StatusFact fact = describePort(facts);
        QVERIFY(fact.problem);
        QCOMPARE(fact.text, line);
        // Where the port is not there, the detail names those that are.
        if (state != int(PortState::Held))
            QVERIFY(fact.detail.contains("COM1, COM3"));
    }

    void systemWordsAreTheSystemsOwn()
    {
        const QString words = windowsErrorText(ERROR_FILE_NOT_FOUND);
        QVERIFY(!words.isEmpty());
        QVERIFY2(!words.startsWith("system error"), qPrintable(words));
        QVERIFY(!words.endsWith(u'.') && !words.endsWith(u'\n'));
    }

    // The real Win32 layer on a port that is not there: nothing opens, the
    // status line names the port and the ones Windows lists, and the
    // commands that follow go nowhere without blocking.
    void absentPortOpensNothing()
    {
        SerialModule1 module;
        QSignalSpy tried(&module, &SerialModule1::openTried);
        module.OPENCOM("COM250:9600, N, 8, 1");
        QCOMPARE(tried.size(), 1);
        QVERIFY(!module.isOpen());
        QCOMPARE(module.lastOpen().device, QString("COM250"));
        QCOMPARE(module.lastOpen().systemError, DWORD(ERROR_FILE_NOT_FOUND));
        const StatusFact fact = describePort(probePort(module.lastOpen()));
        QCOMPARE(fact.state, PortState::NoSuchPort);
        QVERIFY2(fact.text.startsWith("No port COM250: "), qPrintable(fact.text));
        QElapsedTimer t;
        t.start();
        module.DTR(1);
        for (char c : QByteArray("f 7038000\r\n"))
            module.SENDBYTE(c);
        module.DTR(0);
        module.CLOSECOM();
        QVERIFY(t.elapsed() < 100);
    }

    void delayNeverEndsEarly()
    {
        SerialModule1 module;
        for (double ms : {1.0, 20.0, 50.0}) {
            QElapsedTimer t;
            t.start();
            module.DELAY(ms);
            QVERIFY2(t.nsecsElapsed() >= qint64(ms * 1e6), qPrintable(QString::number(ms)));
        }
    }
};

QTEST_GUILESS_MAIN(TestComPorts)
#include "test_com_ports.moc"
