// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <csignal>

namespace lumi::test {

PanelProcess::PanelProcess(const QByteArray &settings)
{
    if (!settings.isNull()) {
        QFile f(settingsPath());
        if (f.open(QIODevice::WriteOnly))
            f.write(settings);
    }
    m_process.setWorkingDirectory(m_dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
}

PanelProcess::~PanelProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString PanelProcess::program()
{
    const QString bin = qEnvironmentVariable("LUMIVARDE_BIN");
    return QFile::exists(bin) ? bin : QString();
}

bool PanelProcess::start(const QStringList &arguments)
{
    if (program().isEmpty())
        return false;
    m_process.start(program(), arguments);
    return m_process.waitForStarted(5000);
}

bool PanelProcess::waitForPortFact(int ms)
{
    QElapsedTimer t;
    t.start();
    m_process.setReadChannel(QProcess::StandardError);
    const auto back = qScopeGuard([this] { m_process.setReadChannel(QProcess::StandardOutput); });
    for (;;) {
        // Peeked, not read: the caller reads standard error whole.
        for (const QByteArray &line : m_process.peek(1 << 20).split('\n'))
            if (line.startsWith("lumivarde: ") && !line.contains("clock") && !line.startsWith("lumivarde: cannot")
                && !line.startsWith("lumivarde: rigctld on "))
                return true;
        if (t.elapsed() >= ms || !m_process.waitForReadyRead(int(ms - t.elapsed())))
            return false;
    }
}

void PanelProcess::signal(int signal)
{
    // Not once it has ended: its number is 0 then, and kill(0) is this process group.
    if (const qint64 pid = m_process.processId(); pid > 0)
        ::kill(pid_t(pid), signal);
}

QByteArray PanelProcess::settings() const
{
    QFile f(settingsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace lumi::test
