// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigFolder.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace lumi {

QString configFolder(const QString &xdgConfigHome, const QString &home)
{
    const QString base = QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/lumivarde"));
}

bool enterFolder(const QString &folder, QString *error)
{
    if (!makePrivateFolders(folder, error))
        return false;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    if (::chdir(path.constData()) != 0) {
        *error = QStringLiteral("cannot enter %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace lumi
