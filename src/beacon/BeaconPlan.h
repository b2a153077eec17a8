// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/WsprBands.h"

#include <QList>

namespace lumi {

// What the operator chose for the beacon. The default is the plain beacon:
// no hopping, a start in every slot.
struct BeaconPlan
{
    // Metres of the checked WSPR band presets (160, 80, 60, 40, 30, 20, 17,
    // 15, 12, 10), each at most once, in that order; empty: no hopping.
    QList<int> bands;
    // Share of the slots that transmit, 1 to 100.
    int percent = 100;

    bool operator==(const BeaconPlan &) const = default;
};

} // namespace lumi
