// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace lumi {

// The WSPR bands in the coordinated order: minute (m mod 20) / 2 of every
// hour is band kWsprBands[that].
inline constexpr int kWsprBands[10] = {160, 80, 60, 40, 30, 20, 17, 15, 12, 10};

// The dial frequencies of the WSPR band presets, in the order of kWsprBands.
inline constexpr qint64 kWsprDialHz[10] = {1836600,  3592600,  5364700,  7038600,  10138700,
                                           14095600, 18104600, 21094600, 24924600, 28124600};

// The preset dial frequency of a WSPR band (metres); 0 for none.
constexpr qint64 wsprDialHz(int metres)
{
    for (int i = 0; i < 10; ++i)
        if (kWsprBands[i] == metres)
            return kWsprDialHz[i];
    return 0;
}

} // namespace lumi
