// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace lumi {

// Where the rigctld server listens.
struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
    QString text() const;
};

inline constexpr quint16 kRigctldDefaultPort = 4532;

struct CommandLine
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString text;                         // help, version or error text to print
    QString brief;                        // the help's short form, for a message box
    std::optional<ListenAddress> rigctld; // set when --rigctld was given
    bool inConfigFolder = false;          // --in-config-folder: run in the configuration folder
    // This run's beacon schedule, over the saved one: --beacon-bands (metres,
    // in the presets' order), --beacon-percent; --arm arms it once shown.
    std::optional<QList<int>> beaconBands;
    std::optional<int> beaconPercent;
    // --beacon-power (dBm), --beacon-interval (minutes), --beacon-dial (Hz,
    // the plain beacon's): over the schedule file's and the window's.
    std::optional<QString> beaconPower;
    std::optional<int> beaconInterval;
    std::optional<qint64> beaconDial;
    bool arm = false;
    bool reopenPort = false; // --reopen-port: as the menu's check item Reopen the port when it is back
    bool logStatus = false; // --log-status: the status line's text on standard error as it changes
    // --callsign: this run's station callsign (checked, upper case), over
    // the kept one; --spots-url: the WSPR database's address (http or https).
    std::optional<QString> callsign;
    QUrl spotsUrl;
};

// Reads the program's arguments (argv[0] first). Qt's own options
// (-platform, -style, ...) are left for QApplication and skipped here.
CommandLine parseCommandLine(const QStringList &arguments);

// "[ADDRESS:]PORT", "[IPv6]:PORT"; empty gives 127.0.0.1:4532. An IPv4
// address is four decimal numbers ("1" or "127.1" are refused, not read as
// 0.0.0.1 or 127.0.0.1).
std::optional<ListenAddress> parseListenAddress(const QString &value);

// What to do when the server cannot listen at `where` (after the reason the
// system gave), with an option that can work.
QString listenAdvice(const ListenAddress &where, QAbstractSocket::SocketError error);

} // namespace lumi
