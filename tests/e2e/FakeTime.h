// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QString>

// libfaketime for a child: a wall clock shifted by the offset in a file,
// read at every clock call, so a test moves it while the child runs.
// Timers and pauses keep the real monotonic clock.
class FakeTime
{
public:
    explicit FakeTime(QString clockFile)
        : m_clockFile(std::move(clockFile))
    {
        // The library of the architecture the tests are built for: under
        // qemu-user an arm panel cannot preload the machine's own. Looked for
        // by opening it, as the loader does (qemu-user finds its target's
        // files so, but not by stat).
        for (const char *lib : {"/usr/lib/" LUMIVARDE_MULTIARCH "/faketime/libfaketimeMT.so.1",
                                "/usr/lib/faketime/libfaketimeMT.so.1"})
            if (m_library.isEmpty() && QFile(QString::fromLatin1(lib)).open(QIODevice::ReadOnly))
                m_library = QString::fromLatin1(lib);
    }

    // Empty without the Debian package faketime.
    const QString &library() const { return m_library; }

    bool set(const QDateTime &target) const
    {
        const qint64 offset = QDateTime::currentDateTimeUtc().secsTo(target);
        QSaveFile f(m_clockFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray(offset < 0 ? "" : "+") + QByteArray::number(offset) + "\n");
        return f.commit();
    }

    void addTo(QProcessEnvironment &env) const
    {
        env.insert("LD_PRELOAD", m_library);
        env.insert("FAKETIME_TIMESTAMP_FILE", m_clockFile);
        env.insert("FAKETIME_NO_CACHE", "1");
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        env.insert("TZ", "UTC");
    }

private:
    QString m_clockFile, m_library;
};
