// SPDX-License-Identifier: GPL-3.0-or-later
#include "Tell.h"

#include <cstdio>

namespace lumi {

void tell(const QString &text, TellAs as, const QString &)
{
    std::fputs(text.toLocal8Bit().constData(), as == TellAs::Output ? stdout : stderr);
}

} // namespace lumi
