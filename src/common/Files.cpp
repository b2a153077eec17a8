// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
} // namespace lumi
