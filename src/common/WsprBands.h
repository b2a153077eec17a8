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

// The WSPR bands that have no preset, at their WSPR dials: the bars reach
// 2200 m and 630 m, "Set" the others.
struct WsprDial
{
    int metres;
    qint64 hz;
};
inline constexpr WsprDial kWsprDialsBeyondPresets[5] = {
    {2200, 136000}, {630, 474200}, {6, 50293000}, {4, 70091000}, {2, 144489000}};

// The WSPR band whose dial `hz` is: a preset's, or one of those beyond
// them; 0 for none.
constexpr int wsprBandAtDial(qint64 hz)
{
    for (int i = 0; i < 10; ++i)
        if (kWsprDialHz[i] == hz)
            return kWsprBands[i];
    for (const WsprDial &d : kWsprDialsBeyondPresets)
        if (d.hz == hz)
            return d.metres;
    return 0;
}

// Those of `bands` that are WSPR bands, longest first (the presets' ten in
// the coordinated order), each once.
inline QList<int> inWsprOrder(const QList<int> &bands)
{
    QList<int> out;
    for (int metres : {2200, 630})
        if (bands.contains(metres))
            out << metres;
    for (int metres : kWsprBands)
        if (bands.contains(metres))
            out << metres;
    for (int metres : {6, 4, 2})
        if (bands.contains(metres))
            out << metres;
    return out;
}

} // namespace lumi
