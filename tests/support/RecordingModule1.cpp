// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingModule1.h"

namespace lumi::test {

QByteArray RecordingModule1::bytes() const
{
    QByteArray out;
    for (const Event &e : m_events)
        if (e.kind == Kind::SendByte)
            out.append(char(int(e.value)));
    return out;
}

QString RecordingModule1::hex() const
{
    return QString::fromLatin1(bytes().toHex(' ').toUpper());
}

QString RecordingModule1::escaped(const QByteArray &bytes)
{
    QString out;
    for (char ch : bytes) {
        const auto c = quint8(ch);
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c < 0x20 || c >= 0x7f)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

QStringList RecordingModule1::trace() const
{
    QStringList out;
    QByteArray run;
    auto flush = [&] {
        if (!run.isEmpty())
            out << escaped(run);
        run.clear();
    };
    for (const Event &e : m_events) {
        if (e.kind == Kind::SendByte) {
            run.append(char(int(e.value)));
            continue;
        }
        flush();
        switch (e.kind) {
        case Kind::OpenCom:
            out << QStringLiteral("OPENCOM ") + QString::fromLatin1(e.descriptor);
            break;
        case Kind::TimeInit:
            out << QStringLiteral("TIMEINIT");
            break;
        case Kind::Dtr:
            out << QStringLiteral("DTR %1").arg(int(e.value));
            break;
        case Kind::Delay:
            out << QStringLiteral("DELAY %1").arg(e.value);
            break;
        case Kind::CloseCom:
            out << QStringLiteral("CLOSECOM");
            break;
        case Kind::SendByte:
            break;
        }
    }
    flush();
    return out;
}

QStringList RecordingModule1::lines() const
{
    QStringList out;
    const QList<QByteArray> parts = bytes().split('\n');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        QByteArray line = parts[i];
        if (line.endsWith('\r'))
            line.chop(1);
        out << QString::fromLatin1(line);
    }
    return out;
}

} // namespace lumi::test
