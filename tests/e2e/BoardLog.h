// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// The virtual board's --json log: one object a line, "final" last when it ends.
// A line still being written reads as no object and is left for the next look.
inline QList<QJsonObject> boardLogLines(const QString &path, bool withFinal = false)
{
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty() && (withFinal || o.value("kind").toString() != "final"))
            out << o;
    }
    return out;
}

// The command lines' texts: "f 7038000".
inline QStringList texts(const QList<QJsonObject> &lines)
{
    QStringList out;
    for (const QJsonObject &o : lines)
        out << o.value("text").toString();
    return out;
}

// The 200 ms pause as the board sees it: the board stamps a line when it reads
// it, and on a loaded machine (tests side by side, qemu) its read of the first
// line may come tens of milliseconds late, which shortens the gap it logs. A
// missing pause, or the calibration's 50 ms, stays well below.
constexpr double kPauseFloorMs = 150;

// Milliseconds between two lines' arrivals, on the board's monotonic clock.
inline double gapMs(const QJsonObject &from, const QJsonObject &to)
{
    return to.value("mono_ms").toDouble() - from.value("mono_ms").toDouble();
}
