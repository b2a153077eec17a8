// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include "common/Files.h"

#include <QStringDecoder>

namespace lumi {
namespace SettingsFile {

namespace {

// UTF-8, or Latin-1 where the bytes are no UTF-8. The file's own mark is
// gone already: a second one is the text's.
QString utf8OrLatin1(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The 8-bit text of the file: Latin-1, each byte one character; on Windows
// UTF-8, its active code page under the program's manifest (a file of bytes
// that are no UTF-8, as older versions wrote, reads as Latin-1).
QString decodeEightBit(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return utf8OrLatin1(bytes);
#else
    return QString::fromLatin1(bytes);
#endif
}

QString decodeText(QByteArray head)
{
    // A file saved by an editor as UTF-16 (Notepad's "Unicode") says so by its byte order mark.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(head.startsWith("\xFF") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf16(head.mid(2));
        // A half of a surrogate pair could not be written back: the
        // replacement character stands for it, as for any broken sequence.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    }
    // A UTF-8 mark says UTF-8, also where the plain file is Latin-1.
    if (head.startsWith("\xEF\xBB\xBF"))
        return utf8OrLatin1(head.mid(3));
    return decodeEightBit(head);
}

} // namespace

QByteArray encodeText(const QString &text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    return text.toLatin1();
#endif
}

QString firstField(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    QString field;
    if (i < line.size() && line[i] == u'"') {
        const qsizetype close = line.indexOf(u'"', i + 1);
        field = line.mid(i + 1, close < 0 ? -1 : close - i - 1);
    } else {
        const qsizetype comma = line.indexOf(u',', i);
        field = line.mid(i, comma < 0 ? -1 : comma - i).trimmed();
    }
    return withoutControlCharacters(field);
}

QString readPortText(const QString &path)
{
    // Only the first line matters; a huge or binary file is not read whole.
    constexpr qint64 kMaxLine = 64 * 1024;
    bool ok = false;
    QByteArray head = readFileHead(path, kMaxLine, &ok);
    if (!ok)
        return QString::fromLatin1(kDefaultPortText);
    const QString text = decodeText(head);
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    const QString field = firstField(text.left(end));
    return field.isEmpty() ? QString::fromLatin1(kDefaultPortText) : field;
}

bool writePortText(const QString &path, const QString &portText, QString *error)
{
    const QString text = withoutControlCharacters(portText);
    QByteArray line = encodeText(text) + "\r\n";
    // A text that begins like a byte order mark would be read as one at the
    // next start, and one the 8-bit file cannot hold would come back as "?":
    // both are written as UTF-8 behind a real mark, which reads back as typed.
    const bool likeMark = line.startsWith("\xEF\xBB\xBF") || line.startsWith("\xFF\xFE") || line.startsWith("\xFE\xFF");
    if (likeMark || decodeEightBit(line.chopped(2)) != text)
        line = "\xEF\xBB\xBF" + text.toUtf8() + "\r\n";
    return writeFileAtomically(path, line, error);
}

} // namespace SettingsFile
} // namespace lumi
