// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <system_error>

namespace lumi {

QString withoutControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return out;
}

QByteArray readFileHead(const QString &path, qint64 maxBytes, bool *ok)
{
    *ok = false;
    QFile file;
#ifdef Q_OS_UNIX
    // Only a regular file is read: a fifo or a terminal at that name, or
    // behind a link there, would hold the start for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
#endif
    const QByteArray head = file.read(maxBytes);
    *ok = file.error() == QFileDevice::NoError;
    return head;
}

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_WIN
    // Windows cannot rename a file that is still open, and QTemporaryFile
    // holds its handle until it is destroyed; QSaveFile replaces the file
    // whole (MoveFileEx) once it is written.
    QSaveFile save(path);
    save.setDirectWriteFallback(false);
    if (!save.open(QIODevice::WriteOnly) || save.write(content) != content.size() || !save.commit())
        return fail(save.errorString());
    return true;
#else
    const QFileInfo target(path);
    // A file its owner made read-only is kept, as writing into it would be
    // refused; the rename below would pass over its mode.
    const QByteArray native = QFile::encodeName(target.absoluteFilePath());
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), W_OK) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return fail(temp.errorString());
    if (temp.write(content) != content.size() || !temp.flush())
        return fail(temp.errorString());
    if (::fsync(temp.handle()) != 0)
        return fail(QStringLiteral("cannot sync the new file"));
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    temp.close();

    // rename() replaces the name itself: a link planted there is not followed.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), ec);
    if (ec)
        return fail(QString::fromLocal8Bit(ec.message().c_str()));
    temp.setAutoRemove(false);
    return true;
#endif
}

bool makePrivateFolders(const QString &folder, QString *error)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
#ifdef Q_OS_WIN
    if (!QDir().mkpath(absolute)) {
        *error = QStringLiteral("cannot make %1").arg(QDir::toNativeSeparators(absolute));
        return false;
    }
#else
    const QByteArray path = QFile::encodeName(absolute);
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path.at(end) != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
#endif
    return true;
}

namespace SettingsFile {

namespace {

// The 8-bit text of the file: Latin-1, each byte one character; on Windows
// UTF-8, its active code page under the program's manifest (a file of bytes
// that are no UTF-8, as older versions wrote, reads as Latin-1).
QString decodeEightBit(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // The file's own mark is gone already: a second one is the text's.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
#endif
    return QString::fromLatin1(bytes);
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
    if (head.startsWith("\xEF\xBB\xBF")) {
        // A UTF-8 mark says UTF-8, also where the plain file is Latin-1;
        // a second mark is the text's own.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = utf8(head.mid(3));
        return utf8.hasError() ? QString::fromLatin1(head.mid(3)) : text;
    }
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
