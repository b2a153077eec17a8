// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeaconPlan.h"

#include <QDir>
#include <QStandardPaths>

namespace lumi {

QString beaconLogPath()
{
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    folder += QStringLiteral("/lumivarde");
#endif
    return folder + QStringLiteral("/beacon-log.csv");
}

} // namespace lumi
