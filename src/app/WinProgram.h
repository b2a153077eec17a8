// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace lumi {

// What a Windows program carries about it (WinProgram.cpp).

// The installer and the uninstaller look for this name, held while the
// panel runs, before they replace or remove its files. Held in the session's
// namespace and the global one, so an installer started in another session
// (another user's) sees it too.
inline constexpr wchar_t kRunningMarkGlobal[] = L"Global\\Lumivarde";
inline constexpr wchar_t kRunningMarkLocal[] = L"Local\\Lumivarde";
void holdRunningMark();

// The exe's own icon (its resource IDI_ICON1) in every size it holds.
QIcon programIcon();

} // namespace lumi
