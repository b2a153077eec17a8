// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled as a core file is, this must not build: the core has no screen.
#include <QWidget>

int coreRuleProbe() { return sizeof(QWidget); }
