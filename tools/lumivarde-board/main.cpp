// SPDX-License-Identifier: GPL-3.0-or-later
// lumivarde-board: a virtual board on a pseudo-terminal. The panel opens the
// slave side like a serial port; every command line it sends is decoded,
// printed with a local timestamp and, on request, logged as JSON lines.

#include "BoardDecoder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace lumi::board;

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int sig)
{
    stopSignal = sig;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// Bytes that wait this long for their LF are reported as a line without an end.
constexpr int kPendingLineMs = 1000;

// When a line arrived: taken as soon as poll wakes, before the read.
struct Stamp
{
    QDateTime wall;
    double monoMs = 0;
};

class Board
{
public:
    Board(QFile *json)
        : m_json(json)
    {
        m_clock.start();
    }

    Stamp now() const
    {
        // Microseconds, so tests can measure pauses finer than a millisecond.
        return {QDateTime::currentDateTime(), double(m_clock.nsecsElapsed() / 1000) / 1000.0};
    }

    void received(const QByteArray &chunk, const Stamp &at)
    {
        const QList<QByteArray> lines = m_splitter.feed(chunk);
        for (const QByteArray &line : lines)
            report(decodeLine(line), at);
        if (m_splitter.hasPending() && !m_pendingSince.isValid())
            m_pendingSince.start();
        if (!m_splitter.hasPending())
            m_pendingSince.invalidate();
    }

    // Milliseconds until a pending partial line counts as unreadable; -1: none waits.
    int pendingTimeout() const
    {
        if (!m_pendingSince.isValid())
            return -1;
        return int(qMax<qint64>(0, kPendingLineMs - m_pendingSince.elapsed()));
    }

    void flushPending()
    {
        if (m_splitter.hasPending())
            report(decodeLine(m_splitter.takePending()), now());
        m_pendingSince.invalidate();
    }

    void finish()
    {
        flushPending();
        std::printf("lumivarde-board: final state\n");
        for (const QString &line : m_state.describe())
            std::printf("  %s\n", qPrintable(line));
        if (m_json) {
            QJsonObject o{{QStringLiteral("kind"), QStringLiteral("final")},
                          {QStringLiteral("state"), m_state.toJson()}};
            stamp(o, now());
            write(o);
        }
    }

private:
    static void stamp(QJsonObject &o, const Stamp &at)
    {
        o.insert(QStringLiteral("time"), at.wall.toString(QStringLiteral("HH:mm:ss.zzz")));
        o.insert(QStringLiteral("epoch_ms"), double(at.wall.toMSecsSinceEpoch()));
        o.insert(QStringLiteral("mono_ms"), at.monoMs);
    }

    void write(const QJsonObject &o)
    {
        m_json->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_json->flush();
    }

    void report(const Decoded &d, const Stamp &at)
    {
        m_state.apply(d);
        const QString time = at.wall.toString(QStringLiteral("HH:mm:ss.zzz"));
        if (d.kind == Kind::Unreadable)
            std::printf("%s  ??   unreadable, %s: %s\n", qPrintable(time), qPrintable(d.meaning),
                        qPrintable(hexBytes(d.bytes)));
        else
            std::printf("%s  %s   %s\n", qPrintable(time), d.text.toLatin1().constData(), qPrintable(d.meaning));
        std::fflush(stdout);
        if (!m_json)
            return;
        QJsonObject o{{QStringLiteral("kind"), QString::fromLatin1(kindName(d.kind))},
                      {QStringLiteral("text"), d.text},
                      {QStringLiteral("hex"), hexBytes(d.bytes)},
                      {QStringLiteral("meaning"), d.meaning}};
        if (d.kind != Kind::Unreadable && d.kind != Kind::OutputSwitch)
            o.insert(QStringLiteral("value"), d.value);
        if (d.output)
            o.insert(QStringLiteral("output"), QString(QLatin1Char(d.output)));
        if (d.kind == Kind::OutputSwitch)
            o.insert(QStringLiteral("on"), d.on);
        stamp(o, at);
        write(o);
    }

    QFile *m_json;
    LineSplitter m_splitter;
    BoardState m_state;
    QElapsedTimer m_clock;
    QElapsedTimer m_pendingSince;
};

// A symbolic link with a stable name, replaced atomically.
bool makeLink(const QString &linkPath, const QString &target)
{
    // Replaces an earlier board's link, never a file of the operator's.
    const QFileInfo existing(linkPath);
    if (existing.exists() && !existing.isSymLink()) {
        errno = EEXIST;
        return false;
    }
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray temp = link + ".new";
    ::unlink(temp.constData());
    if (::symlink(QFile::encodeName(target).constData(), temp.constData()) != 0)
        return false;
    if (::rename(temp.constData(), link.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

void removeLink(const QString &linkPath, const QString &target)
{
    // Only our own link: a second board may have taken the name since.
    if (QFileInfo(linkPath).symLinkTarget() == target)
        ::unlink(QFile::encodeName(linkPath).constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivarde-board"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMIVARDE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual Lumivarde board on a pseudo-terminal: prints every command line\n"
        "the panel sends."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption linkOption(QStringLiteral("link"),
                                        QStringLiteral("Keep a symbolic link <path> to the device while running."),
                                        QStringLiteral("path"));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Write the decoded lines as JSON lines to <file>."),
                                        QStringLiteral("file"));
    parser.addOption(linkOption);
    parser.addOption(jsonOption);
    // A usage error ends with 2, as for the panel; process() then answers
    // --help, --help-all and --version.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "lumivarde-board: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    parser.process(app);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "lumivarde-board: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Raw, so CR and LF arrive as sent. The slave stays open here so the pair
    // outlives every close and reopen by the panel.
    termios tio;
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QString device = QString::fromLocal8Bit(name);

    QFile json;
    if (parser.isSet(jsonOption)) {
        json.setFileName(parser.value(jsonOption));
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "lumivarde-board: cannot write %s: %s\n", qPrintable(json.fileName()),
                         qPrintable(json.errorString()));
            return 1;
        }
    }

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const QString linkPath = parser.value(linkOption);
    if (!linkPath.isEmpty() && !makeLink(linkPath, device)) {
        std::fprintf(stderr, "lumivarde-board: cannot make the link %s: %s\n", qPrintable(linkPath),
                     std::strerror(errno));
        return 1;
    }

    std::printf("lumivarde-board: board on %s", qPrintable(device));
    if (!linkPath.isEmpty())
        std::printf(" (link %s)", qPrintable(linkPath));
    std::printf("; Ctrl+C ends it\n");

    Board board(json.isOpen() ? &json : nullptr);
    while (!stopSignal) {
        pollfd fds[2] = {{master, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, board.pendingTimeout());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "lumivarde-board: poll: %s\n", std::strerror(errno));
            break;
        }
        if (ready == 0) {
            board.flushPending();
            continue;
        }
        if (fds[1].revents)
            break;
        if (fds[0].revents & POLLIN) {
            const Stamp at = board.now();
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                board.received(QByteArray(buf, n), at);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No slave open (cannot happen while we hold ours): wait for the panel.
            ::usleep(100 * 1000);
        }
    }

    board.finish();
    if (!linkPath.isEmpty())
        removeLink(linkPath, device);
    ::close(master);
    ::close(slave);
    return 0;
}
