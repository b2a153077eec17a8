// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotJoin.h"

#include "Geo.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace lumi {

namespace {

void farthestFirst(QList<Spot> &receivers)
{
    std::sort(receivers.begin(), receivers.end(), [](const Spot &a, const Spot &b) {
        return a.distanceKm != b.distanceKm ? a.distanceKm > b.distanceKm : a.rxSign < b.rxSign;
    });
}

} // namespace

int databaseBand(qint64 dialHz)
{
    if (dialHz >= 1000000)
        return int(dialHz / 1000000);
    return dialHz >= 300000 ? 0 : -1;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<HeardStart> joinStarts(const QList<BeaconStart> &starts, const QList<Spot> &spots, int audioOffsetHz)
{
    // The spots by slot minute and band.
    QHash<qint64, QList<const Spot *>> bySlot;
    bySlot.reserve(spots.size() / 8 + 1);
    const auto key = [](qint64 minute, int band) { return minute * 4096 + (band + 2048); };
    for (const Spot &s : spots)
        bySlot[key(s.time.toSecsSinceEpoch() / 60, s.bandMhz)].append(&s);

    QList<HeardStart> out;
    out.reserve(starts.size());
    for (const BeaconStart &start : starts) {
        HeardStart h;
        h.utc = start.utc;
        h.bandMetres = start.band;
        h.dialHz = start.dialHz;
        h.sentHz = start.sentHz;
        h.calibration = start.calibration;
        const auto found = bySlot.constFind(key(start.utc.toSecsSinceEpoch() / 60, databaseBand(start.dialHz)));
        if (found != bySlot.constEnd()) {
            // One row per receiver: its best report of the slot.
            QHash<QString, const Spot *> best;
            for (const Spot *s : *found) {
                const Spot *&b = best[s->rxSign];
                if (!b || s->snr > b->snr)
                    b = s;
            }
            for (const Spot *s : std::as_const(best))
                h.receivers.append(*s);
            farthestFirst(h.receivers);
        }
        if (!h.receivers.isEmpty()) {
            h.farthestSign = h.receivers.front().rxSign;
            h.farthestKm = h.receivers.front().distanceKm;
            QList<qint64> hz;
            QList<double> drift;
            hz.reserve(h.receivers.size());
            drift.reserve(h.receivers.size());
            h.bestSnr = h.receivers.front().snr;
            for (const Spot &s : std::as_const(h.receivers)) {
                h.bestSnr = std::max(h.bestSnr, s.snr);
                hz << s.frequencyHz;
                drift << s.drift;
            }
            h.medianDrift = median(std::move(drift));
            std::sort(hz.begin(), hz.end());
            const qsizetype n = hz.size();
            h.medianHz = n % 2 ? hz[n / 2] : (hz[n / 2 - 1] + hz[n / 2]) / 2;
            h.offsetHz = h.medianHz - (h.dialHz + audioOffsetHz);
        }
        out.append(std::move(h));
    }
    return out;
}

HeardDay asSeenFrom(HeardDay day, const Station &station)
{
    const std::optional<GeoPoint> home =
        station.locator.size() == 6 ? locatorCentre(station.locator) : std::optional<GeoPoint>();
    const auto measure = [&home](Spot &s) {
        std::optional<GeoPoint> there = locatorCentre(s.rxLoc);
        if (!there && s.placed)
            there = GeoPoint{s.rxLat, s.rxLon};
        if (!there)
            return;
        s.distanceKm = int(std::lround(distanceKm(*home, *there)));
        s.azimuth = int(std::lround(bearingDeg(*home, *there))) % 360;
    };
    if (home)
        for (Spot &s : day.spots)
            measure(s);
    for (HeardStart &h : day.starts) {
        if (h.medianHz)
            h.offsetHz = h.medianHz - (h.dialHz + station.audioOffsetHz);
        if (!home || h.receivers.isEmpty())
            continue;
        for (Spot &s : h.receivers)
            measure(s);
        farthestFirst(h.receivers);
        h.farthestSign = h.receivers.front().rxSign;
        h.farthestKm = h.receivers.front().distanceKm;
    }
    return day;
}

QString heardText(const HeardStart &start)
{
    const QString band = start.bandMetres ? QStringLiteral("%1 m").arg(start.bandMetres)
                                          : QStringLiteral("%1 kHz").arg(double(start.dialHz) / 1000.0, 0, 'f', 1);
    const QString when = start.utc.toUTC().toString(QStringLiteral("HH:mm"));
    if (start.receivers.isEmpty())
        return QStringLiteral("%1 UTC on %2: heard by no one yet").arg(when, band);
    return QStringLiteral("%1 UTC on %2: heard by %3, farthest %4 %5 km")
        .arg(when, band)
        .arg(start.heardBy())
        .arg(start.farthestSign, QLocale(QLocale::English).toString(start.farthestKm));
}

} // namespace lumi
