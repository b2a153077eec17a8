// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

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
    std::optional<ListenAddress> rigctld; // set when --rigctld was given
    bool inConfigFolder = false;          // --in-config-folder: run in the configuration folder
};

// Reads the program's arguments (argv[0] first). Qt's own options
// (-platform, -style, ...) are left for QApplication and skipped here.
CommandLine parseCommandLine(const QStringList &arguments);

// "[ADDRESS:]PORT", "[IPv6]:PORT"; empty gives 127.0.0.1:4532.
std::optional<ListenAddress> parseListenAddress(const QString &value);

} // namespace lumi
