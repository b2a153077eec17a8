// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace lumi {

struct ProcessName
{
    qint64 pid = 0; // 0: none known
    QString name;
};

// Who else holds a serial device, as far as this system lets us see.
struct PortHolders
{
    ProcessName lockHolder;    // a live process named by a lock file of the device
    QList<ProcessName> openBy; // live processes with the device open or locked
    bool exclusive = false;    // taken, but by nobody we can name (the kernel's exclusive flag, a lock)
    QString staleLock;         // a lock file whose program has ended, that this user may not remove
    bool any() const { return lockHolder.pid != 0 || !openBy.isEmpty() || exclusive; }
};

// Holds a device beside Qt SerialPort while the panel has it open: a
// descriptor of its own with an exclusive flock, so that programs that lock
// their port (picocom) see it taken. Qt adds its lock file and the kernel's
// exclusive flag.
class PortGuard
{
public:
    PortGuard() = default;
    PortGuard(const PortGuard &) = delete;
    PortGuard &operator=(const PortGuard &) = delete;
    ~PortGuard() { release(); }

    // Before the port is opened: who else holds the device. When nobody does,
    // the guard holds it until release(). A lock file whose process has ended
    // is removed, so it does not block; another's live one is left as it is.
    PortHolders take(const QString &device);
    // Now, by every look there is.
    static PortHolders othersNow(const QString &device);
    // After the port is opened: another that came in between since take().
    PortHolders othersSinceTake(const QString &device) const;
    void release();

private:
    int m_fd = -1;
    QSet<qint64> m_seen; // the processes take() looked at
};

} // namespace lumi
