// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/ConfigFolder.h"
#include "app/Panel.h"
#include "app/PanelSpots.h"
#include "app/Tell.h"
#ifdef Q_OS_WIN
#include "app/WinProgram.h"
#endif
#include "common/Clock.h"
#include "link/SerialModule1.h"
#include "rigctl/RigAdapter.h"
#include "rigctl/RigctlServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = number == SIGUSR1 ? 2 : 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// Ctrl+C and logout close the window like its close button, so the port text
// is saved and the port released. SIGUSR1 (the service's reload) calls reload.
void followSignals(QWidget &window, std::function<void()> reload)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, reload = std::move(reload)] {
        char byte = 1;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        if (byte == 2)
            reload();
        else
            window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    // Options first: --help, --version and errors need no display and touch no port or file.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const lumi::CommandLine options = lumi::parseCommandLine(arguments);
    switch (options.action) {
    case lumi::CommandLine::Action::Help:
    case lumi::CommandLine::Action::Version:
        lumi::tell(options.text, lumi::TellAs::Output, options.brief);
        return 0;
    case lumi::CommandLine::Action::Error:
        lumi::tell(options.text, lumi::TellAs::Error);
        return 2;
    case lumi::CommandLine::Action::Run:
        break;
    }
#ifdef Q_OS_WIN
    lumi::holdRunningMark();
#endif
    if (options.inConfigFolder) {
        // A panel that cannot have its folder still runs, here.
        QString why;
        if (!lumi::enterFolder(lumi::configFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()), &why))
            std::fprintf(stderr, "lumivarde: %s; Lumivarde.ini stays in %s\n", qPrintable(why),
                         qPrintable(QDir::toNativeSeparators(QDir::currentPath())));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumivarde"));
    QApplication::setDesktopFileName(QStringLiteral(LUMIVARDE_APP_ID));
#ifdef Q_OS_WIN
    QApplication::setWindowIcon(lumi::programIcon());
#endif

    lumi::SerialModule1 module;
    lumi::SystemClock clock;
    lumi::KernelClockHealth clockHealth;
    lumi::Panel panel(module, clock, QStringLiteral("Lumivarde.ini"));
    // The beacon schedule kept beside it, this run's options over it; the kept one stays as it is.
    panel.menus.setOverrides({options.beaconBands, options.beaconPercent, options.beaconPower,
                              options.beaconInterval, options.beaconDial, options.callsign});
    panel.menus.loadSchedule();

    // The rigctld server, before the port is opened: a taken TCP port ends the program untouched.
    std::unique_ptr<lumi::rigctl::RigState> rigState;
    std::unique_ptr<lumi::rigctl::RigAdapter> rigAdapter;
    std::unique_ptr<lumi::rigctl::RigctlServer> rigServer;
    if (options.rigctld) {
        const lumi::ListenAddress &where = *options.rigctld;
        rigState = std::make_unique<lumi::rigctl::RigState>(panel.dialHz());
        rigState->setOnAir(panel.airTime());
        rigAdapter = std::make_unique<lumi::rigctl::RigAdapter>(panel.form, *rigState, [&panel] { return panel.dialHz(); });
        rigServer = std::make_unique<lumi::rigctl::RigctlServer>(*rigState);
        panel.onDialMoved = [adapter = rigAdapter.get()] { adapter->barMoved(); };
        QObject::connect(rigServer.get(), &lumi::rigctl::RigctlServer::setAccepted, rigAdapter.get(),
                         &lumi::rigctl::RigAdapter::setAccepted, Qt::QueuedConnection);
        QString why;
        QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
        if (!rigServer->start(where.address, where.port, &why, &error)) {
            lumi::tell(QStringLiteral("lumivarde: cannot serve rigctld on %1: %2\n%3\n")
                           .arg(where.text(), why, lumi::listenAdvice(where, error)),
                       lumi::TellAs::Error);
            return 2;
        }
        if (!where.address.isLoopback())
            std::fprintf(stderr,
                         "lumivarde: rigctld on %s: every machine that reaches this address can tune the board.\n",
                         qPrintable(where.text()));
    }
    panel.logStarts(lumi::beaconLogPath());
    panel.watchStatus(module, clockHealth);
    if (options.reopenPort)
        panel.menus.reopenAction()->setChecked(true); // before the first open, which may find no port
    panel.status->setLogged(options.logStatus);
    if (options.logStatus)
        panel.journalStarts();
    // Who heard the beacon: only with a callsign, the option's over the kept one.
    lumi::PanelSpots spots(options.spotsUrl, clock, lumi::beaconLogPath());
    spots.watchLog(*panel.beaconLog);
    spots.tellStatus(panel.status.get());
    panel.menus.onStationChanged = [&spots](const lumi::Station &station) { spots.setStation(station); };
    panel.menus.onWhoHeardMade = [&spots](lumi::WhoHeardWindow &window) { spots.attachWindow(window); };
#ifdef Q_OS_UNIX
    followSignals(panel.form, [&panel] { panel.menus.reloadSchedule(); });
#endif
#ifdef Q_OS_WIN
    // Logoff and shutdown: Qt asks for the session's data; close like the close button.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &panel.form, [&panel] { panel.form.close(); });
#endif
    panel.fitScreen();
    panel.load();
    panel.form.show();
    spots.setStation(panel.menus.station());
    if (options.arm)
        panel.form.Command34->click(); // as the operator's click: armed, and the button green
    return app.exec();
}
