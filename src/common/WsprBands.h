// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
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

constexpr bool isWsprBand(int metres) { return wsprDialHz(metres) != 0; }

// The WSPR band whose preset puts the dial on `hz`; 0 for none.
constexpr int wsprBandAtDial(qint64 hz)
{
    for (int i = 0; i < 10; ++i)
        if (kWsprDialHz[i] == hz)
            return kWsprBands[i];
    return 0;
}

// Those of `bands` that are WSPR bands, in the coordinated order, each once.
inline QList<int> inWsprOrder(const QList<int> &bands)
{
    QList<int> out;
    for (int metres : kWsprBands)
        if (bands.contains(metres))
            out << metres;
    return out;
}

} // namespace lumi
