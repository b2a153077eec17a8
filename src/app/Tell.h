// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumi {

// What the program prints before or instead of its window: the help, the
// version, a wrong option, a server address that cannot be used. On Unix it
// goes to standard output or standard error. A Windows window program has
// neither unless its starter gave them: there it goes to the console of the
// program that started it (a Command Prompt), and without one into a message
// box (Tell_win.cpp), which shows `brief` instead when it is given: a box
// as tall as a long text would not fit the screen.
enum class TellAs { Output, Error };
void tell(const QString &text, TellAs as, const QString &brief = {});

} // namespace lumi
