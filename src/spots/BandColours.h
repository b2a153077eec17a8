// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace lumi {

// A fixed colour per WSPR band (metres), the same on the map and the strip.
// Mid-tone colours, so each stands out on a light and on a dark background.
inline QColor bandColour(int metres)
{
    switch (metres) {
    case 160: return QColor(0xb0, 0x7a, 0xa1);
    case 80: return QColor(0x9c, 0x75, 0x5f);
    case 60: return QColor(0xff, 0x9d, 0xa7);
    case 40: return QColor(0xe1, 0x57, 0x59);
    case 30: return QColor(0xf2, 0x8e, 0x2b);
    case 20: return QColor(0x59, 0xa1, 0x4f);
    case 17: return QColor(0x76, 0xb7, 0xb2);
    case 15: return QColor(0x4e, 0x79, 0xa7);
    case 12: return QColor(0xed, 0xc9, 0x48);
    case 10: return QColor(0xba, 0xb0, 0xac);
    case 2200: return QColor(0x8c, 0x6d, 0x31);
    case 630: return QColor(0x6b, 0x6e, 0xcf);
    case 6: return QColor(0xd6, 0x61, 0x6b);
    case 4: return QColor(0xa5, 0x51, 0x94);
    case 2: return QColor(0x63, 0x79, 0x39);
    default: return QColor(0x80, 0x80, 0x80);
    }
}

// `t` of the way from a to b: the map's and the plot's lines between the
// palette's base and text colours, so they read in a dark theme as in a light one.
inline QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

} // namespace lumi
