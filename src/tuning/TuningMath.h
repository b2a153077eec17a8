// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cmath>

namespace lumi {

// Rounds to the nearest whole number, halves to the even neighbour
// (7040.5 -> 7040, 7041.5 -> 7042), whatever the FPU rounding mode is.
inline qint64 roundHalfEven(double x)
{
    const double down = std::floor(x);
    const double rest = x - down;
    qint64 r = qint64(down);
    if (rest > 0.5 || (rest == 0.5 && (r & 1) != 0))
        ++r;
    return r;
}

} // namespace lumi
