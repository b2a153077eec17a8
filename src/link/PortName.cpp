// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortName.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "ComPorts.h"
#else
#include <QSerialPortInfo>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace lumi {

namespace {

const QByteArray kDescriptorTail = ":9600, N, 8, 1";

// Blanks a paste brings along ("5 ", " COM5") name no other port; a line
// break inside still names none.
QString withoutBlanksAround(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

#ifdef Q_OS_UNIX

enum class TtyKind { Serial, Other, Unknown };

// /proc/tty/drivers lists each tty driver with its major number, minor range
// and type; only serial ports and pseudo-terminal slaves are boards' ports.
TtyKind ttyKindFromDriverTable(unsigned maj, unsigned min)
{
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly | QIODevice::Text))
        return TtyKind::Unknown;
    const QList<QByteArray> lines = drivers.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || f[2].toUInt() != maj)
            continue;
        const QList<QByteArray> range = f[3].split('-');
        bool okLo = false, okHi = false;
        const unsigned lo = range[0].toUInt(&okLo);
        const unsigned hi = range.size() > 1 ? range[1].toUInt(&okHi) : lo;
        if (!okLo || (range.size() > 1 && !okHi) || min < lo || min > hi)
            continue;
        const QByteArray type = f[4];
        return (type == "serial" || type == "pty:slave") ? TtyKind::Serial : TtyKind::Other;
    }
    return TtyKind::Other;
}

bool isBoardTerminal(const QString &path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    switch (ttyKindFromDriverTable(major(st.st_rdev), minor(st.st_rdev))) {
    case TtyKind::Serial:
        return true;
    case TtyKind::Other:
        return false;
    case TtyKind::Unknown:
        break;
    }
    // No driver table (macOS): a character device under /dev that is a tty.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool tty = ::isatty(fd);
    ::close(fd);
    return tty;
}

#endif

} // namespace

QString portTextFromDescriptor(const QByteArray &descriptor)
{
    QByteArray text = descriptor;
    if (text.startsWith("COM"))
        text.remove(0, 3);
    if (text.endsWith(kDescriptorTail))
        text.chop(kDescriptorTail.size());
    return QString::fromLatin1(text);
}

QString deviceForPortText(const QString &typed)
{
    const QString portText = withoutBlanksAround(typed);
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (portText.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // Digits, "COMn" or "\\.\COMn" (the name Windows opens) only (\z, as "$"
    // would let a final line break through); any other \\.\ name could be a
    // disk or some other device.
    static const QRegularExpression comName(QStringLiteral("^(?:(?:\\\\\\\\\\.\\\\)?COM)?([0-9]+)\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portText);
    bool ok = false;
    const qulonglong n = m.hasMatch() ? m.captured(1).toULongLong(&ok) : 0;
    return ok && n >= 1 && n <= 256 ? QStringLiteral("COM%1").arg(n) : QString();
#else
    const QString candidate = pathForPortText(portText);
    if (digitsOnly.match(portText).hasMatch())
        return !candidate.isEmpty() && isBoardTerminal(candidate) ? candidate : QString();
    // Every character of a device name is printable; anything else is not a name.
    for (QChar c : portText)
        if (!c.isPrint())
            return {};
    // canonicalFilePath resolves links and "..", so the /dev check sees the real place.
    const QString resolved = QFileInfo(candidate).canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(QStringLiteral("/dev/")))
        return {};
    if (!isBoardTerminal(resolved))
        return {};
    // The resolved name, so that every alias of one port shares one lock file.
    return resolved;
#endif
}

QString pathForPortText(const QString &typed)
{
#ifdef Q_OS_WIN
    Q_UNUSED(typed);
    return {};
#else
    const QString portText = withoutBlanksAround(typed);
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (portText.isEmpty())
        return {};
    if (digitsOnly.match(portText).hasMatch()) {
        bool ok = false;
        const qulonglong n = portText.toULongLong(&ok);
        return ok && n >= 1 && n <= 256 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
    }
    return portText.startsWith(u'/') ? portText : QStringLiteral("/dev/") + portText;
#endif
}

QStringList uartNames(const QString &dev)
{
    QStringList names;
#ifdef Q_OS_UNIX
    const QDir folder(dev);
    for (const QFileInfo &link : folder.entryInfoList({QStringLiteral("serial[0-9]")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (link.isSymLink() && !target.isEmpty() && isBoardTerminal(target))
            names << link.absoluteFilePath();
    }
#else
    Q_UNUSED(dev);
#endif
    return names;
}

QString uartNameOf(const QString &device, const QString &dev)
{
    for (const QString &name : uartNames(dev))
        if (QFileInfo(name).canonicalFilePath() == device)
            return name;
    return {};
}

QStringList availablePortTexts()
{
    QStringList texts;
#ifdef Q_OS_UNIX
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        texts << link.absoluteFilePath();
    texts << uartNames();
#endif
#ifdef Q_OS_WIN
    texts << presentComPorts();
#else
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        texts << port.systemLocation();
#endif
    texts.removeDuplicates();
    return texts;
}

} // namespace lumi
