// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real panel on the real serial layer with its status line, on a clock
// health double, and where other programs' lock files go.

#include "SerialPanel.h"
#include "status/ClockHealth.h"
#include "status/StatusLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <optional>

namespace lumi::test {

// Reads what the test sets, and counts the reads.
class FixedClockHealth final : public ClockHealth
{
public:
    std::optional<ClockReading> read() const override
    {
        ++reads;
        return reading;
    }
    std::optional<ClockReading> reading = ClockReading{true, 5000};
    mutable int reads = 0;
};

inline const std::optional<ClockReading> kSynced = ClockReading{true, 5000};

struct StatusPanel : SerialPanel
{
    explicit StatusPanel(const QByteArray &settings = {}, std::optional<ClockReading> clock = kSynced)
        : SerialPanel(settings)
    {
        health.reading = clock;
        panel.watchStatus(serial, health);
    }
    StatusLine &status() { return *panel.status; }
    const StatusFact &port() const { return panel.status->portFact(); }
    // The port's fact arrives once the opening is done.
    void settle() { QCoreApplication::processEvents(); }

    FixedClockHealth health;
};

// The lock file of a device in the first lock folder Qt SerialPort would
// write into; empty when there is none this user may write.
inline QString lockFileOf(const QString &device)
{
    for (const char *dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"})
        if (QFileInfo(QString::fromLatin1(dir)).isWritable())
            return QString::fromLatin1(dir) + QStringLiteral("/LCK..") + device.mid(5).replace(u'/', u'_');
    return {};
}

inline QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The pid an ASCII lock file names (Qt's form or the ten-digit one); 0 when none.
inline qint64 lockPid(const QString &path)
{
    const QByteArray bytes = contentOf(path);
    return bytes.left(bytes.indexOf('\n')).trimmed().toLongLong();
}

// A machine in use has lock files whose programs have ended: a test that
// needs none for its device removes such a one, and only such a one.
inline void removeIfStale(const QString &path)
{
    const qint64 pid = lockPid(path);
    if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        QFile::remove(path);
}

} // namespace lumi::test
