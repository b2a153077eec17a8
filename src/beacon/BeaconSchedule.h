// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BeaconPlan.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>
#include <random>
#include <utility>

namespace lumi {

// The band every WSPR station uses in the slot that starts at this UTC
// minute: (minute mod 20) / 2 into kWsprBands.
int coordinatedBand(int utcMinute);
// "40 m".
QString bandName(int metres);
// 0, 3, 7, 10, ... 57, 60: the power levels a WSPR message can carry. Other
// figures decode as a different message type.
bool isWsprPowerLevel(const QString &powerText);
// A power the board can read after its "w": a number in plain digits, with
// a "-" or a fraction at most, and nothing else (no blank either side). An
// empty text, blanks or other characters may leave it not transmitting.
bool boardReadsPower(const QString &powerText);

// What one slot does.
struct SlotChoice
{
    QDateTime start;        // UTC, second 0 of the slot's minute
    bool transmits = false;
    int band = 0;           // metres of the preset to tune before it; 0: none
};

// Which slots transmit and on which band. It never sends anything: the
// preset's click routine and the beacon's tick do. Each slot is decided once,
// in slot order, before it comes, so what is shown ahead is what happens.
class BeaconSchedule
{
public:
    BeaconSchedule();
    explicit BeaconSchedule(std::uint64_t seed) : m_random(seed) {}

    void seed(std::uint64_t value) { m_random.seed(value); }

    // A new plan forgets every choice made for the old one.
    void setPlan(const BeaconPlan &plan);
    const BeaconPlan &plan() const { return m_plan; }

    // The choice for the slot starting at `start` (a UTC minute that is a
    // multiple of slotMinutes), made now if it is not yet.
    SlotChoice slot(const QDateTime &start, int slotMinutes);
    // The first slot from the one starting at or after `from` that transmits.
    SlotChoice nextStart(const QDateTime &from, int slotMinutes);

    // The start of the slot at or after `t` (UTC).
    static QDateTime slotAtOrAfter(const QDateTime &t, int slotMinutes);

    // What the beacon did, so the bands go in turn by what was on the air:
    // the clock now (a slot it passed without a start never used its band;
    // a clock step passes some), and a slot's start that went out, with the
    // band the dial was on then (0: none), which is the one it used, also
    // when the operator tuned another after the schedule did. Without them
    // every decided slot counts as used.
    void clockAt(const QDateTime &nowUtc);
    void started(const QDateTime &slotStart, int bandOnAir);

private:
    SlotChoice decide(const QDateTime &start);
    bool drawTransmits(bool previousTransmitted);
    void forgetComing();
    void recount();

    BeaconPlan m_plan;
    std::mt19937_64 m_random;
    int m_minutes = 0;
    QMap<qint64, SlotChoice> m_choices; // by start, ms since the epoch
    // Uses of the bands in the order they were chosen, not by slot time: a
    // clock set back must not make the band just used look the oldest.
    qint64 m_uses = 0;
    QMap<int, qint64> m_onAir;                   // band -> its last use that went out
    QMap<qint64, std::pair<int, qint64>> m_coming; // slot start -> band, use; still to come
    QMap<int, qint64> m_lastUsed;                // band -> its last use, either kind
    QDateTime m_now;
};

} // namespace lumi
