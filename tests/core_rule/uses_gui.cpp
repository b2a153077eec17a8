// SPDX-License-Identifier: GPL-3.0-or-later
// Nor this: no GUI class (a colour, a painter) in the core either.
#include <QColor>

int coreRuleProbe() { return QColor(Qt::red).red(); }
