// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortProbe.h"

#include "link/PortName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

} // namespace

ProcessName lockHolderOf(const QString &device)
{
    // Where Qt SerialPort looks for them, in its order; the name drops "/dev/"
    // and turns the other slashes into "_".
    static const char *const dirs[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                       "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    QString name = device.startsWith(QStringLiteral("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    for (const char *dir : dirs) {
        QFile lock(QString::fromLatin1(dir) + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // QLockFile writes "pid\napp\nhost\n", the UUCP tools the pid alone.
        const qint64 pid = lock.readLine().trimmed().toLongLong();
        if (pid != QCoreApplication::applicationPid() && isRunning(pid))
            return {pid, nameOfProcess(pid)};
    }
    return {};
}

QList<ProcessName> processesWithOpen(const QString &device)
{
    QList<ProcessName> out;
#ifdef Q_OS_LINUX
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &p : pids) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(p));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) == device) {
                out.append({pid, nameOfProcess(pid)});
                break;
            }
        }
    }
#else
    Q_UNUSED(device);
#endif
    return out;
}

QString byIdNameOf(const QString &device)
{
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.canonicalFilePath() == device)
            return link.absoluteFilePath();
    return {};
}

PortFacts probePort(const OpenAttempt &attempt)
{
    PortFacts f;
    f.portText = attempt.portText;
    f.opened = attempt.opened;
    f.error = attempt.error;
    f.systemError = attempt.systemError;
    f.errorText = attempt.errorText;
    f.boardTerminal = !attempt.device.isEmpty();
    for (QChar c : attempt.portText)
        f.printable = f.printable && c.isPrint();
    f.path = pathForPortText(attempt.portText);
    if (f.printable && !f.path.isEmpty())
        f.resolved = QFileInfo(f.path).canonicalFilePath();
#ifdef Q_OS_UNIX
    struct stat st;
    if (!f.resolved.isEmpty() && ::stat(QFile::encodeName(f.resolved).constData(), &st) == 0) {
        f.characterDevice = S_ISCHR(st.st_mode);
        f.writable = ::access(QFile::encodeName(f.resolved).constData(), W_OK) == 0;
        if (const group *g = ::getgrgid(st.st_gid))
            f.group = QString::fromLocal8Bit(g->gr_name);
    }
#endif
    if (f.opened) {
        const QSerialPortInfo info(attempt.device);
        f.description = info.description();
        f.serialNumber = info.serialNumber();
        return f;
    }
    if (f.boardTerminal) {
        f.lockHolder = lockHolderOf(attempt.device);
        if (f.lockHolder.pid == 0)
            f.openBy = processesWithOpen(attempt.device);
    }
    f.present = availablePortTexts();
    return f;
}

} // namespace lumi
