// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace lumi {

// One report from the WSPR database: a receiver that decoded a transmission.
struct Spot
{
    QDateTime time;          // the slot's start, UTC, at second 0
    int bandMhz = 0;         // the database's band: whole MHz (7, 14; -1 and 0 for LF, MF)
    QString rxSign;
    QString rxLoc;
    double rxLat = 0;
    double rxLon = 0;
    bool placed = true;      // false: the database has no position (NaN), no map dot
    QString txSign;          // as sent: a type 3 message's <CALL> is read as CALL
    QString txLoc;
    int distanceKm = 0;
    int azimuth = 0;         // degrees from the transmitter
    qint64 frequencyHz = 0;  // as the receiver heard it
    int power = 0;           // dBm
    int snr = 0;             // dB
    int drift = 0;           // Hz per minute
};

// A logged start with the spots of its slot and band.
struct HeardStart
{
    QDateTime utc;           // when the start line went out (from the log)
    int bandMetres = 0;      // the WSPR band the dial was on; 0: none
    qint64 dialHz = 0;
    qint64 sentHz = -1;      // what the board was told, calibration included; -1: not known
    int calibration = 0;     // 0.1 ppm, as the bar stood
    QList<Spot> receivers;   // distinct receivers, farthest first
    QString farthestSign;    // empty when no one heard it
    int farthestKm = 0;
    int bestSnr = 0;
    qint64 medianHz = 0;     // the frequency the receivers heard; 0: no spot
    qint64 offsetHz = 0;     // medianHz - (dialHz + audio offset): the window centre's offset
    double medianDrift = 0;  // Hz a minute, over the receivers
    int heardBy() const { return int(receivers.size()); }
};

// What the panel knows of the last day, as the window shows it: handed over
// whole after each reply and each logged start.
struct HeardDay
{
    QDateTime asOf;            // UTC, when it was joined
    QList<HeardStart> starts;  // the logged starts of the last 24 hours, oldest first
    QList<Spot> spots;         // every spot of the callsign in those hours
    QString txLoc;             // the locator the newest spot carries; empty: none
    QString callsign;
    QString clockNote;         // the panel's clock behind the spots' by hours or days; empty: not
};

} // namespace lumi

Q_DECLARE_METATYPE(lumi::HeardDay)
