// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotSummary.h"

#include "beacon/BeaconLog.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <functional>

namespace lumi {

// Reduces logged starts and the receiver reports nested in them to what a table or an export
// needs: filtered starts, bands, totals per receiver, one receiver's reports, totals per day and
// band, and CSV text. The functions keep no state between calls and leave their input as it was,
// so they can be called in any order, and a filtered list can be fed to the others. Those that
// total walk starts, then receivers, gathering into a keyed container before the rows are put in
// order.
QList<HeardStart> startsWithin(const QList<HeardStart> &starts, int bandMetres, const QDateTime &since)
{
    QList<HeardStart> out;
    for (const HeardStart &s : starts)
        if ((bandMetres == 0 || s.bandMetres == bandMetres) && (!since.isValid() || s.utc >= since))
            out << s;
    return out;
}

QList<int> bandsOf(const QList<HeardStart> &starts)
{
    QList<int> out;
    for (const HeardStart &s : starts)
        if (!out.contains(s.bandMetres))
            out << s.bandMetres;
    // Band 0, a start on no WSPR band, sorts last.
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

QList<ReceiverSummary> receiversOf(const QList<HeardStart> &starts)
{
    QHash<QString, ReceiverSummary> by;
    for (const HeardStart &start : starts)
        for (const Spot &rx : start.receivers) {
            // A sign's first report creates an empty entry here; starts == 0 marks it as new in
            // the tests below.
            ReceiverSummary &r = by[rx.rxSign];
            // Without the test for a new entry, a best of -20 dB would lose to the default 0 and
            // never be stored.
            if (r.starts == 0 || rx.snr > r.bestSnr)
                r.bestSnr = rx.snr;
            // Where it was last: a receiver may move its locator.
            if (r.starts == 0 || start.utc > r.last) {
                r.sign = rx.rxSign;
                r.locator = rx.rxLoc;
                r.distanceKm = rx.distanceKm;
                r.azimuth = rx.azimuth;
                r.last = start.utc;
            }
            if (!r.bands.contains(start.bandMetres))
                r.bands << start.bandMetres;
            // Counted after the tests above, which need the old value. It counts starts only
            // because a start's receivers are distinct.
            ++r.starts;
        }
    QList<ReceiverSummary> out = by.values();
    for (ReceiverSummary &r : out)
        std::sort(r.bands.begin(), r.bands.end(), std::greater<>());
    std::sort(out.begin(), out.end(), [](const ReceiverSummary &a, const ReceiverSummary &b) {
        // The hash gives its values in no fixed order, so the sign settles equal distances and
        // keeps the rows stable.
        return a.distanceKm != b.distanceKm ? a.distanceKm > b.distanceKm : a.sign < b.sign;
    });
    return out;
}

QList<ReceiverSpot> spotsOf(const QList<HeardStart> &starts, const QString &sign)
{
    QList<ReceiverSpot> out;
    for (const HeardStart &start : starts)
        for (const Spot &rx : start.receivers)
            if (rx.rxSign == sign)
                out.append({rx, start.bandMetres, start.utc});
    return out;
}

QList<BandDay> bandDays(const QList<HeardStart> &starts)
{
    struct Tally
    {
        BandDay row;
        QHash<QString, int> receivers;
    };
    // Keyed so that the map's order is the rows': newest day, longest band.
    QMap<std::pair<qint64, int>, Tally> by;
    for (const HeardStart &start : starts) {
        const QDate day = start.utc.toUTC().date();
        // Both parts are negated because the map sorts ascending: within a day, -40 comes before
        // -20, so 40 m precedes 20 m.
        Tally &t = by[{-day.toJulianDay(), -start.bandMetres}];
        t.row.day = day;
        t.row.bandMetres = start.bandMetres;
        ++t.row.starts;
        for (const Spot &rx : start.receivers) {
            ++t.receivers[rx.rxSign];
            // The empty sign lets a first receiver at 0 km in; on equal distances the earlier one
            // stays.
            if (rx.distanceKm > t.row.bestKm || t.row.bestSign.isEmpty()) {
                t.row.bestKm = rx.distanceKm;
                t.row.bestSign = rx.rxSign;
            }
        }
    }
    QList<BandDay> out;
    for (Tally &t : by) {
        // One key a sign, so a receiver that heard five starts counts once.
        t.row.receivers = int(t.receivers.size());
        out << t.row;
    }
    return out;
}

namespace {

// A text from the database that a spreadsheet would take for a formula
// ("=HYPERLINK(...)" as a callsign) is written as text.
QString asText(const QString &field)
{
    static const QString formula = QStringLiteral("=+-@\t\r");
    return !field.isEmpty() && formula.contains(field[0]) ? u'\'' + field : field;
}

} // namespace

// Only sign and locator pass through asText(); an SNR of -21 stays a plain number. Without starts,
// the header row alone is returned.
QByteArray spotsCsv(const QList<HeardStart> &starts)
{
    QByteArray out = csvRow({QStringLiteral("utc"), QStringLiteral("band_m"), QStringLiteral("dial_hz"),
                             QStringLiteral("rx_sign"), QStringLiteral("rx_loc"), QStringLiteral("distance_km"),
                             QStringLiteral("azimuth"), QStringLiteral("frequency_hz"), QStringLiteral("snr_db"),
                             QStringLiteral("drift_hz_per_min"), QStringLiteral("power_dbm")});
    for (const HeardStart &start : starts)
        for (const Spot &rx : start.receivers)
            out += csvRow({(rx.time.isValid() ? rx.time : start.utc).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                           QString::number(start.bandMetres), QString::number(start.dialHz), asText(rx.rxSign), asText(rx.rxLoc),
                           QString::number(rx.distanceKm), QString::number(rx.azimuth),
                           QString::number(rx.frequencyHz), QString::number(rx.snr), QString::number(rx.drift),
                           QString::number(rx.power)});
    return out;
}

} // namespace lumi
