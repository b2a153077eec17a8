// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScheduleFile.h"

#include "beacon/BeaconSchedule.h"
#include "common/Files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumi::ScheduleFile {

namespace {

// A file of three short lines; anything much larger is no schedule file.
constexpr qint64 kMaxBytes = 4096;
// Also the longest callsign or locator text that parse() passes on to its check.
constexpr qsizetype kMaxQuoted = 60;

// Plain decimal digits as the file is written: no sign, blank, leading zero
// or exponent. False, with why, for a blank or a leading zero; -1 for any
// other text that is no such number (up to the caller to word).
bool plainNumber(const QString &text, int *value, QString *why)
{
    // Blanks are looked for first so that the message names them; parse() has trimmed the ends, so
    // what is found here lies inside the value, as in "40, 20".
    if (text.contains(u' ') || text.contains(u'\t')) {
        *why = quoted(text) + QStringLiteral(" has a blank");
        return false;
    }
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    // A lone "0" passes; "07" does not.
    if (digits && text.size() > 1 && text.front() == u'0') {
        *why = quoted(text) + QStringLiteral(" has a leading zero");
        return false;
    }
    *value = !digits ? -1 : text.size() > 4 ? 9999 : text.toInt();
    // True does not mean a number was found: *value may be -1, and text of more than four digits
    // gives 9999, so toInt() cannot overflow. Each caller must still check the range and word its
    // own message.
    return true;
}

// As the settings file's: a UTF-8 byte order mark passed over, lines
// ended by LF, CR LF or CR.
QByteArrayList lines(QByteArray content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    // CR LF is replaced before the lone CR; the other way round each CR LF would become two line
    // ends and the line numbers in messages would be off.
    return content.replace("\r\n", "\n").replace('\r', '\n').split('\n');
}

} // namespace

QString quoted(const QString &text)
{
    // Cut to 57 characters plus "...", so the shown text never exceeds kMaxQuoted.
    QString shown = text.size() > kMaxQuoted ? text.left(kMaxQuoted - 3) + QStringLiteral("...") : text;
    // Control characters would otherwise reach the message and could break its line.
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return u'\'' + shown + u'\'';
}

QString pathBeside(const QString &settingsPath)
{
    return QFileInfo(settingsPath).dir().filePath(QString::fromLatin1(kFileName));
}

// Gives the checked bands, or nullopt with *why set. An empty value is valid and means no hopping,
// so callers must tell an empty list from nullopt.
std::optional<QList<int>> parseBands(const QString &value, QString *why)
{
    QList<int> chosen;
    if (value.isEmpty())
        return chosen;
    // split() keeps empty parts, so "40,,20" and a trailing comma as in "40," are both refused
    // below.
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
    // The order typed in the file is not kept; format() passes its bands through inWsprOrder()
    // too.
    return inWsprOrder(chosen);
}

std::optional<int> parsePercent(const QString &value, QString *why)
{
    int percent = 0;
    if (!plainNumber(value, &percent, why))
        return std::nullopt;
    // Text that is no number arrives as -1 and one of five digits or more as 9999, so both fail
    // here.
    if (percent < 1 || percent > 100) {
        *why = quoted(value) + QStringLiteral(" is no whole number from 1 to 100");
        return std::nullopt;
    }
    return percent;
}

// Returns the text itself, not the number, because the power is sent as typed. plainNumber() is
// called for its messages on blanks and leading zeros; the level is judged from the text.
std::optional<QString> parsePower(const QString &value, QString *why)
{
    int dbm = 0;
    if (!plainNumber(value, &dbm, why))
        return std::nullopt;
    if (!isWsprPowerLevel(value)) {
        *why = quoted(value) + QStringLiteral(" is no WSPR power level (0, 3, 7, 10, 13, ... 57, 60 dBm)");
        return std::nullopt;
    }
    return value;
}

std::optional<int> parseInterval(const QString &value, QString *why)
{
    int minutes = 0;
    if (!plainNumber(value, &minutes, why))
        return std::nullopt;
    // The interval need not divide 60: 14 is accepted, and BeaconSchedule::slotAtOrAfter() then
    // starts slots at minutes 0, 14, 28, 42 and 56 and begins again at the next hour.
    if (minutes < 2 || minutes > 60 || minutes % 2 != 0) {
        *why = quoted(value) + QStringLiteral(" is no even number of minutes from 2 to 60");
        return std::nullopt;
    }
    return minutes;
}

std::optional<int> parseAudioOffset(const QString &value, QString *why)
{
    int hz = 0;
    if (!plainNumber(value, &hz, why))
        return std::nullopt;
    // The lower bound is there for the -1 of text that is no number; 0 itself is a valid offset.
    if (hz < 0 || hz > kMaxAudioOffsetHz) {
        *why = quoted(value) + QStringLiteral(" is no audio offset: whole hertz from 0 to %1").arg(kMaxAudioOffsetHz);
        return std::nullopt;
    }
    return hz;
}

std::optional<qint64> parseDial(const QString &value, QString *why)
{
    const QString range = QStringLiteral(" is no dial the bars reach: whole hertz from %1 to %2, in steps of 20")
                              .arg(kMinDialHz)
                              .arg(kMaxDialHz);
    // Only the blank and leading zero checks are wanted here: plainNumber() turns more than four
    // digits into 9999, so the dial is read again below at full length.
    int unused = 0;
    if (!plainNumber(value, &unused, why))
        return std::nullopt;
    bool digits = !value.isEmpty() && value.size() <= 9;
    for (QChar c : value)
        digits = digits && c >= u'0' && c <= u'9';
    const qint64 hz = digits ? value.toLongLong() : -1;
    // The -1 for text that is no number fails the step test whatever the range, as -1 % 20 is -1.
    // 7038600 passes that test, 7038610 leaves 10 and is refused.
    if (hz < kMinDialHz || hz > kMaxDialHz || hz % 20 != 0) {
        *why = quoted(value) + range;
        return std::nullopt;
    }
    return hz;
}

// Reads the whole file or nothing: the first odd line ends it with a line number and a reason.
// Comments, blank lines and unknown keys are passed over, and the same parse functions serve
// format() as its filter.
Reading parse(const QByteArray &content)
{
    Reading r;
    const auto odd = [&r](int line, const QString &why) {
        // Whatever earlier lines had set is thrown away, so a caller never gets half a schedule
        // along with a problem.
        r = Reading{};
        r.line = line;
        r.problem = why;
        return r;
    };
    if (content.size() > kMaxBytes)
        return odd(0, QStringLiteral("larger than %1 bytes").arg(kMaxBytes));
    QStringList seen;
    int number = 0;
    for (const QByteArray &raw : lines(content)) {
        // Counts comments and blank lines too, so the number matches what an editor shows.
        ++number;
        if (raw.contains('\0'))
            return odd(number, QStringLiteral("a NUL byte"));
        // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 text, would be
        // negative and look like control characters. Comment lines are checked as well, since '#'
        // is looked at later.
        for (char c : raw)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return odd(number, QStringLiteral("a control character"));
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Catches both a line without '=' (-1) and one with nothing before it (0), such as "=40".
        if (eq <= 0)
            return odd(number, quoted(line) + QStringLiteral(" is no key=value line"));
        const QString key = line.left(eq).trimmed();
        // Only the first '=' separates; further ones stay in the value.
        const QString value = line.mid(eq + 1).trimmed();
        static const QStringList known{QStringLiteral("bands"),    QStringLiteral("percent"),
                                       QStringLiteral("callsign"), QStringLiteral("locator"),
                                       QStringLiteral("power"),    QStringLiteral("interval"),
                                       QStringLiteral("dial"),     QStringLiteral("audio_offset")};
        if (!known.contains(key))
            continue; // a later version's
        // Tested after the unknown keys, so those may repeat. A known key may not, even if its
        // first line was empty.
        if (seen.contains(key))
            return odd(number, QStringLiteral("a second %1= line").arg(key));
        seen << key;
        QString why;
        // Empty: no choice (bands: no band), as the panel writes none.
        if (key == u"bands") {
            const std::optional<QList<int>> bands = parseBands(value, &why);
            if (!bands)
                return odd(number, why);
            r.plan.bands = *bands;
        } else if (key == u"percent") {
            // An empty percent is an error, unlike the keys below: plainNumber() gives -1 and the
            // range check refuses it.
            const std::optional<int> percent = parsePercent(value, &why);
            if (!percent)
                return odd(number, why);
            r.plan.percent = *percent;
        } else if (value.isEmpty()) {
            // Must come after bands and percent, which handle an empty value themselves.
            continue;
        } else if (key == u"callsign" || key == u"locator") {
            // Said, not dropped: a beacon started at boot would ask for no spots without a word.
            QString normal;
            const bool call = key == u"callsign";
            if (value.size() > kMaxQuoted)
                return odd(number, quoted(value) + (call ? QStringLiteral(" is no callsign")
                                                         : QStringLiteral(" is no Maidenhead locator")));
            if (!(call ? checkCallsign(value, &normal, &why) : checkLocator(value, &normal, &why)))
                return odd(number, why);
            (call ? r.station.callsign : r.station.locator) = normal;
        } else if (key == u"power") {
            // Storing before the test is harmless, because odd() resets the whole reading on
            // failure.
            r.power = parsePower(value, &why);
            if (!r.power)
                return odd(number, why);
        } else if (key == u"interval") {
            r.interval = parseInterval(value, &why);
            if (!r.interval)
                return odd(number, why);
        } else if (key == u"dial") {
            r.dialHz = parseDial(value, &why);
            if (!r.dialHz)
                return odd(number, why);
        } else if (key == u"audio_offset") {
            const std::optional<int> hz = parseAudioOffset(value, &why);
            if (!hz)
                return odd(number, why);
            r.station.audioOffsetHz = *hz;
        }
    }
    return r;
}

// Writes only what parse() accepts: each optional value goes through the same check as on reading
// and its line is left out if it fails, as one bad line would make the whole file unreadable.
QByteArray format(const Settings &settings)
{
    // The line ends of the system's own text files, as Lumivarde.ini beside it has on Windows.
#ifdef Q_OS_WIN
    const QByteArray end = "\r\n";
#else
    const QByteArray end = "\n";
#endif
    QByteArrayList bands;
    // With no bands the line is still written, as "bands=", which parseBands() reads as no
    // hopping.
    for (int metres : inWsprOrder(settings.plan.bands))
        bands << QByteArray::number(metres);
    // The percent is always written, so it is pulled into range instead of left out: 0 becomes 1
    // and 250 becomes 100.
    QByteArray out = "# Lumivarde beacon schedule" + end + "bands=" + bands.join(',') + end
                     + "percent=" + QByteArray::number(std::clamp(settings.plan.percent, 1, 100)) + end;
    QString normal, why;
    // The normalized form from the check is written, not the text as held in the settings.
    if (!settings.station.callsign.isEmpty() && checkCallsign(settings.station.callsign, &normal, &why))
        out += "callsign=" + normal.toUtf8() + end;
    if (!settings.station.locator.isEmpty() && checkLocator(settings.station.locator, &normal, &why))
        out += "locator=" + normal.toUtf8() + end;
    if (settings.power && parsePower(*settings.power, &why))
        out += "power=" + settings.power->toUtf8() + end;
    if (settings.interval && parseInterval(QString::number(*settings.interval), &why))
        out += "interval=" + QByteArray::number(*settings.interval) + end;
    if (settings.dialHz && parseDial(QString::number(*settings.dialHz), &why))
        out += "dial=" + QByteArray::number(*settings.dialHz) + end;
    // The default offset gets no line, so a file without one relies on the reader's own default.
    if (const int hz = settings.station.audioOffsetHz;
        hz != kDefaultAudioOffsetHz && parseAudioOffset(QString::number(hz), &why))
        out += "audio_offset=" + QByteArray::number(hz) + end;
    return out;
}

// All but the plan is as in a default Settings. The result is a complete file, so writing it does
// not keep power, interval or dial lines from an earlier one.
QByteArray format(const BeaconPlan &plan)
{
    Settings settings;
    settings.plan = plan;
    return format(settings);
}

Reading read(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is missing counts as absent; isSymLink() lets
    // it through to be reported instead of passing for no choice.
    if (!info.exists() && !info.isSymLink())
        return {}; // none chosen yet
    bool ok = false;
    // One byte more than a schedule file may hold, so a larger one reads as odd.
    const QByteArray content = readFileHead(path, kMaxBytes + 1, &ok);
    if (ok)
        return parse(content);
    Reading r;
    // The folder test comes first because a folder is no regular file either and would get the
    // vaguer message.
    r.problem = info.isDir()     ? QStringLiteral("a folder, not a file")
                : !info.isFile() ? QStringLiteral("not a regular file")
                                 : QStringLiteral("cannot be read");
    return r;
}

bool write(const QString &path, const Settings &settings, QString *error)
{
    return writeFileAtomically(path, format(settings), error);
}

bool write(const QString &path, const BeaconPlan &plan, QString *error)
{
    return writeFileAtomically(path, format(plan), error);
}

} // namespace lumi::ScheduleFile
