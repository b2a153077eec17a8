// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spots/SpotTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumi {

// Fewer receivers than this say too little about the board to suggest a value.
inline constexpr int kCalibrationMinReceivers = 3;

// The board's frequency error as the receivers heard it, on one band or
// over all bands (bandMetres 0). Each receiver counts once: its median over
// its spots, then the median over the receivers, so their own errors average out.
struct CalibrationRow
{
    int bandMetres = 0;
    int receivers = 0;
    // heard - (dial + audio offset), with the calibration the starts had: Hz
    // on one band (nothing over all bands: the same error is more hertz
    // higher up), and as parts of the frequency in 0.1 ppm, the bar's unit.
    std::optional<double> offHz;
    double offUnits = 0;
    // The middle half of the receivers lies within this much (interquartile range).
    std::optional<double> spreadHz;
    double spreadUnits = 0;
    // The calibration value that puts the band's dial where it belongs, the
    // whole-hertz rounding of the sent frequency taken into account; nothing,
    // and why, when the spots cannot tell.
    std::optional<int> suggested;
    QString why;
};

struct CalibrationEstimate
{
    QList<CalibrationRow> bands; // longest first
    CalibrationRow all;
};

// From the starts' receivers, the dial and what the board was told (a start
// whose sent frequency is not known is left out).
CalibrationEstimate estimateCalibration(const QList<HeardStart> &starts, int audioOffsetHz);

} // namespace lumi
