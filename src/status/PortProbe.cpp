// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortProbe.h"

#include "link/PortName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

QString byIdNameOf(const QString &device)
{
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        if (link.canonicalFilePath() == device)
            return link.absoluteFilePath();
    return {};
}

namespace {

QString usbIdentityOf(const QSerialPortInfo &info)
{
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'))
        .arg(info.serialNumber());
}

QString linkStamp(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
#ifdef Q_OS_LINUX
    // Nanoseconds: a link made again within the same second may get the same node.
    return QStringLiteral("%1:%2:%3.%4").arg(st.st_dev).arg(st.st_ino).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
#else
    return QStringLiteral("%1:%2:%3").arg(st.st_dev).arg(st.st_ino).arg(st.st_ctime);
#endif
}

} // namespace

DeviceIdentity identityOf(const QString &portText, const QString &byIdThen, const QString *knownUsb)
{
    DeviceIdentity id;
    id.device = deviceForPortText(portText);
    id.link = linkStamp(pathForPortText(portText));
    if (!byIdThen.isEmpty() && !QFileInfo(byIdThen).canonicalFilePath().isEmpty())
        id.byId = byIdThen;
    else if (!id.device.isEmpty())
        id.byId = byIdNameOf(id.device);
    // The system's port list takes a while to ask; a pseudo-terminal is never in it.
    if (knownUsb)
        id.usb = *knownUsb;
    else if (!id.device.isEmpty() && !id.device.startsWith(QStringLiteral("/dev/pts/")))
        id.usb = usbIdentityOf(QSerialPortInfo(id.device));
    return id;
}

bool canBeTheSame(const DeviceIdentity &then, const DeviceIdentity &now)
{
    if (!then.byId.isEmpty() && now.byId == then.byId)
        return true; // a stable name carries the adapter's serial number
    if (now.device.isEmpty())
        return false;
    if (!now.link.isEmpty() && now.link != then.link)
        return true; // made again by whoever made it
    if (!then.usb.isEmpty())
        return now.usb == then.usb;
    // A fixed device (a built-in port) is the same by its name; a
    // pseudo-terminal's number goes to whichever program asks next.
    return !then.device.startsWith(QStringLiteral("/dev/pts/")) && now.device == then.device;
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
    struct stat st;
    if (!f.resolved.isEmpty() && ::stat(QFile::encodeName(f.resolved).constData(), &st) == 0) {
        f.characterDevice = S_ISCHR(st.st_mode);
        f.writable = ::access(QFile::encodeName(f.resolved).constData(), W_OK) == 0;
        if (const group *g = ::getgrgid(st.st_gid))
            f.group = QString::fromLocal8Bit(g->gr_name);
        if (const passwd *u = ::getpwuid(st.st_uid))
            f.owner = QString::fromLocal8Bit(u->pw_name);
        // Joining root's group is no advice to give; its members may do much more.
        f.groupMayUse = st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        f.ownerMayUse = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
        f.uart = uartNameOf(f.resolved);
    }
    if (f.opened) {
        // Asking for one port lists every tty; a pseudo-terminal is never in that list.
        if (!attempt.device.startsWith(QStringLiteral("/dev/pts/"))) {
            const QSerialPortInfo info(attempt.device);
            f.description = info.description();
            f.serialNumber = info.serialNumber();
            f.usb = usbIdentityOf(info);
        }
        return f;
    }
    // What the serial layer found as it looked before opening: the look that decided.
    f.staleLock = attempt.holders.staleLock;
    f.lockHolder = attempt.holders.lockHolder;
    f.openBy = attempt.holders.openBy;
    // Only the reasons that offer the ports there are list them: a permission or
    // another program's hold says what to do without them.
    const PortState state = portState(f);
    if (state == PortState::NoSuchPort || state == PortState::NotADevice
        || (state == PortState::CannotOpen && f.staleLock.isEmpty()))
        f.present = availablePortTexts();
    return f;
}

} // namespace lumi
