// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real panel on the real serial layer, for the fault tests: lumi::Panel on
// lumi::SerialModule1 and the system clock, its settings file in a folder of
// its own, with the time every command line took.

#include "app/Panel.h"
#include "common/Clock.h"
#include "link/SerialModule1.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

namespace lumi::test {

// Passes every call to the real module and times each command line from its
// first byte to the return of its LF.
class LineTimedModule1 final : public Module1
{
public:
    explicit LineTimedModule1(Module1 &real)
        : m_real(real)
    {
    }

    void OPENCOM(const QByteArray &descriptor) override { m_real.OPENCOM(descriptor); }
    void TIMEINIT() override { m_real.TIMEINIT(); }
    void DTR(qint16 state) override { m_real.DTR(state); }
    void DELAY(double ms) override { m_real.DELAY(ms); }
    void CLOSECOM() override { m_real.CLOSECOM(); }
    void SENDBYTE(qint16 value) override
    {
        if (m_atLineStart)
            m_line.start();
        m_real.SENDBYTE(value);
        m_atLineStart = value == 10;
        if (m_atLineStart) {
            const qint64 ms = m_line.elapsed();
            m_lines += 1;
            m_worstMs = qMax(m_worstMs, ms);
        }
    }

    int lines() const { return m_lines; }
    qint64 worstLineMs() const { return m_worstMs; }
    void resetTimes()
    {
        m_lines = 0;
        m_worstMs = 0;
    }

private:
    Module1 &m_real;
    bool m_atLineStart = true;
    QElapsedTimer m_line;
    int m_lines = 0;
    qint64 m_worstMs = 0;
};

// How long one command may hold the window on a port that takes no bytes,
// with room for a loaded machine.
inline constexpr qint64 kCommandBoundMs = SerialModule1::kCommandBudgetMs + 250;

struct SerialPanel
{
    // settings: the settings file's bytes before the start; a null array
    // leaves the file missing.
    explicit SerialPanel(const QByteArray &settings = {})
    {
        if (!settings.isNull()) {
            QFile f(settingsPath);
            if (f.open(QIODevice::WriteOnly))
                f.write(settings);
        }
    }
    explicit SerialPanel(const QString &settingsFilePath)
        : settingsPath(settingsFilePath)
    {
    }

    // Load handling (with its DTR pulse), then the window shown.
    bool start()
    {
        panel.load();
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The operator replaces the port field's text and clicks "Opnen COM".
    void openPort(const QString &portText)
    {
        form.Text1->selectAll();
        QTest::keyClicks(form.Text1, portText);
        click(form.Command22);
    }
    QByteArray settings() const
    {
        QFile f(settingsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("Lumivarde.ini"));
    SystemClock clock;
    SerialModule1 serial;
    LineTimedModule1 module{serial};
    Panel panel{module, clock, settingsPath};
    Form1 &form = panel.form;
};

} // namespace lumi::test
