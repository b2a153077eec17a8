// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortHolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lumi {

namespace {

QString nameOfProcess(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool isRunning(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Where Qt SerialPort and the UUCP tools keep lock files, in Qt's order.
const char *const kLockDirs[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                 "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

QStringList lockFilesOf(const QString &device)
{
    // Qt and lockdev name it after the device below /dev with "_" for "/";
    // tools that take the device's last name alone write that.
    QString below = device.startsWith(QStringLiteral("/dev/")) ? device.mid(5) : device;
    const QString base = QFileInfo(device).fileName();
    below.replace(u'/', u'_');
    QStringList names{below};
    if (base != below && !base.isEmpty())
        names << base;
    QStringList out;
    for (const char *dir : kLockDirs)
        for (const QString &name : names)
            out << QString::fromLatin1(dir) + QStringLiteral("/LCK..") + name;
    return out;
}

// The pid a lock file names: ten ASCII digits and a newline (the UUCP form),
// Qt's "pid\napp\nhost\n", or the pid as the machine's int (the old binary form).
std::optional<qint64> pidInLock(const QByteArray &bytes)
{
    if (bytes.size() == qsizetype(sizeof(int))) {
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && ((c >= '0' && c <= '9') || c == ' ' || c == '\n');
        if (!ascii) {
            int pid = 0;
            std::memcpy(&pid, bytes.constData(), sizeof pid);
            return pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
        }
    }
    bool ok = false;
    const qint64 pid = bytes.left(bytes.indexOf('\n')).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

// Reads the lock files of the device; removes those whose process has ended
// when `staleLeft` is given, and names there one it may not remove.
ProcessName readLocks(const QString &device, QString *staleLeft = nullptr)
{
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &path : lockFilesOf(device)) {
        QFile lock(path);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const std::optional<qint64> pid = pidInLock(lock.read(256));
        lock.close();
        if (!pid || *pid == self)
            continue;
        if (isRunning(*pid))
            return {*pid, nameOfProcess(*pid)};
        // Its program has ended: the next user takes it, where the folder lets us.
        if (staleLeft && !QFile::remove(path) && QFile::exists(path) && staleLeft->isEmpty())
            *staleLeft = path;
    }
    return {};
}

// The pseudo-terminal number a descriptor of its multiplexer leads to, or -1.
int masterIndex(const QByteArray &fdinfo)
{
    QFile info(QString::fromLocal8Bit(fdinfo));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("tty-index:")) {
            bool ok = false;
            const int n = line.mid(10).trimmed().toInt(&ok);
            return ok ? n : -1;
        }
    return -1;
}

// Processes holding a flock or POSIX lock on the device's node (/proc/locks).
QList<ProcessName> lockersOf(const QString &device)
{
    QList<ProcessName> out;
    struct stat st;
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return out;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return out;
    char node[64];
    std::snprintf(node, sizeof node, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 18905 00:1b:3 0 EOF"; "->" marks a waiter.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f.value(1) == "->" || f.value(5) != node)
            continue;
        const qint64 pid = f.value(4).toLongLong();
        if (pid > 0 && pid != self && isRunning(pid))
            out.append({pid, nameOfProcess(pid)});
    }
    return out;
}

// Other processes that have the device open, where /proc lets us see them. A
// process that also holds the master of a pseudo-terminal is its provider (a
// virtual board), not a program competing for it. Those in `skip` are passed
// over; every process looked at is added to `seen`.
QList<ProcessName> processesWithOpen(const QString &device, const QSet<qint64> *skip = nullptr,
                                     QSet<qint64> *seen = nullptr)
{
    QList<ProcessName> out;
#ifdef Q_OS_LINUX
    const qint64 self = QCoreApplication::applicationPid();
    const QByteArray wanted = QFile::encodeName(device);
    // A pseudo-terminal's provider holds its master too.
    int ptyIndex = -1;
    if (device.startsWith(QStringLiteral("/dev/pts/")))
        ptyIndex = device.mid(9).toInt();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (dirent *p = ::readdir(proc)) {
        char *end = nullptr;
        const qint64 pid = std::strtoll(p->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self || (skip && skip->contains(pid)))
            continue;
        if (seen)
            seen->insert(pid);
        const QByteArray fdDir = QByteArray("/proc/") + p->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds)
            continue;
        // Every descriptor of every process: relative to the open fd folder,
        // into the stack, and a master's number read only from one that has the device.
        bool hasIt = false;
        QByteArrayList masters;
        char target[4096];
        while (dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target);
            if (n <= 0)
                continue;
            const QByteArrayView t(target, n);
            if (t == wanted)
                hasIt = true;
            else if (ptyIndex >= 0 && (t == "/dev/ptmx" || t == "/dev/pts/ptmx"))
                masters.append(fd->d_name);
        }
        ::closedir(fds);
        if (!hasIt)
            continue;
        bool provides = false;
        for (const QByteArray &master : masters)
            provides = provides || masterIndex(QByteArray("/proc/") + p->d_name + "/fdinfo/" + master) == ptyIndex;
        if (!provides)
            out.append({pid, nameOfProcess(pid)});
    }
    ::closedir(proc);
#else
    Q_UNUSED(device);
#endif
    return out;
}

} // namespace

PortHolders PortGuard::take(const QString &device)
{
    release();
    PortHolders h;
    h.lockHolder = readLocks(device, &h.staleLock);
    if (h.lockHolder.pid != 0)
        return h;
    m_seen.clear();
    h.openBy = processesWithOpen(device, nullptr, &m_seen);
    if (!h.openBy.isEmpty())
        return h;
    // Opening it ourselves shows the kernel's exclusive flag (to all but
    // root) and a program's flock. No settings change; the port's lines
    // rise as Qt's own open would raise them a moment later.
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) {
            h.openBy = lockersOf(device);
            h.exclusive = h.openBy.isEmpty();
        }
        return h; // anything else: Qt's open says what
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        h.openBy = lockersOf(device);
        h.exclusive = h.openBy.isEmpty();
        return h;
    }
    m_fd = fd;
    return h;
}

PortHolders PortGuard::othersNow(const QString &device)
{
    PortHolders h;
    h.lockHolder = readLocks(device);
    if (h.lockHolder.pid == 0)
        h.openBy = processesWithOpen(device);
    return h;
}

PortHolders PortGuard::othersSinceTake(const QString &device) const
{
    // The processes take() found without the device are not looked at again
    // (the /proc walk is most of the open's time): one started since is.
    PortHolders h;
    h.lockHolder = readLocks(device);
    if (h.lockHolder.pid == 0)
        h.openBy = processesWithOpen(device, &m_seen);
    return h;
}

void PortGuard::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace lumi
