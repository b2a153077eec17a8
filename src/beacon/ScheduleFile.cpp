// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScheduleFile.h"

#include "link/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumi::ScheduleFile {

namespace {

// A file of three short lines; anything much larger is no schedule file.
constexpr qint64 kMaxBytes = 4096;

// Plain decimal digits only: no sign, no blanks inside, no exponent.
bool wholeNumber(const QByteArray &text, int *value)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *value = text.toInt();
    return true;
}

} // namespace

QString pathBeside(const QString &settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(QString::fromLatin1(kFileName));
}

BeaconPlan parse(const QByteArray &content, bool *ok)
{
    auto odd = [ok] {
        if (ok)
            *ok = false;
        return BeaconPlan{};
    };
    if (content.size() > kMaxBytes)
        return odd();
    BeaconPlan plan;
    bool sawBands = false, sawPercent = false;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return odd();
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "bands") {
            if (sawBands)
                return odd();
            sawBands = true;
            if (value.isEmpty())
                continue;
            for (const QByteArray &item : value.split(',')) {
                int metres = 0;
                if (!wholeNumber(item.trimmed(), &metres) || !isWsprBand(metres) || plan.bands.contains(metres))
                    return odd();
                plan.bands << metres;
            }
        } else if (key == "percent") {
            if (sawPercent || !wholeNumber(value, &plan.percent) || plan.percent < 1 || plan.percent > 100)
                return odd();
            sawPercent = true;
        } else {
            // A key of a later version; its line must still be text.
            for (char c : line)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                    return odd();
        }
    }
    plan.bands = inWsprOrder(plan.bands);
    if (ok)
        *ok = true;
    return plan;
}

QByteArray format(const BeaconPlan &plan)
{
    // The line ends of the system's own text files, as Lumivarde.ini beside it has on Windows.
#ifdef Q_OS_WIN
    const QByteArray end = "\r\n";
#else
    const QByteArray end = "\n";
#endif
    QByteArrayList bands;
    for (int metres : inWsprOrder(plan.bands))
        bands << QByteArray::number(metres);
    return "# Lumivarde beacon schedule" + end
           + "bands=" + bands.join(',') + end
           + "percent=" + QByteArray::number(std::clamp(plan.percent, 1, 100)) + end;
}

BeaconPlan read(const QString &path)
{
    bool ok = false;
    // One byte more than a schedule file may hold, so a larger one reads as odd.
    const QByteArray content = readFileHead(path, kMaxBytes + 1, &ok);
    return ok ? parse(content) : BeaconPlan{};
}

bool write(const QString &path, const BeaconPlan &plan, QString *error)
{
    return writeFileAtomically(path, format(plan), error);
}

Station parseStation(const QByteArray &content)
{
    Station station;
    if (content.size() > kMaxBytes)
        return station;
    for (QByteArray line : content.split('\n')) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith('#') || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        QString normal, why;
        if (key == "callsign" && checkCallsign(value, &normal, &why))
            station.callsign = normal;
        else if (key == "locator" && checkLocator(value, &normal, &why))
            station.locator = normal;
    }
    return station;
}

Station readStation(const QString &path)
{
    bool ok = false;
    const QByteArray content = readFileHead(path, kMaxBytes + 1, &ok);
    return ok ? parseStation(content) : Station{};
}

QByteArray format(const BeaconPlan &plan, const Station &station)
{
    QByteArray out = format(plan);
    // The plan's own line ends.
    const QByteArray end = out.endsWith("\r\n") ? "\r\n" : "\n";
    if (!station.callsign.isEmpty())
        out += "callsign=" + station.callsign.toUtf8() + end;
    if (!station.locator.isEmpty())
        out += "locator=" + station.locator.toUtf8() + end;
    return out;
}

bool write(const QString &path, const BeaconPlan &plan, const Station &station, QString *error)
{
    return writeFileAtomically(path, format(plan, station), error);
}

} // namespace lumi::ScheduleFile
