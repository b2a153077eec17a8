// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

QString configFolder(const QString &xdgConfigHome, const QString &home)
{
    const QString base = QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/lumivarde"));
}

bool enterFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path.at(end) != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (::chdir(path.constData()) != 0) {
        *error = QStringLiteral("cannot enter %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace lumi
