// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeaconSchedule.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace lumi {

namespace {

// A gap longer than this (a clock set far ahead) starts the chain afresh
// instead of deciding every slot in between.
constexpr int kMaxSlotsBetween = 2000;
// Deciding ahead stops here, also at 1 %.
constexpr int kMaxSlotsAhead = 100000;
// A slot starts in its second 2 or not at all.
constexpr qint64 kStartWindowMs = 3000;

} // namespace

int coordinatedBand(int utcMinute)
{
    return kWsprBands[(((utcMinute % 60) + 60) % 60 % 20) / 2];
}

QString bandName(int metres)
{
    return QStringLiteral("%1 m").arg(metres);
}

bool isWsprPowerLevel(const QString &powerText)
{
    // Sent as typed; a level is the plain figure.
    if (powerText.isEmpty() || powerText.size() > 2)
        return false;
    for (QChar c : powerText)
        if (c < u'0' || c > u'9')
            return false;
    const int dbm = powerText.toInt();
    const int last = dbm % 10;
    return dbm <= 60 && (last == 0 || last == 3 || last == 7) && !(powerText.size() == 2 && powerText[0] == u'0');
}

bool boardReadsPower(const QString &powerText)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(powerText).hasMatch();
}

BeaconSchedule::BeaconSchedule()
    : m_random(QRandomGenerator::system()->generate64())
{
}

void BeaconSchedule::setPlan(const BeaconPlan &plan)
{
    // The same plan again (a dialog's OK) keeps what was shown ahead.
    if (plan == m_plan)
        return;
    m_plan = plan;
    m_choices.clear();
    m_onAir.clear();
    forgetComing();
}

void BeaconSchedule::clockAt(const QDateTime &nowUtc)
{
    m_now = nowUtc;
    const qint64 passed = nowUtc.toMSecsSinceEpoch() - kStartWindowMs;
    bool dropped = false;
    while (!m_coming.isEmpty() && m_coming.firstKey() <= passed) {
        m_coming.erase(m_coming.begin());
        dropped = true;
    }
    if (dropped)
        recount();
}

void BeaconSchedule::started(const QDateTime &slotStart, int bandOnAir)
{
    const auto found = m_coming.constFind(slotStart.toMSecsSinceEpoch());
    if (found == m_coming.cend())
        return;
    const qint64 use = found->second;
    m_coming.erase(found);
    if (bandOnAir != 0)
        m_onAir[bandOnAir] = use;
    recount();
}

void BeaconSchedule::forgetComing()
{
    m_coming.clear();
    recount();
}

void BeaconSchedule::recount()
{
    m_lastUsed = m_onAir;
    for (const auto &[band, use] : std::as_const(m_coming))
        m_lastUsed[band] = std::max(m_lastUsed.value(band, use), use);
}

QDateTime BeaconSchedule::slotAtOrAfter(const QDateTime &t, int slotMinutes)
{
    const QDateTime utc = t.toUTC();
    QDateTime hour(utc.date(), QTime(utc.time().hour(), 0), Qt::UTC);
    qint64 ms = hour.msecsTo(utc);
    const qint64 slotMs = qint64(slotMinutes) * 60000;
    qint64 k = (ms + slotMs - 1) / slotMs;
    // Every hour starts a slot: an interval that does not divide 60 ends its
    // last slot early, as the tick's minute rule does.
    if (k * slotMinutes >= 60)
        return hour.addSecs(3600);
    return hour.addMSecs(k * slotMs);
}

SlotChoice BeaconSchedule::slot(const QDateTime &start, int slotMinutes)
{
    if (slotMinutes != m_minutes) {
        m_minutes = slotMinutes;
        m_choices.clear();
        forgetComing();
    }
    const qint64 key = start.toMSecsSinceEpoch();
    const auto found = m_choices.constFind(key);
    if (found != m_choices.cend())
        return *found;

    if (!m_choices.isEmpty() && key > m_choices.lastKey()) {
        // Decide the slots in between first, in order, so the choice does not
        // depend on when the panel asks.
        QDateTime next = slotAtOrAfter(QDateTime::fromMSecsSinceEpoch(m_choices.lastKey() + 1, Qt::UTC), slotMinutes);
        for (int i = 0; i < kMaxSlotsBetween && next < start; ++i) {
            m_choices.insert(next.toMSecsSinceEpoch(), decide(next));
            next = slotAtOrAfter(next.addSecs(1), slotMinutes);
        }
    } else if (!m_choices.isEmpty()) {
        // Before every slot decided (a clock set back): a chain of its own.
        m_choices.clear();
        forgetComing();
    }
    const SlotChoice choice = decide(start);
    m_choices.insert(key, choice);
    // What lies well behind is no longer asked for.
    while (m_choices.size() > 2 * kMaxSlotsBetween)
        m_choices.erase(m_choices.begin());
    return choice;
}

SlotChoice BeaconSchedule::nextStart(const QDateTime &from, int slotMinutes)
{
    QDateTime start = slotAtOrAfter(from, slotMinutes);
    for (int i = 0; i < kMaxSlotsAhead; ++i) {
        const SlotChoice choice = slot(start, slotMinutes);
        if (choice.transmits)
            return choice;
        start = slotAtOrAfter(start.addSecs(1), slotMinutes);
    }
    return {};
}

bool BeaconSchedule::drawTransmits(bool previousTransmitted)
{
    const int p = m_plan.percent;
    if (p >= 100)
        return true;
    if (p <= 0)
        return false;
    // 53 random bits as a number in [0, 1): the same on every platform.
    const double u = double(m_random() >> 11) * (1.0 / 9007199254740992.0);
    if (p > 50)
        return u < p / 100.0;
    // At half or less, a slot after a transmitting one stays quiet; after a
    // quiet one it transmits with chance q, so the share is q / (1 + q) = p.
    if (previousTransmitted)
        return false;
    return u < p / double(100 - p);
}

SlotChoice BeaconSchedule::decide(const QDateTime &start)
{
    SlotChoice choice;
    choice.start = start;
    bool previous = false;
    if (!m_choices.isEmpty()) {
        const SlotChoice &last = m_choices.last();
        previous = last.transmits && slotAtOrAfter(last.start.addSecs(1), m_minutes) == start;
    }
    choice.transmits = drawTransmits(previous);
    if (!choice.transmits || m_plan.bands.isEmpty())
        return choice;

    const int coordinated = coordinatedBand(start.time().minute());
    if (m_plan.bands.contains(coordinated)) {
        choice.band = coordinated;
    } else {
        // The checked bands in turn: the one used least recently (never used first).
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (int band : m_plan.bands) {
            const qint64 used = m_lastUsed.value(band, std::numeric_limits<qint64>::min());
            if (choice.band == 0 || used < oldest) {
                choice.band = band;
                oldest = used;
            }
        }
    }
    // A slot decided when its start had passed (the clock stepped over it)
    // uses nothing.
    if (!m_now.isValid() || start.toMSecsSinceEpoch() > m_now.toMSecsSinceEpoch() - kStartWindowMs) {
        m_coming.insert(start.toMSecsSinceEpoch(), {choice.band, ++m_uses});
        m_lastUsed[choice.band] = m_uses;
    }
    return choice;
}

} // namespace lumi
