// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoardState.h"
#include "Module1.h"

#include <QString>

#include <functional>

namespace lumi {

// What the device link needs of the window: its caption and the port field.
class LinkView
{
public:
    virtual ~LinkView() = default;
    virtual void setCaption(const QString &caption) = 0;
    virtual QString portText() const = 0;
    virtual void setPortText(const QString &text) = 0;
};

// Everything between the window and the board's port: the settings file, the
// opening and closing of the port, and SendCommand.
class DeviceLink
{
public:
    explicit DeviceLink(Module1 &module, QString settingsPath = QStringLiteral("Lumivarde.ini"));

    static QByteArray portDescriptor(const QString &portText);
    static QString captionFor(const QString &portText);

    // One command line: the text's 8-bit codes, then CR LF. Control
    // characters in the text are left out, so one call is one line.
    void SendCommand(const QString &text);
    // The bytes SendCommand sends for `text`, before its CR LF.
    static QByteArray wireText(const QString &text);
    // The tuning line for a dial: "f" with the calibration applied.
    void sendDial(qint64 dialHz, int calibration);
    void OpenPort(const QString &portText);
    void DELAY(double ms);

    void Form_Load(LinkView &view);
    void Command22_Click(LinkView &view);
    // Returns false (after saying so on standard error) when the settings
    // file could not be written; the port is closed either way.
    bool Form_Unload(LinkView &view);
    // Its two steps, so that the window may ask in between: the port text
    // into the settings file (false, after saying so on standard error, with
    // the system's reason in *why), then CLOSECOM.
    bool saveSettings(LinkView &view, QString *why = nullptr);
    void closePort();
    // The settings file as a message names it: whole, in the system's own form.
    QString settingsFileName() const;

    // Sees each line (without its CR LF) once it is sent, before any pause.
    std::function<void(const QByteArray &line)> onSent;

    // What the board was told, from the lines above; every OpenPort resets
    // whether it has been told its dial.
    BoardState &board() { return m_board; }
    const BoardState &board() const { return m_board; }

    Module1 &module() { return m_module; }
    const QString &settingsPath() const { return m_settingsPath; }

private:
    Module1 &m_module;
    QString m_settingsPath;
    BoardState m_board;
};

} // namespace lumi
