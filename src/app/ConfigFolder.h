// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// Where a panel started from the desktop menu keeps Lumivarde.ini:
// $XDG_CONFIG_HOME/lumivarde, or ~/.config/lumivarde when that variable is
// empty or relative (the XDG rule ignores a relative one). On Windows:
// %APPDATA%\Lumivarde (ConfigFolderWin.cpp).
QString configFolder(const QString &xdgConfigHome, const QString &home);

// Makes the folder when missing (each new part 0700, as the XDG rule asks) and
// makes it the current folder, so the settings file's rule stays "the current
// folder". On failure the current folder is unchanged and *error says why.
bool enterFolder(const QString &folder, QString *error);

} // namespace lumi
