// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lumi::test {

// The real program as a process, offscreen, in a folder of its own whose
// Lumivarde.ini holds `settings` (none when null).
class PanelProcess
{
public:
    explicit PanelProcess(const QByteArray &settings = {});
    ~PanelProcess();

    // The program named by LUMIVARDE_BIN; empty when there is none.
    static QString program();

    bool start(const QStringList &arguments = {});
    // Until the program has said its port's fact on standard error, which it
    // does once the start-up's DTR pulse is over and its window runs; what it
    // said stays to be read.
    bool waitForPortFact(int ms = 20000);
    void signal(int signal);
    bool waitForFinished(int ms = 5000) { return m_process.waitForFinished(ms); }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Lumivarde.ini")); }
    QByteArray settings() const;
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace lumi::test
