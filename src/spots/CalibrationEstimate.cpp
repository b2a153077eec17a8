// SPDX-License-Identifier: GPL-3.0-or-later
#include "CalibrationEstimate.h"

#include "SpotJoin.h"
#include "link/BoardState.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumi {

namespace {

// The calibration bar's unit, parts in ten million, and its range.
constexpr qint64 kCalibrationParts = 10'000'000;
constexpr int kCalibrationMin = -2000, kCalibrationMax = 2000;

// One receiver's reports on a band (or all bands).
struct Heard
{
    QList<double> offHz, offUnits, ratio; // ratio: heard / (sent + audio offset) - 1
};

double interquartile(QList<double> v)
{
    if (v.size() < 2)
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        const double i = q * double(v.size() - 1);
        const qsizetype lo = qsizetype(std::floor(i));
        const qsizetype hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (i - double(lo));
    };
    return at(0.75) - at(0.25);
}

// How far from the dial's place the board is heard at `calibration`, with
// its own error `ratio` against what it is told, in parts of the frequency.
double residual(qint64 dialHz, int audioOffsetHz, int calibration, double ratio)
{
    const double target = double(dialHz + audioOffsetHz);
    const double heard = double(calibratedHz(dialHz, calibration) + audioOffsetHz) * (1 + ratio);
    return (heard - target) / target;
}

// The whole calibration value that brings the dials nearest their places,
// each dial weighted by its receivers. The continuous answer is about
// -ratio in 0.1 ppm; the sent frequency is rounded down to the hertz, which
// at a few MHz is worth a unit or more, so the neighbours are tried too.
std::optional<int> bestCalibration(const QList<std::pair<qint64, int>> &dials, int audioOffsetHz, double ratio,
                                   QString *why)
{
    const double guess = (1 / (1 + ratio) - 1) * double(kCalibrationParts);
    if (!std::isfinite(guess) || guess < kCalibrationMin - 0.5 || guess > kCalibrationMax + 0.5) {
        *why = QStringLiteral("the error is beyond the calibration bar's %1 to %2").arg(kCalibrationMin).arg(kCalibrationMax);
        return std::nullopt;
    }
    const int middle = int(std::lround(guess));
    int best = middle;
    double bestCost = -1;
    for (int c = std::max(kCalibrationMin, middle - 3); c <= std::min(kCalibrationMax, middle + 3); ++c) {
        double cost = 0;
        for (const auto &[dial, weight] : dials)
            cost += weight * std::abs(residual(dial, audioOffsetHz, c, ratio));
        // Equal costs: the value nearer the continuous answer.
        if (bestCost < 0 || cost < bestCost - 1e-15
            || (std::abs(cost - bestCost) <= 1e-15 && std::abs(c - guess) < std::abs(best - guess))) {
            best = c;
            bestCost = cost;
        }
    }
    return best;
}

CalibrationRow rowOf(int band, const QHash<QString, Heard> &byReceiver, const QList<std::pair<qint64, int>> &dials,
                     int audioOffsetHz)
{
    CalibrationRow row;
    row.bandMetres = band;
    row.receivers = int(byReceiver.size());
    QList<double> hz, units, ratio;
    for (const Heard &h : byReceiver) {
        hz << median(h.offHz);
        units << median(h.offUnits);
        ratio << median(h.ratio);
    }
    row.offUnits = median(units);
    row.spreadUnits = interquartile(units);
    if (band) {
        row.offHz = median(hz);
        row.spreadHz = interquartile(hz);
    }
    if (row.receivers < kCalibrationMinReceivers) {
        row.why = row.receivers == 0 ? QStringLiteral("no receiver heard a start whose sent frequency is known")
                                     : QStringLiteral("%1 receiver%2 heard it; %3 are needed")
                                           .arg(row.receivers)
                                           .arg(row.receivers == 1 ? "" : "s")
                                           .arg(kCalibrationMinReceivers);
        return row;
    }
    row.suggested = bestCalibration(dials, audioOffsetHz, median(ratio), &row.why);
    return row;
}

} // namespace

CalibrationEstimate estimateCalibration(const QList<HeardStart> &starts, int audioOffsetHz)
{
    QMap<int, QHash<QString, Heard>> byBand;
    QHash<QString, Heard> all;
    QMap<int, QList<double>> dialsOfBand; // the starts' dials, for the band's typical one
    for (const HeardStart &start : starts) {
        if (start.sentHz <= 0 || start.dialHz <= 0 || start.receivers.isEmpty() || start.bandMetres <= 0)
            continue;
        const double place = double(start.dialHz + audioOffsetHz);
        const double told = double(start.sentHz + audioOffsetHz);
        dialsOfBand[start.bandMetres] << double(start.dialHz);
        for (const Spot &rx : start.receivers) {
            if (rx.frequencyHz <= 0)
                continue;
            const double off = double(rx.frequencyHz) - place;
            const double units = off / place * double(kCalibrationParts);
            const double ratio = double(rx.frequencyHz) / told - 1;
            for (Heard *h : {&byBand[start.bandMetres][rx.rxSign], &all[rx.rxSign]}) {
                h->offHz << off;
                h->offUnits << units;
                h->ratio << ratio;
            }
        }
    }

    CalibrationEstimate out;
    QList<std::pair<qint64, int>> allDials;
    // Longest band first, as the presets stand.
    QList<int> bands = byBand.keys();
    std::sort(bands.begin(), bands.end(), std::greater<>());
    for (int band : std::as_const(bands)) {
        const QList<std::pair<qint64, int>> dial{{qint64(std::llround(median(dialsOfBand[band]))),
                                                   int(byBand[band].size())}};
        out.bands << rowOf(band, byBand[band], dial, audioOffsetHz);
        allDials << dial;
    }
    out.all = rowOf(0, all, allDials, audioOffsetHz);
    return out;
}

} // namespace lumi
