// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "beacon/ScheduleFile.h"
#include "common/Station.h"
#include "spots/SpotQuery.h"

#include <QCommandLineParser>

#ifndef LUMIVARDE_VERSION
#define LUMIVARDE_VERSION "unknown"
#endif

namespace lumi {

namespace {

// Every line of both within 79 columns, as a terminal of 80 shows them.
const char kHelp[] =
    "Usage: lumivarde [options]\n"
    "Control panel for the radio board on a serial port. The port is read from\n"
    "Lumivarde.ini in the current folder and written back there when the window\n"
    "closes.\n"
    "\n"
    "Options:\n"
    "  -h, --help                  Show this help and exit.\n"
    "  -v, --version               Show the version and exit.\n"
    "  --rigctld[=[ADDRESS:]PORT]  Serve Hamlib's rigctld network protocol, so that\n"
    "                              other programs (WSJT-X, fldigi, Gpredict,\n"
    "                              rigctl -m 2) can read and set the tuned\n"
    "                              frequency. Without a value it listens on\n"
    "                              127.0.0.1:4532; a PORT alone listens on\n"
    "                              127.0.0.1. Any other ADDRESS (IPv4, or IPv6 in\n"
    "                              brackets) lets every machine that reaches it\n"
    "                              tune the board.\n"
#ifdef Q_OS_WIN
    "  --in-config-folder          Run in %APPDATA%\\Lumivarde, made when missing,\n"
    "                              so Lumivarde.ini is kept there; the Start menu\n"
    "                              starts the panel this way.\n"
#else
    "  --in-config-folder          Run in $XDG_CONFIG_HOME/lumivarde\n"
    "                              (~/.config/lumivarde), made when missing, so\n"
    "                              Lumivarde.ini is kept there; the desktop menu\n"
    "                              starts the panel this way.\n"
#endif
    "  --beacon-bands=LIST         Hop the beacon over these WSPR bands for this\n"
    "                              run, by their captions' numbers: 160,80,60,40,\n"
    "                              30,20,17,15,12,10, each once, without blanks\n"
    "                              (e.g. 40,30,20), as the schedule file has them.\n"
    "                              Each slot uses the band all WSPR stations use\n"
    "                              in its minute when it is listed, otherwise the\n"
    "                              listed one used least recently.\n"
    "  --beacon-percent=N          Transmit in N percent of the slots (1 to 100)\n"
    "                              for this run, chosen at random; at 50 or less\n"
    "                              never in two slots in a row.\n"
    "  --beacon-power=DBM          The beacon's power text for this run, a WSPR\n"
    "                              level (0, 3, 7, 10, 13, ... 60), as power= in\n"
    "                              the schedule file has it, in place of the\n"
    "                              window's 23.\n"
    "  --beacon-interval=MINUTES   Minutes between the beacon's slots for this\n"
    "                              run, an even number from 2 to 60, as interval=\n"
    "                              has it.\n"
    "  --beacon-dial=HZ            The plain beacon's dial for this run, in Hz\n"
    "                              (e.g. 14095600): the bars are put there once\n"
    "                              the port is open, as dial= has it; with bands\n"
    "                              to hop, unused.\n"
    "  --arm                       Arm the beacon once the window is shown, as a\n"
    "                              click on \"WSPR\".\n"
    "  --reopen-port               Open the port again by itself, as \"Opnen COM\"\n"
    "                              does (DTR pulsed), within seconds of its device\n"
    "                              coming back or appearing at last, as Beacon,\n"
    "                              Reopen the port when it is back checked.\n"
    "  --log-status                Write the status line's text to standard error\n"
    "                              each time it changes, for a panel without a\n"
    "                              display (the beacon service).\n"
    "  --callsign=CALL             The station's callsign for this run, as the\n"
    "                              board sends it (letters, digits and /, at most\n"
    "                              10). With a callsign the panel asks the WSPR\n"
    "                              database who heard it (Beacon, Who heard me);\n"
    "                              without, nothing.\n"
    "  --spots-url=URL             The WSPR database's address, http:// or\n"
    "                              https:// (default https://db1.wspr.live/).\n"
    "\n"
    "Qt's own options (-platform, -style, -display, ...) are also accepted.\n"
    "\n"
    "The beacon options leave the saved schedule as it is. Before each slot the\n"
    "panel reads Lumivarde-beacon.ini again and a change applies from that slot;\n"
    "SIGUSR1 (systemctl --user reload lumivarde-beacon) reads it at once.\n"
    "\n"
    "Exit status: 0 when the window is closed, 2 for a wrong option or a server\n"
    "address that cannot be used.\n";

// The same for a message box, which shows every line and must fit the
// screen: each option in a line, and where the whole text is.
const char kHelpBrief[] =
    "Usage: lumivarde [options]\n"
    "Control panel for the radio board on a serial port.\n"
    "\n"
    "  -h, --help                  this help\n"
    "  -v, --version               the version\n"
    "  --rigctld[=[ADDRESS:]PORT]  serve Hamlib's rigctld protocol\n"
#ifdef Q_OS_WIN
    "  --in-config-folder          keep Lumivarde.ini in %APPDATA%\\Lumivarde\n"
#else
    "  --in-config-folder          keep Lumivarde.ini in ~/.config/lumivarde\n"
#endif
    "  --beacon-bands=LIST         the beacon's bands for this run\n"
    "  --beacon-percent=N          the share of its slots for this run\n"
    "  --beacon-power=DBM          the beacon's power for this run\n"
    "  --beacon-interval=MINUTES   minutes between its slots for this run\n"
    "  --beacon-dial=HZ            the plain beacon's dial for this run\n"
    "  --arm                       arm the beacon once shown\n"
    "  --reopen-port               open the port again when it is back\n"
    "  --log-status                the status line on standard error\n"
    "  --callsign=CALL             this run's callsign; asks who heard it\n"
    "  --spots-url=URL             the WSPR database's address\n"
    "\n"
#ifdef Q_OS_WIN
    "The whole text: lumivarde.exe --help in a Command Prompt\n"
    "(lumivarde.exe --help >help.txt keeps it in a file).\n";
#else
    "The whole text: lumivarde --help in a terminal.\n";
#endif

// Qt's application options, taken by QApplication from argv; true when a value follows.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true},
    {"display", true},   {"geometry", true},           {"style", true},         {"stylesheet", true},
    {"reverse", false},  {"widgetcount", false},       {"nograb", false},       {"dograb", false},
    {"sync", false},     {"qmljsdebugger", true},
};

// Returns how many arguments from `i` are Qt's (0 when argument i is not).
int qtOptionLength(const QStringList &args, qsizetype i)
{
    QString arg = args.at(i);
    if (!arg.startsWith(u'-') || arg == u"--")
        return 0;
    arg.remove(0, arg.startsWith(u"--") ? 2 : 1);
    const qsizetype eq = arg.indexOf(u'=');
    const QString name = eq < 0 ? arg : arg.left(eq);
    for (const QtOption &o : kQtOptions) {
        if (name != QLatin1String(o.name))
            continue;
        if (!o.takesValue)
            return eq < 0 ? 1 : 0;
        return eq >= 0 ? 1 : (i + 1 < args.size() ? 2 : 1);
    }
    return 0;
}

// Four decimal numbers 0 to 255 with dots between. The other forms that
// QHostAddress and inet_aton also read name another address than a person
// reads: "1" is 0.0.0.1, "127.1" is 127.0.0.1, "010.0.0.1" is octal 8.0.0.1.
bool isDottedQuad(const QString &host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p.front() == u'0'))
            return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

QString ListenAddress::text() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return host + u':' + QString::number(port);
}

std::optional<ListenAddress> parseListenAddress(const QString &value)
{
    ListenAddress result{QHostAddress(QHostAddress::LocalHost), kRigctldDefaultPort};
    if (value.isEmpty())
        return result;

    QString host;
    QString port = value;
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon >= 0) {
        host = value.left(colon);
        port = value.mid(colon + 1);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        else if (host.contains(u':'))
            return std::nullopt; // IPv6 needs brackets, or the port is ambiguous
        if (host.isEmpty())
            return std::nullopt;
    }
    if (port.isEmpty() || port.size() > 5)
        return std::nullopt;
    for (QChar c : port)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int number = port.toInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    result.port = quint16(number);

    if (!host.isEmpty()) {
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
            host = QStringLiteral("127.0.0.1");
        if (!host.contains(u':') && !isDottedQuad(host))
            return std::nullopt;
        QHostAddress address;
        if (!address.setAddress(host) || !address.scopeId().isEmpty())
            return std::nullopt;
        result.address = address;
    }
    return result;
}

QString listenAdvice(const ListenAddress &where, QAbstractSocket::SocketError error)
{
    const auto option = [&where](quint16 port) {
        ListenAddress other = where;
        other.port = port;
        return QStringLiteral("--rigctld=%1")
            .arg(where.address == QHostAddress(QHostAddress::LocalHost) ? QString::number(port) : other.text());
    };
    switch (error) {
    case QAbstractSocket::SocketAccessError:
        if (where.port < 1024)
            return QStringLiteral("Ports below 1024 are for programs started by the system's administrator; "
                                  "choose a port above 1023, e.g. %1.")
                .arg(option(kRigctldDefaultPort));
        return QStringLiteral("This system does not let the panel listen there; choose another port, e.g. %1.")
            .arg(option(where.port == 65535 ? kRigctldDefaultPort + 1 : where.port + 1));
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("%1 is not an address of this machine; give one of its own, "
                              "or leave the address out to listen on 127.0.0.1, e.g. --rigctld=%2.")
            .arg(where.address.toString())
            .arg(where.port);
    default:
        return QStringLiteral("Is another rigctld or panel using it? Stop it, or choose another port, e.g. %1.")
            .arg(option(where.port == 65535 ? kRigctldDefaultPort + 1 : where.port + 1));
    }
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size();) {
        const int qt = i == 0 ? 0 : qtOptionLength(arguments, i);
        if (qt > 0) {
            i += qt;
            continue;
        }
        // QCommandLineParser knows no optional values: a bare --rigctld means the
        // default, unless a value follows (the program takes no other arguments).
        const QString &arg = arguments.at(i);
        ++i;
        if (arg == u"--rigctld" || arg == u"-rigctld") {
            const bool valueFollows = i < arguments.size() && !arguments.at(i).startsWith(u'-');
            ours << QStringLiteral("--rigctld=") + (valueFollows ? arguments.at(i++) : QString());
            continue;
        }
        ours << arg;
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption rigctld(QStringLiteral("rigctld"), QString(), QStringLiteral("[ADDRESS:]PORT"));
    const QCommandLineOption inConfigFolder(QStringLiteral("in-config-folder"), QString());
    const QCommandLineOption beaconBands(QStringLiteral("beacon-bands"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption beaconPercent(QStringLiteral("beacon-percent"), QString(), QStringLiteral("N"));
    const QCommandLineOption beaconPower(QStringLiteral("beacon-power"), QString(), QStringLiteral("DBM"));
    const QCommandLineOption beaconInterval(QStringLiteral("beacon-interval"), QString(), QStringLiteral("MINUTES"));
    const QCommandLineOption beaconDial(QStringLiteral("beacon-dial"), QString(), QStringLiteral("HZ"));
    const QCommandLineOption arm(QStringLiteral("arm"), QString());
    const QCommandLineOption logStatus(QStringLiteral("log-status"), QString());
    const QCommandLineOption reopenPort(QStringLiteral("reopen-port"), QString());
    const QCommandLineOption callsign(QStringLiteral("callsign"), QString(), QStringLiteral("CALL"));
    const QCommandLineOption spotsUrl(QStringLiteral("spots-url"), QString(), QStringLiteral("URL"));
    parser.addOptions({help, version, rigctld, inConfigFolder, beaconBands, beaconPercent, beaconPower,
                       beaconInterval, beaconDial, arm, reopenPort, logStatus, callsign, spotsUrl});

    CommandLine result;
    const auto error = [&result](const QString &text) {
        result.action = CommandLine::Action::Error;
        result.text = QStringLiteral("lumivarde: %1\nTry 'lumivarde --help' for more information.\n").arg(text);
        return result;
    };
    if (!parser.parse(ours))
        return error(parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.text = QString::fromLatin1(kHelp);
        result.brief = QString::fromLatin1(kHelpBrief);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.text = QStringLiteral("lumivarde " LUMIVARDE_VERSION "\n");
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("unexpected argument '%1'; the panel takes options only.")
                         .arg(parser.positionalArguments().constFirst()));
    result.inConfigFolder = parser.isSet(inConfigFolder);
    result.arm = parser.isSet(arm);
    result.logStatus = parser.isSet(logStatus);
    result.reopenPort = parser.isSet(reopenPort);
    // The values the schedule file takes, no more; the value the error
    // names is quoted once and short.
    if (parser.isSet(beaconBands)) {
        const QStringList values = parser.values(beaconBands);
        if (values.size() > 1)
            return error(QStringLiteral("--beacon-bands given more than once."));
        QString why;
        result.beaconBands = ScheduleFile::parseBands(values.constFirst(), &why);
        if (!result.beaconBands)
            return error(QStringLiteral("--beacon-bands: %1; expected the numbers of the WSPR band presets' "
                                        "captions, 160,80,60,40,30,20,17,15,12,10, each once, separated by "
                                        "commas without blanks, e.g. --beacon-bands=40,30,20.")
                             .arg(why));
    }
    if (parser.isSet(beaconPercent)) {
        const QStringList values = parser.values(beaconPercent);
        if (values.size() > 1)
            return error(QStringLiteral("--beacon-percent given more than once."));
        QString why;
        const std::optional<int> percent = ScheduleFile::parsePercent(values.constFirst(), &why);
        if (!percent)
            return error(QStringLiteral("--beacon-percent: %1; expected a whole number from 1 to 100, the "
                                        "share of the slots that transmit, e.g. --beacon-percent=25.")
                             .arg(why));
        result.beaconPercent = percent;
    }
    // The values the file's power=, interval= and dial= take.
    const auto fileValue = [&](const QCommandLineOption &option, const char *expected, auto parse, auto &into) {
        const QString name = option.names().constFirst();
        const QStringList values = parser.values(option);
        if (values.size() > 1) {
            error(QStringLiteral("--%1 given more than once.").arg(name));
            return false;
        }
        QString why;
        into = parse(values.constFirst(), &why);
        if (!into) {
            error(QStringLiteral("--%1: %2; expected %3.").arg(name, why, QString::fromLatin1(expected)));
            return false;
        }
        return true;
    };
    if (parser.isSet(beaconPower)
        && !fileValue(beaconPower, "a WSPR power level in dBm, e.g. --beacon-power=10", ScheduleFile::parsePower,
                      result.beaconPower))
        return result;
    if (parser.isSet(beaconInterval)
        && !fileValue(beaconInterval, "an even number of minutes, e.g. --beacon-interval=10",
                      ScheduleFile::parseInterval, result.beaconInterval))
        return result;
    if (parser.isSet(beaconDial)
        && !fileValue(beaconDial, "the dial in Hz, e.g. --beacon-dial=14095600", ScheduleFile::parseDial,
                      result.beaconDial))
        return result;
    if (parser.isSet(callsign)) {
        const QStringList values = parser.values(callsign);
        if (values.size() > 1)
            return error(QStringLiteral("--callsign given more than once."));
        QString normal, why;
        if (!checkCallsign(values.constFirst(), &normal, &why))
            return error(QStringLiteral("--callsign=%1: %2.").arg(values.constFirst(), why));
        result.callsign = normal;
    }
    result.spotsUrl = QUrl(QString::fromLatin1(kSpotsDefaultUrl));
    if (parser.isSet(spotsUrl)) {
        const QStringList values = parser.values(spotsUrl);
        if (values.size() > 1)
            return error(QStringLiteral("--spots-url given more than once."));
        QString why;
        if (!checkSpotsUrl(values.constFirst(), &result.spotsUrl, &why))
            return error(QStringLiteral("--spots-url=%1: %2, e.g. --spots-url=https://db1.wspr.live/.")
                             .arg(values.constFirst(), why));
    }
    if (parser.isSet(rigctld)) {
        const QStringList values = parser.values(rigctld);
        if (values.size() > 1)
            return error(QStringLiteral("--rigctld given more than once."));
        result.rigctld = parseListenAddress(values.constFirst());
        if (!result.rigctld)
            return error(QStringLiteral("--rigctld=%1: expected [ADDRESS:]PORT, a port from 1 to 65535 "
                                        "and an IPv4 address of four numbers or an IPv6 address in brackets, "
                                        "e.g. --rigctld=4532 or --rigctld=127.0.0.1:4532.")
                             .arg(values.constFirst()));
    }
    return result;
}

} // namespace lumi
