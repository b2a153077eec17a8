// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceLink.h"

#include "SettingsFile.h"
#include "common/Files.h"
#include "common/NumberText.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace lumi {

DeviceLink::DeviceLink(Module1 &module, QString settingsPath)
    : m_module(module)
    , m_settingsPath(std::move(settingsPath))
{
}

QByteArray DeviceLink::portDescriptor(const QString &portText)
{
    return "COM" + portText.toLatin1() + ":9600, N, 8, 1";
}

QString DeviceLink::captionFor(const QString &portText)
{
    // "COM" + the text, but a text that already names a COM port ("COM7",
    // "com7", "\\.\COM5", as the guide writes them) is shown once.
    qsizetype i = 0;
    while (i < portText.size() && (portText[i] == u' ' || portText[i] == u'\t'))
        ++i;
    const QStringView text = QStringView(portText).mid(i);
    const bool named = text.startsWith(u"COM", Qt::CaseInsensitive) || text.startsWith(u"\\\\.\\");
    return QStringLiteral("Lumivarde  WSPR  ") + (named ? QString() : QStringLiteral("COM")) + portText;
}

QByteArray DeviceLink::wireText(const QString &text)
{
    // Characters beyond the 8-bit code page go out as "?".
    return withoutControlCharacters(text).toLatin1();
}

void DeviceLink::SendCommand(const QString &text)
{
    const QByteArray line = wireText(text);
    for (char c : line)
        m_module.SENDBYTE(qint16(quint8(c)));
    m_module.SENDBYTE(13);
    m_module.SENDBYTE(10);
    m_board.lineSent(line);
    if (onSent)
        onSent(line);
}

void DeviceLink::sendDial(qint64 dialHz, int calibration)
{
    m_board.expectDial(dialHz, calibration);
    SendCommand(QStringLiteral("f") + NumberText(double(calibratedHz(dialHz, calibration))));
}

void DeviceLink::OpenPort(const QString &portText)
{
    m_board.portOpened();
    // The text as typed: a pasted line break makes it name no port, rather
    // than quietly opening the port named by what is left.
    m_module.OPENCOM(portDescriptor(portText));
    m_module.TIMEINIT();
    m_module.DTR(1);
    m_module.DELAY(1000);
    m_module.DTR(0);
}

void DeviceLink::DELAY(double ms)
{
    m_module.DELAY(ms);
}

void DeviceLink::Form_Load(LinkView &view)
{
    const QString portText = SettingsFile::readPortText(m_settingsPath);
    view.setCaption(captionFor(portText));
    OpenPort(portText);
    view.setPortText(portText);
}

void DeviceLink::Command22_Click(LinkView &view)
{
    const QString portText = view.portText();
    view.setCaption(captionFor(portText));
    OpenPort(portText);
}

bool DeviceLink::Form_Unload(LinkView &view)
{
    const bool saved = saveSettings(view);
    closePort();
    return saved;
}

bool DeviceLink::saveSettings(LinkView &view, QString *why)
{
    QString reason;
    if (SettingsFile::writePortText(m_settingsPath, view.portText(), &reason))
        return true;
    std::fprintf(stderr, "lumivarde: cannot save the port in %s: %s\n", qPrintable(settingsFileName()),
                 qPrintable(reason));
    if (why)
        *why = reason;
    return false;
}

void DeviceLink::closePort()
{
    m_module.CLOSECOM();
}

QString DeviceLink::settingsFileName() const
{
    return QDir::toNativeSeparators(QFileInfo(m_settingsPath).absoluteFilePath());
}

} // namespace lumi
