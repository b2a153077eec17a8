// SPDX-License-Identifier: GPL-3.0-or-later
// The config folder on Windows: the user's roaming AppData, as Windows programs keep their settings.
#include "ConfigFolder.h"

#include "common/Files.h"

#include <QDir>

namespace lumi {

QString configFolder(const QString &, const QString &home)
{
    // XDG_CONFIG_HOME means nothing on Windows; APPDATA names the folder.
    const QString appData = qEnvironmentVariable("APPDATA");
    const QString base = QDir::isAbsolutePath(appData) ? appData : home + QStringLiteral("/AppData/Roaming");
    return QDir::cleanPath(base + QStringLiteral("/Lumivarde"));
}

bool enterFolder(const QString &folder, QString *error)
{
    if (!makePrivateFolders(folder, error))
        return false;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!QDir::setCurrent(path)) {
        *error = QStringLiteral("cannot enter %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace lumi
