// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

namespace lumi {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QDateTime SystemClock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace lumi
