// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppendFile.h"

#include "common/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file's name is only durable once its folder is.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool appendRecord(const QString &path, const QByteArray &header, const QByteArray &record, QString *why)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString notMade;
    if (!makePrivateFolders(folder, &notMade)) {
        *why = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A log this user may write but not read still takes rows.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = systemError(errno);
        return false;
    }
    // Another panel appending holds the lock for one row at most.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0;
    const off_t before = ok ? st.st_size : 0;
    QByteArray data = before == 0 ? header + record : record;
    // A last line without its line end (cut short, or edited by hand) would
    // take the row into it.
    char last = '\n';
    if (ok && before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n' && last != '\r')
        data.prepend("\r\n");
    ssize_t written = -1;
    if (ok) {
        do
            written = ::write(fd, data.constData(), size_t(data.size()));
        while (written < 0 && errno == EINTR);
    }
    if (!ok || written != ssize_t(data.size())) {
        *why = written < 0 || !ok ? systemError(errno) : QStringLiteral("the disk took only part of the row");
        // No torn row stays behind (a full disk takes part of a write).
        if (written > 0 && ::ftruncate(fd, before) != 0) {
        }
        ::close(fd);
        return false;
    }
    if (::fsync(fd) != 0) {
        *why = systemError(errno);
        ::close(fd);
        return false;
    }
    ::close(fd); // releases the lock
    if (before == 0)
        syncFolder(folder);
    return true;
}

} // namespace lumi
