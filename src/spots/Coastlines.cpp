// SPDX-License-Identifier: GPL-3.0-or-later
#include "Coastlines.h"

#include <QFile>
#include <QtEndian>

namespace lumi {

namespace {
constexpr char kMagic[] = "LVCOAST1";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
}

QList<QPolygonF> readCoastlines(const QByteArray &data)
{
    QList<QPolygonF> lines;
    if (!data.startsWith(QByteArray::fromRawData(kMagic, kMagicSize)))
        return lines;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    qsizetype at = kMagicSize;
    while (at + 2 <= data.size()) {
        const int count = qFromLittleEndian<quint16>(p + at);
        at += 2;
        if (at + qsizetype(count) * 4 > data.size())
            break;
        QPolygonF line;
        line.reserve(count);
        for (int i = 0; i < count; ++i, at += 4)
            line << QPointF(qFromLittleEndian<qint16>(p + at) / 100.0, qFromLittleEndian<qint16>(p + at + 2) / 100.0);
        lines << line;
    }
    return lines;
}

const QList<QPolygonF> &coastlines()
{
    static const QList<QPolygonF> lines = [] {
        QFile file(QStringLiteral(":/lumivarde/coastlines.bin"));
        return file.open(QIODevice::ReadOnly) ? readCoastlines(file.readAll()) : QList<QPolygonF>();
    }();
    return lines;
}

} // namespace lumi
