// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spots/SpotTypes.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace lumi {

// The starts on `bandMetres` (0: every band) at `since` or later (invalid:
// any time), in their order.
QList<HeardStart> startsWithin(const QList<HeardStart> &starts, int bandMetres, const QDateTime &since);

// Each band the starts were on, once, longest first.
QList<int> bandsOf(const QList<HeardStart> &starts);

// One receiver over the starts: where it is, on which bands and how often
// it heard them.
struct ReceiverSummary
{
    QString sign, locator;
    int distanceKm = 0, azimuth = 0;
    QList<int> bands; // longest first
    int starts = 0;   // the starts it heard
    int bestSnr = 0;
    QDateTime last;   // its newest start
};
// Farthest first.
QList<ReceiverSummary> receiversOf(const QList<HeardStart> &starts);

// One receiver's reports of the starts (one a start), with the start's band
// beside it, in the starts' order.
struct ReceiverSpot
{
    Spot spot;
    int bandMetres = 0;
    QDateTime utc; // the start's
};
QList<ReceiverSpot> spotsOf(const QList<HeardStart> &starts, const QString &sign);

// Per UTC day and band: how many distinct receivers heard it and the farthest.
struct BandDay
{
    QDate day;
    int bandMetres = 0;
    int starts = 0, receivers = 0;
    QString bestSign;
    int bestKm = 0;
};
// Newest day first, longest band first within a day.
QList<BandDay> bandDays(const QList<HeardStart> &starts);

// The starts' reports as CSV (RFC 4180, a header row): one row a receiver a
// start, the slot's time in UTC.
QByteArray spotsCsv(const QList<HeardStart> &starts);

} // namespace lumi
