// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScheduleFile.h"

#include "common/Files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumi::ScheduleFile {

namespace {

// A file of three short lines; anything much larger is no schedule file.
constexpr qint64 kMaxBytes = 4096;
constexpr qsizetype kMaxQuoted = 60;

// Plain decimal digits as the file is written: no sign, blank, leading zero
// or exponent. False, with why, for a blank or a leading zero; -1 for any
// other text that is no such number (up to the caller to word).
bool plainNumber(const QString &text, int *value, QString *why)
{
    if (text.contains(u' ') || text.contains(u'\t')) {
        *why = quoted(text) + QStringLiteral(" has a blank");
        return false;
    }
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (digits && text.size() > 1 && text.front() == u'0') {
        *why = quoted(text) + QStringLiteral(" has a leading zero");
        return false;
    }
    *value = !digits ? -1 : text.size() > 4 ? 9999 : text.toInt();
    return true;
}

// As the settings file's: a UTF-8 byte order mark passed over, lines
// ended by LF, CR LF or CR.
QByteArrayList lines(QByteArray content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    return content.replace("\r\n", "\n").replace('\r', '\n').split('\n');
}

} // namespace

QString quoted(const QString &text)
{
    QString shown = text.size() > kMaxQuoted ? text.left(kMaxQuoted - 3) + QStringLiteral("...") : text;
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return u'\'' + shown + u'\'';
}

QString pathBeside(const QString &settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(QString::fromLatin1(kFileName));
}

std::optional<QList<int>> parseBands(const QString &value, QString *why)
{
    QList<int> chosen;
    if (value.isEmpty())
        return chosen;
    for (const QString &item : value.split(u',')) {
        int metres = 0;
        if (item.isEmpty()) {
            *why = QStringLiteral("an empty item between commas");
            return std::nullopt;
        }
        if (!plainNumber(item, &metres, why))
            return std::nullopt;
        // isWsprBand() is false for -1, a text that is no number.
        if (!isWsprBand(metres)) {
            *why = quoted(item) + QStringLiteral(" is no WSPR band preset");
            return std::nullopt;
        }
        if (chosen.contains(metres)) {
            *why = QStringLiteral("%1 is listed twice").arg(metres);
            return std::nullopt;
        }
        chosen << metres;
    }
    return inWsprOrder(chosen);
}

std::optional<int> parsePercent(const QString &value, QString *why)
{
    int percent = 0;
    if (!plainNumber(value, &percent, why))
        return std::nullopt;
    if (percent < 1 || percent > 100) {
        *why = quoted(value) + QStringLiteral(" is no whole number from 1 to 100");
        return std::nullopt;
    }
    return percent;
}

Reading parse(const QByteArray &content)
{
    Reading r;
    const auto odd = [&r](int line, const QString &why) {
        r = Reading{};
        r.line = line;
        r.problem = why;
        return r;
    };
    if (content.size() > kMaxBytes)
        return odd(0, QStringLiteral("larger than %1 bytes").arg(kMaxBytes));
    bool sawBands = false, sawPercent = false;
    int number = 0;
    for (const QByteArray &raw : lines(content)) {
        ++number;
        if (raw.contains('\0'))
            return odd(number, QStringLiteral("a NUL byte"));
        for (char c : raw)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return odd(number, QStringLiteral("a control character"));
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return odd(number, quoted(line) + QStringLiteral(" is no key=value line"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        QString why;
        if (key == u"bands") {
            if (sawBands)
                return odd(number, QStringLiteral("a second bands= line"));
            sawBands = true;
            const std::optional<QList<int>> bands = parseBands(value, &why);
            if (!bands)
                return odd(number, why);
            r.plan.bands = *bands;
        } else if (key == u"percent") {
            if (sawPercent)
                return odd(number, QStringLiteral("a second percent= line"));
            sawPercent = true;
            const std::optional<int> percent = parsePercent(value, &why);
            if (!percent)
                return odd(number, why);
            r.plan.percent = *percent;
        }
        // Other keys are a later version's.
    }
    return r;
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

Reading read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {}; // none chosen yet
    bool ok = false;
    // One byte more than a schedule file may hold, so a larger one reads as odd.
    const QByteArray content = readFileHead(path, kMaxBytes + 1, &ok);
    if (ok)
        return parse(content);
    Reading r;
    r.problem = info.isDir()     ? QStringLiteral("a folder, not a file")
                : !info.isFile() ? QStringLiteral("not a regular file")
                                 : QStringLiteral("cannot be read");
    return r;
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
    for (QByteArray line : lines(content)) {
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
