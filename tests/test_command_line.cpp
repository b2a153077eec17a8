// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "PanelProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using lumi::CommandLine;
using lumi::ListenAddress;
using lumi::test::PanelProcess;

Q_DECLARE_METATYPE(CommandLine::Action)

// The program's options: what each argument list asks for, and that --help,
// --version and errors run without a display and touch no file.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void actions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("rigctld"); // listen address, empty for none
        using A = CommandLine::Action;
        const auto row = [](const char *name, QStringList args, A action, const char *rigctld = "") {
            QTest::newRow(name) << args << action << QString::fromLatin1(rigctld);
        };
        row("nothing", {}, A::Run);
        row("--help", {"--help"}, A::Help);
        row("-h", {"-h"}, A::Help);
        row("--version", {"--version"}, A::Version);
        row("-v", {"-v"}, A::Version);
        row("help wins over a bad option value", {"--rigctld=x", "--help"}, A::Help);
        row("unknown long", {"--bogus"}, A::Error);
        row("unknown short", {"-x"}, A::Error);
        row("positional", {"Lumivarde.ini"}, A::Error);
        row("Qt's -platform with value", {"-platform", "offscreen"}, A::Run);
        row("Qt's --platform=", {"--platform=offscreen"}, A::Run);
        row("Qt's -style= and -reverse", {"-style=fusion", "-reverse"}, A::Run);
        row("Qt option then help", {"-platform", "offscreen", "--version"}, A::Version);
        row("rigctld default", {"--rigctld"}, A::Run, "127.0.0.1:4532");
        row("rigctld port", {"--rigctld=4533"}, A::Run, "127.0.0.1:4533");
        row("rigctld port as next argument", {"--rigctld", "4533"}, A::Run, "127.0.0.1:4533");
        row("rigctld bare then option", {"--rigctld", "-platform", "offscreen"}, A::Run, "127.0.0.1:4532");
        row("rigctld address", {"--rigctld=0.0.0.0:4532"}, A::Run, "0.0.0.0:4532");
        row("rigctld localhost", {"--rigctld=localhost:5000"}, A::Run, "127.0.0.1:5000");
        row("rigctld IPv6", {"--rigctld=[::1]:4532"}, A::Run, "[::1]:4532");
        row("rigctld highest port", {"--rigctld=65535"}, A::Run, "127.0.0.1:65535");
        row("rigctld port 0", {"--rigctld=0"}, A::Error);
        row("rigctld port too big", {"--rigctld=65536"}, A::Error);
        row("rigctld signed port", {"--rigctld=+4532"}, A::Error);
        row("rigctld no port", {"--rigctld=127.0.0.1:"}, A::Error);
        row("rigctld no address", {"--rigctld=:4532"}, A::Error);
        row("rigctld host name", {"--rigctld=example.org:4532"}, A::Error);
        row("rigctld IPv6 without brackets", {"--rigctld=::1:4532"}, A::Error);
        row("rigctld twice", {"--rigctld=1", "--rigctld=2"}, A::Error);
        // An IPv4 address is four decimal numbers, not a shorter form read as another address.
        row("rigctld private address", {"--rigctld=10.0.0.1:4532"}, A::Run, "10.0.0.1:4532");
        row("rigctld IPv4 in IPv6", {"--rigctld=[::ffff:127.0.0.1]:4532"}, A::Run, "[::ffff:127.0.0.1]:4532");
        row("rigctld one number", {"--rigctld=1:4532"}, A::Error);
        row("rigctld two numbers", {"--rigctld=127.1:4532"}, A::Error);
        row("rigctld three numbers", {"--rigctld=192.168.1:4532"}, A::Error);
        row("rigctld five numbers", {"--rigctld=1.2.3.4.5:4532"}, A::Error);
        row("rigctld octal", {"--rigctld=010.0.0.1:4532"}, A::Error);
        row("rigctld hex", {"--rigctld=0x7f.0.0.1:4532"}, A::Error);
        row("rigctld past 255", {"--rigctld=127.0.0.256:4532"}, A::Error);
        row("rigctld empty part", {"--rigctld=127..0.1:4532"}, A::Error);
    }
    void actions()
    {
        QFETCH(QStringList, args);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, rigctld);
        const CommandLine c = lumi::parseCommandLine(QStringList{"lumivarde"} + args);
        QCOMPARE(c.action, action);
        QCOMPARE(c.rigctld ? c.rigctld->text() : QString(), rigctld);
        if (action == CommandLine::Action::Error)
            QVERIFY2(c.text.startsWith("lumivarde: ") && c.text.contains("--help"), qPrintable(c.text));
    }

    // The real program, with no display at all: it must answer, exit and leave
    // the folder as it was (no settings file written, no port touched).
    void programAnswersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("stdoutStart");
        QTest::addColumn<QByteArray>("stderrStart");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: lumivarde [options]\n") << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("lumivarde 0.1.0\n") << QByteArray();
        QTest::newRow("unknown") << QStringList{"--frequency=7"} << 2 << QByteArray()
                                 << QByteArray("lumivarde: Unknown option 'frequency'.\n");
        QTest::newRow("bad rigctld") << QStringList{"--rigctld=99999"} << 2 << QByteArray()
                                     << QByteArray("lumivarde: --rigctld=99999: expected [ADDRESS:]PORT");
        QTest::newRow("rigctld address of one number")
            << QStringList{"--rigctld=1:4532"} << 2 << QByteArray()
            << QByteArray("lumivarde: --rigctld=1:4532: expected [ADDRESS:]PORT");
    }
    void programAnswersWithoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, stdoutStart);
        QFETCH(QByteArray, stderrStart);
        QVERIFY2(!PanelProcess::program().isEmpty(), "LUMIVARDE_BIN names no program");

        PanelProcess panel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        panel.process().setProcessEnvironment(env);
        QVERIFY(panel.start(args));
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.process().exitCode(), exitCode);
        const QByteArray out = panel.process().readAllStandardOutput();
        const QByteArray err = panel.process().readAllStandardError();
        QVERIFY2(stdoutStart.isEmpty() ? out.isEmpty() : out.startsWith(stdoutStart), out.constData());
        QVERIFY2(stderrStart.isEmpty() ? err.isEmpty() : err.startsWith(stderrStart), err.constData());
        QCOMPARE(panel.settings(), QByteArray("<missing>"));
        QCOMPARE(QDir(QFileInfo(panel.settingsPath()).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // Both programs' --help in an 80-column terminal, and the panel's short
    // form for a message box: within 79 columns, naming each option the
    // whole text names.
    void helpFitsEightyColumns()
    {
        const CommandLine help = lumi::parseCommandLine({"lumivarde", "--help"});
        QStringList texts{help.text, help.brief};
        for (const QString &env : {"LUMIVARDE_BIN", "LUMIVARDE_BOARD_BIN"}) {
            // Started by its bare name, as from PATH (the board's usage line names argv[0]).
            const QFileInfo bin(qEnvironmentVariable(qPrintable(env)));
            QProcess program;
            program.setWorkingDirectory(bin.path());
            program.start("./" + bin.fileName(), {"--help"});
            QVERIFY2(program.waitForFinished(10000), qPrintable(env));
            QCOMPARE(program.exitCode(), 0);
            texts << QString::fromLocal8Bit(program.readAllStandardOutput());
        }
        QCOMPARE(texts[2], help.text);
        for (const QString &text : texts) {
            QVERIFY(text.count(u'\n') > 3);
            for (const QString &line : text.split(u'\n'))
                QVERIFY2(line.size() <= 79, qPrintable(QString("%1 columns: %2").arg(line.size()).arg(line)));
        }
        // The options at the start of their lines, as "  -h, --help  ".
        const auto options = [](const QString &text) {
            static const QRegularExpression option(QStringLiteral("^  (-[^ ]+(?:, -[^ ]+)?)  "));
            QStringList names;
            for (const QString &line : text.split(u'\n'))
                if (const QRegularExpressionMatch m = option.match(line); m.hasMatch())
                    names << m.captured(1);
            return names;
        };
        QVERIFY(options(help.text).contains("--log-status"));
        QCOMPARE(options(help.brief), options(help.text));
    }

    // A TCP port that is taken: status 2 with the address, before the board's
    // port is opened or the settings file written.
    void takenPortExitsWithStatus2()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        PanelProcess panel;
        QVERIFY(panel.start({QStringLiteral("--rigctld=%1").arg(other.serverPort())}));
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitCode(), 2);
        const QByteArray err = panel.process().readAllStandardError();
        QVERIFY2(err.contains("lumivarde: cannot serve rigctld on 127.0.0.1:" + QByteArray::number(other.serverPort())),
                 err.constData());
        QVERIFY2(err.contains("another port"), err.constData());
        QCOMPARE(panel.settings(), QByteArray("<missing>"));
    }

    // What the operator is told when the server cannot listen: an option that can work.
    void listenAdvice_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QAbstractSocket::SocketError>("error");
        QTest::addColumn<QString>("advice");
        using E = QAbstractSocket;
        const auto row = [](const char *name, const char *where, E::SocketError error, const char *advice) {
            QTest::newRow(name) << QString(where) << error << QString(advice);
        };
        row("taken", "4532", E::AddressInUseError,
            "Is another rigctld or panel using it? Stop it, or choose another port, e.g. --rigctld=4533.");
        row("taken, the highest port", "65535", E::AddressInUseError,
            "Is another rigctld or panel using it? Stop it, or choose another port, e.g. --rigctld=4533.");
        row("taken on an address", "192.168.1.5:4532", E::AddressInUseError,
            "Is another rigctld or panel using it? Stop it, or choose another port, e.g. --rigctld=192.168.1.5:4533.");
        row("privileged", "80", E::SocketAccessError,
            "Ports below 1024 are for programs started by the system's administrator; choose a port above 1023, "
            "e.g. --rigctld=4532.");
        row("privileged, the highest", "1023", E::SocketAccessError,
            "Ports below 1024 are for programs started by the system's administrator; choose a port above 1023, "
            "e.g. --rigctld=4532.");
        row("privileged on an address", "[::1]:443", E::SocketAccessError,
            "Ports below 1024 are for programs started by the system's administrator; choose a port above 1023, "
            "e.g. --rigctld=[::1]:4532.");
        row("refused above 1023", "5000", E::SocketAccessError,
            "This system does not let the panel listen there; choose another port, e.g. --rigctld=5001.");
        row("not this machine's address", "192.0.2.1:4532", E::SocketAddressNotAvailableError,
            "192.0.2.1 is not an address of this machine; give one of its own, or leave the address out to "
            "listen on 127.0.0.1, e.g. --rigctld=4532.");
    }
    void listenAdvice()
    {
        QFETCH(QString, where);
        QFETCH(QAbstractSocket::SocketError, error);
        QFETCH(QString, advice);
        const std::optional<ListenAddress> address = lumi::parseListenAddress(where);
        QVERIFY(address);
        QCOMPARE(lumi::listenAdvice(*address, error), advice);
    }

    // As an ordinary user the system refuses a port below 1024: the real
    // program ends with status 2 and names a port above 1023 (not 81).
    void privilegedPortAsOrdinaryUser()
    {
#ifndef Q_OS_UNIX
        QSKIP("ports below 1024 are kept for the administrator on Unix");
#else
        QFile start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
        if (start.open(QIODevice::ReadOnly) && start.readAll().trimmed().toInt() <= 80)
            QSKIP("this system lets every user listen on port 80");
        QString program = PanelProcess::program();
        QVERIFY2(!program.isEmpty(), "LUMIVARDE_BIN names no program");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QStringList args{QStringLiteral("--rigctld=80")};
        if (::geteuid() == 0) { // as nobody, without root's capabilities
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            QVERIFY2(!setpriv.isEmpty(), "setpriv is missing (Debian package util-linux)");
            const QStringList asNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
            // The program itself must start for nobody: under qemu-user its
            // libraries may lie in a folder only root may enter.
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(setpriv, asNobody + QStringList{program, QStringLiteral("--version")});
            if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                QSKIP("the build cannot be run by the user nobody");
            args = asNobody + QStringList{program} + args;
            program = setpriv;
        }
        QProcess p;
        p.setWorkingDirectory(QDir::tempPath());
        p.setProcessEnvironment(env);
        p.start(program, args);
        QVERIFY(p.waitForFinished(10000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(err.contains("lumivarde: cannot serve rigctld on 127.0.0.1:80: "), err.constData());
        QVERIFY2(err.contains("choose a port above 1023, e.g. --rigctld=4532.\n"), err.constData());
        QVERIFY2(!err.contains("--rigctld=81"), err.constData());
#endif
    }

    // Any other address than loopback is said once on standard error.
    void openAddressIsSaid()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
            port = probe.serverPort();
        }
        PanelProcess panel;
        QVERIFY(panel.start({QStringLiteral("--rigctld=0.0.0.0:%1").arg(port)}));
        // The warning comes before the signal handlers; the port's fact after them.
        QVERIFY(panel.waitForPortFact());
        const QByteArray warning = "lumivarde: rigctld on 0.0.0.0:" + QByteArray::number(port)
                                   + ": every machine that reaches this address can tune the board.\n";
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += panel.process().readAllStandardError()).contains(warning), 5000);
        panel.signal(SIGTERM);
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitCode(), 0);
        err += panel.process().readAllStandardError();
        QCOMPARE(err.count(warning), 1);
    }

    // The beacon's options: this run's bands (in the presets' order), share
    // and arming; a value that cannot be used is an error that says why.
    void beaconOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("bands"); // "-" for not given
        QTest::addColumn<int>("percent");   // 0 for not given
        QTest::addColumn<bool>("arm");
        QTest::addColumn<QString>("error"); // part of the error text; empty: none
        const auto row = [](const char *name, QStringList args, const char *bands, int percent, bool arm,
                            const char *error = "") {
            QTest::newRow(name) << args << QString::fromLatin1(bands) << percent << arm << QString::fromLatin1(error);
        };
        row("none", {}, "-", 0, false);
        row("bands", {"--beacon-bands=40,30,20"}, "40 30 20", 0, false);
        row("bands in any order", {"--beacon-bands=20,160,40"}, "160 40 20", 0, false);
        row("bands as next argument", {"--beacon-bands", "10"}, "10", 0, false);
        row("no band: no hopping", {"--beacon-bands="}, "", 0, false);
        row("every band", {"--beacon-bands=10,12,15,17,20,30,40,60,80,160"}, "160 80 60 40 30 20 17 15 12 10", 0, false);
        row("percent", {"--beacon-percent=25"}, "-", 25, false);
        row("percent 1 and 100", {"--beacon-percent=1"}, "-", 1, false);
        row("percent 100", {"--beacon-percent=100"}, "-", 100, false);
        row("arm", {"--arm"}, "-", 0, true);
        row("all three", {"--arm", "--beacon-bands=40,20", "--beacon-percent=50"}, "40 20", 50, true);
        row("a broadcast band", {"--beacon-bands=40,41"}, "-", 0, false, "'41' is no WSPR band preset");
        row("with the unit", {"--beacon-bands=40m"}, "-", 0, false, "'40m' is no WSPR band preset");
        row("an empty item", {"--beacon-bands=40,,20"}, "-", 0, false, "an empty item between commas");
        // What the schedule file refuses, the options refuse.
        row("a band twice", {"--beacon-bands=40,40"}, "-", 0, false, "40 is listed twice");
        row("a leading zero", {"--beacon-bands=040"}, "-", 0, false, "'040' has a leading zero");
        row("a leading blank", {"--beacon-bands= 40"}, "-", 0, false, "' 40' has a blank");
        row("a blank after a comma", {"--beacon-bands=40, 20"}, "-", 0, false, "' 20' has a blank");
        row("percent with a blank", {"--beacon-percent= 50"}, "-", 0, false, "' 50' has a blank");
        row("percent with a leading zero", {"--beacon-percent=050"}, "-", 0, false, "'050' has a leading zero");
        // A long value is quoted short, once.
        row("100 KB of bands", {"--beacon-bands=" + QString(100000, u'4')}, "-", 0, false,
            qPrintable("--beacon-bands: '" + QString(57, u'4') + "...' is no WSPR band preset;"));
        row("100 KB of percent", {"--beacon-percent=" + QString(100000, u'5')}, "-", 0, false,
            qPrintable("--beacon-percent: '" + QString(57, u'5') + "...' is no whole number from 1 to 100;"));
        row("bands twice", {"--beacon-bands=40", "--beacon-bands=20"}, "-", 0, false, "more than once");
        row("percent 0", {"--beacon-percent=0"}, "-", 0, false, "from 1 to 100");
        row("percent 101", {"--beacon-percent=101"}, "-", 0, false, "from 1 to 100");
        row("percent with a sign", {"--beacon-percent=-5"}, "-", 0, false, "from 1 to 100");
        row("percent with a fraction", {"--beacon-percent=12.5"}, "-", 0, false, "from 1 to 100");
        row("percent empty", {"--beacon-percent="}, "-", 0, false, "from 1 to 100");
        row("arm with a value", {"--arm=yes"}, "-", 0, false, "arm");
    }
    // The kept values' options: this run's power, interval and dial, as the file takes them.
    void keptValueOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("got"); // power interval dial, "-" for not given
        QTest::addColumn<QString>("error");
        const auto row = [](const char *name, QStringList args, const char *got, const char *error = "") {
            QTest::newRow(name) << args << QString::fromLatin1(got) << QString::fromLatin1(error);
        };
        row("none", {}, "- - -");
        row("all three", {"--beacon-power=10", "--beacon-interval=4", "--beacon-dial=14095600"}, "10 4 14095600");
        row("0 dBm, an hour", {"--beacon-power=0", "--beacon-interval=60"}, "0 60 -");
        row("power no level", {"--beacon-power=11"}, "", "--beacon-power: '11' is no WSPR power level");
        row("power with the unit", {"--beacon-power=10dBm"}, "", "'10dBm' is no WSPR power level");
        row("power twice", {"--beacon-power=10", "--beacon-power=13"}, "", "--beacon-power given more than once");
        row("odd interval", {"--beacon-interval=5"}, "", "'5' is no even number of minutes from 2 to 60");
        row("dial in kHz", {"--beacon-dial=14095.6"}, "", "--beacon-dial: '14095.6' is no dial the bars reach");
        row("dial off the 20 Hz steps", {"--beacon-dial=14095601"}, "", "in steps of 20");
        row("100 KB of dial", {"--beacon-dial=" + QString(100000, u'7')}, "",
            qPrintable("--beacon-dial: '" + QString(57, u'7') + "...' is no dial"));
    }
    void keptValueOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, got);
        QFETCH(QString, error);
        const CommandLine c = lumi::parseCommandLine(QStringList{"lumivarde"} + args);
        if (!error.isEmpty()) {
            QCOMPARE(c.action, CommandLine::Action::Error);
            QVERIFY2(c.text.contains(error), qPrintable(c.text.left(1000)));
            QVERIFY2(c.text.size() < 400, qPrintable(c.text.left(1000)));
            return;
        }
        QCOMPARE(c.action, CommandLine::Action::Run);
        const QString power = c.beaconPower.value_or(QStringLiteral("-"));
        const QString interval = c.beaconInterval ? QString::number(*c.beaconInterval) : QStringLiteral("-");
        const QString dial = c.beaconDial ? QString::number(*c.beaconDial) : QStringLiteral("-");
        QCOMPARE(QStringList({power, interval, dial}).join(u' '), got);
    }

    void beaconOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, bands);
        QFETCH(int, percent);
        QFETCH(bool, arm);
        QFETCH(QString, error);
        const CommandLine c = lumi::parseCommandLine(QStringList{"lumivarde"} + args);
        if (!error.isEmpty()) {
            QCOMPARE(c.action, CommandLine::Action::Error);
            QVERIFY2(c.text.contains(error), qPrintable(c.text.left(1000)));
            QVERIFY2(c.text.size() < 400, qPrintable(c.text.left(1000)));
            return;
        }
        QCOMPARE(c.action, CommandLine::Action::Run);
        QString got = QStringLiteral("-");
        if (c.beaconBands) {
            QStringList numbers;
            for (int b : *c.beaconBands)
                numbers << QString::number(b);
            got = numbers.join(u' ');
        }
        QCOMPARE(got, bands);
        QCOMPARE(c.beaconPercent.value_or(0), percent);
        QCOMPARE(c.arm, arm);
    }

    // A bad beacon value ends the real program with status 2 before anything is opened.
    void badBeaconValueEndsBeforeAnythingIsOpened_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("band") << "--beacon-bands=40,41";
        QTest::newRow("percent") << "--beacon-percent=0";
    }
    void badBeaconValueEndsBeforeAnythingIsOpened()
    {
        QFETCH(QString, arg);
        PanelProcess panel;
        QVERIFY(panel.start({arg, "--rigctld=1"}));
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitCode(), 2);
        const QByteArray err = panel.process().readAllStandardError();
        QVERIFY2(err.startsWith("lumivarde: " + arg.section(u'=', 0, 0).toLatin1() + ": "), err.constData());
        QCOMPARE(panel.settings(), QByteArray("<missing>"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
