// SPDX-License-Identifier: GPL-3.0-or-later
#include "Beacon.h"

#include "common/NumberText.h"
#include "common/Files.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lumi {

namespace {

// The status line's text and the whole sentence for a power text that is no
// WSPR level. Worse than a figure no one decodes: a text the board may not
// read as a power at all.
std::pair<QString, QString> powerWarning(const QString &power)
{
    const QString shown = withoutControlCharacters(power);
    if (boardReadsPower(power))
        return {QStringLiteral("Power \"%1\" is no WSPR level: no one decodes it").arg(shown),
                QStringLiteral("The power text \"%1\" is no WSPR power level (0, 3, 7, 10, 13, ... 57, 60 dBm): "
                               "decoders read other figures as another message type. It is sent as typed.")
                    .arg(shown)};
    const QString what = power.isEmpty()                          ? QStringLiteral("is empty")
                         : power.trimmed().size() != power.size() ? QStringLiteral("has a blank beside its figure")
                                                                  : QStringLiteral("is no number");
    return {QStringLiteral("Power \"%1\": the board may not read it, so may not transmit").arg(shown),
            QStringLiteral("The power text \"%1\" %2: the board may not read it as a power and may not transmit "
                           "at all, though the start is sent as typed (\"w%1\") and logged. A WSPR power level "
                           "is plain digits: 0, 3, 7, 10, 13, ... 57, 60 dBm.")
                .arg(shown, what)};
}

} // namespace

int Beacon::millisToNextTick(const QTime &now)
{
    const int ms = now.msec() % kTickPeriodMs;
    // 1 .. kTickPeriodMs: a tick on its own time waits a whole period.
    return (kTickPhaseMs - ms - 1 + 2 * kTickPeriodMs) % kTickPeriodMs + 1;
}

int Beacon::slotMinutes(const QString &intervalText)
{
    bool fits = true;
    double n = NumberValue(intervalText, &fits);
    if (!fits) {
        // Too large for a double: the sign is all that is left to go by.
        for (QChar c : intervalText) {
            if (c == u' ' || c == u'\t' || c == u'\n')
                continue;
            return c == u'-' ? 2 : 60;
        }
    }
    if (n < 2)
        n = 2;
    // Every interval of 60 or more starts only at minute 0 of the hour.
    if (n >= 60)
        return 60;
    return int(std::floor(n / 2) * 2);
}

Beacon::Beacon(Form1 &form, DeviceLink &link, const Clock &clock)
    : m_form(form)
    , m_link(link)
    , m_clock(clock)
{
}

void Beacon::start()
{
    m_form.Timer2->setTimerType(Qt::PreciseTimer);
    m_form.Timer2->setSingleShot(true);
    rearm();
}

void Beacon::rearm()
{
    // Measured from the clock after the tick's work, so a clock that was set
    // (or a long pause) is followed from the next tick on.
    m_form.Timer2->start(millisToNextTick(m_clock.nowUtc().time()));
}

void Beacon::Timer2_Timer()
{
    tick();
    if (m_form.tx || m_retuned)
        showStatus();
    rearm();
}

Beacon::OnAir Beacon::onAir() const
{
    // On the monotonic clock: a wall clock set meanwhile neither ends nor stretches a window.
    const qint64 now = m_clock.monotonicMs();
    QMutexLocker lock(&m_airMutex);
    OnAir air;
    air.transmitting = m_tx.contains(now);
    qint64 until = air.transmitting ? m_tx.until : now;
    if (m_lead.contains(now))
        until = std::max(until, m_lead.until);
    air.heldMs = until - now;
    return air;
}

void Beacon::setLeadIn(qint64 ms)
{
    const qint64 now = m_clock.monotonicMs();
    QMutexLocker lock(&m_airMutex);
    m_lead = ms > 0 ? Window{true, now, now + ms} : Window{};
}

bool Beacon::inLeadIn() const
{
    const qint64 now = m_clock.monotonicMs();
    QMutexLocker lock(&m_airMutex);
    return m_lead.contains(now);
}

void Beacon::lineSent(const QByteArray &line)
{
    // Tuning lines only.
    if (line.isEmpty() || (line[0] != 'f' && line[0] != 'F'))
        return;
    const qint64 hz = boardHz();
    if (!m_retuned && hz != m_txHz && onAir().transmitting)
        m_retuned = true;
    if (m_form.tx || m_retuned)
        showStatus();
}

void Beacon::setPlan(const BeaconPlan &plan)
{
    m_schedule.setPlan(plan);
    showStatus();
}

void Beacon::setLog(BeaconLog *log)
{
    m_log = log;
    if (log)
        QObject::connect(log, &BeaconLog::rowDone, log, [this](bool written, const QString &why) { logDone(written, why); },
                         Qt::QueuedConnection);
}

void Beacon::setScheduleProblem(const QString &text, const QString &detail)
{
    m_scheduleProblem = text;
    m_scheduleDetail = detail;
    showStatus();
}

void Beacon::tick()
{
    // The display is local time; the slots follow UTC, whose even minutes
    // are the ones WSPR stations listen in, also where the zone's offset has
    // odd minutes (+5:45, +8:45, +12:45).
    m_form.Label13->setText(m_clock.now().toString(QStringLiteral("HH:mm:ss")));

    const int n = slotMinutes(m_form.Text6->text());
    m_schedule.clockAt(m_clock.nowUtc());

    {
        const QTime t = m_clock.nowUtc().time();
        if (t.minute() % n == 1 && t.second() == 55)
            Form1::setForeColor(m_form.Label13, Form1::kBlack);
    }

    // Before a start: the slot's band, and the dial for a board that was not told it.
    if (m_form.tx)
        tuneIfDue(n);

    const QDateTime now = m_clock.nowUtc();
    const QTime t = now.time();
    if (m_form.tx && t.minute() % n == 0 && t.second() == 2) {
        const QDateTime slot = now.addMSecs(-(t.second() * 1000 + t.msec()));
        if (slot == m_lastStart)
            return;
        startSlot(slot, n);
    }
}

void Beacon::tuneIfDue(int slotMinutes)
{
    // From second 56 of the minute before the slot (the last transmission
    // ended at 110.6 s) up to its start; a tick held off past 56 tunes late.
    const QDateTime now = m_clock.nowUtc();
    const QTime t = now.time();
    const QDateTime minute = now.addMSecs(-(t.second() * 1000 + t.msec()));
    const QDateTime slot = BeaconSchedule::slotAtOrAfter(minute, slotMinutes);
    if (slot == minute ? t.second() > 2 : now.msecsTo(slot) > 4000)
        return;
    if (slot == m_lastStart)
        return;
    const SlotChoice choice = m_schedule.slot(slot, slotMinutes);
    if (!choice.transmits)
        return;
    // Hopping: the slot's band is tuned before it, by the preset's own click.
    // Tuned once, and again only for another band, or when its hold ran out
    // before the start (the wall clock was set back in between).
    if (choice.band != 0 && tuneBand && !(slot == m_tunedSlot && choice.band == m_tunedBand && inLeadIn())) {
        m_tunedSlot = slot;
        m_tunedBand = choice.band;
        // The schedule chose the band: a running scan ends as its "Stop" ends
        // it, and network sets wait until the start's window is over.
        if (stopScan)
            stopScan();
        setLeadIn(now.msecsTo(slot.addSecs(3)));
        tuneBand(choice.band);
    }
    // The port opened since the board was told its dial (its DTR pulse may
    // have reset it, or it is another board): it is told it before the start,
    // as the coarse bar's handler tells it, so what is logged is on the air.
    if (!m_link.board().dialToldSinceOpen())
        m_link.sendDial(dialHz(), m_form.HScroll2->value());
}

void Beacon::startSlot(const QDateTime &slot, int slotMinutes)
{
    const SlotChoice choice = m_schedule.slot(slot, slotMinutes);
    if (!choice.transmits)
        return; // a quiet slot: nothing sent, nothing logged
    m_lastStart = slot;
    m_schedule.started(slot, wsprBandAtDial(dialHz()));
    Form1::setForeColor(m_form.Label13, kDarkRed);

    const QString power = m_form.Text5->text();
    BeaconStart start;
    if (m_log) {
        start.utc = m_clock.nowUtc();
        const std::optional<BoardState::Dial> &told = m_link.board().dial();
        start.dialHz = dialHz();
        start.sentHz = told ? told->sentHz : -1;
        start.calibration = m_form.HScroll2->value();
        start.band = wsprBandAtDial(start.dialHz);
        start.power = QString::fromLatin1(DeviceLink::wireText(power));
        start.device = portDevice ? portDevice() : QString();
    }
    // Where it goes out: the dial, as the log has it, also when the operator
    // tuned after the schedule did.
    m_lastStartText = describe(SlotChoice{slot, true, 0}, power);
    m_txText = slot.addSecs(2).toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC start on ")
               + placeOf(SlotChoice{slot, true, 0});
    {
        QMutexLocker lock(&m_airMutex);
        const qint64 from = m_clock.monotonicMs();
        m_tx = Window{true, from, from + kOnAirMs};
    }
    m_txHz = boardHz();
    m_retuned = false;
    m_link.SendCommand(QStringLiteral("w") + power);
    // Queued only: the writer's thread has it on the disk during the pause.
    if (m_log)
        m_log->append(start);
    m_link.DELAY(2000);
}

qint64 Beacon::boardHz() const
{
    const std::optional<BoardState::Dial> &told = m_link.board().dial();
    return told ? told->sentHz : -1;
}

qint64 Beacon::dialHz() const
{
    return m_link.board().dialHz(m_form.dialHz());
}

QString Beacon::placeOf(const SlotChoice &choice) const
{
    const qint64 dial = dialHz();
    const QString kHz = NumberText(dial / 1000.0).trimmed() + QStringLiteral(" kHz");
    if (choice.band) {
        // Once the schedule has tuned for the slot, only the dial is promised.
        const bool left = choice.start == m_tunedSlot && wsprBandAtDial(dial) != choice.band;
        return left ? kHz + QStringLiteral(", off ") + bandName(choice.band) : bandName(choice.band);
    }
    const int band = wsprBandAtDial(dial);
    return band ? bandName(band) : kHz;
}

QString Beacon::describe(const SlotChoice &choice, const QString &power) const
{
    // A text the board may not read is no figure in dBm.
    const QString figure = power.isEmpty()         ? QStringLiteral("no power figure")
                           : boardReadsPower(power) ? power + QStringLiteral(" dBm")
                                                    : QStringLiteral("power \"%1\"").arg(withoutControlCharacters(power));
    return QStringLiteral("%1 UTC on %2, %3")
        .arg(choice.start.addSecs(2).toString(QStringLiteral("HH:mm:ss")), placeOf(choice), figure);
}

void Beacon::showStatus()
{
    Status s;
    QStringList problems, lines;
    if (m_retuned && !onAir().transmitting)
        m_retuned = false;
    if (m_retuned) {
        qint64 left = 0;
        {
            QMutexLocker lock(&m_airMutex);
            left = m_tx.until - m_clock.monotonicMs();
        }
        const QDateTime until = m_clock.nowUtc().addMSecs(left);
        s.text = QStringLiteral("Retuned on the air: the %1 will not decode").arg(m_txText);
        problems << QStringLiteral("The board was retuned during the %1, on the air until %2 UTC: a receiver "
                                   "decodes a transmission only when its frequency holds all through")
                        .arg(m_txText, until.toString(QStringLiteral("HH:mm:ss")));
    }
    if (!m_logProblem.isEmpty()) {
        if (s.text.isEmpty())
            s.text = QStringLiteral("Beacon log not written: ") + m_logProblem;
        problems << QStringLiteral("The beacon log %1 cannot be written: %2; the beacon goes on without it")
                        .arg(m_log ? QDir::toNativeSeparators(m_log->path()) : QString(), m_logProblem);
    }
    if (!m_scheduleProblem.isEmpty()) {
        if (s.text.isEmpty())
            s.text = m_scheduleProblem;
        problems << m_scheduleDetail;
    }
    if (m_form.tx) {
        const QString power = m_form.Text5->text();
        if (!isWsprPowerLevel(power)) {
            const auto [text, detail] = powerWarning(power);
            if (s.text.isEmpty())
                s.text = text;
            problems << detail;
            if (m_toldPower != std::optional<QString>(power)) {
                std::fprintf(stderr, "lumivarde: %s\n", qPrintable(detail));
                m_toldPower = power;
            }
        } else {
            m_toldPower.reset();
        }
        const int n = slotMinutes(m_form.Text6->text());
        m_schedule.clockAt(m_clock.nowUtc());
        QDateTime from = m_clock.nowUtc().addMSecs(-2999);
        if (m_lastStart.isValid() && from <= m_lastStart)
            from = m_lastStart.addSecs(1);
        const SlotChoice next = m_schedule.nextStart(from, n);
        if (!m_lastStartText.isEmpty())
            lines << QStringLiteral("Last start ") + m_lastStartText;
        if (next.start.isValid()) {
            const QString text = QStringLiteral("Next start ") + describe(next, power);
            lines << text;
            if (s.text.isEmpty())
                s.text = text;
        }
    }
    s.problem = !problems.isEmpty();
    s.detail = (problems + lines).join(u'\n');
    if (s == m_status)
        return;
    m_status = s;
    if (onStatus)
        onStatus(s);
}

void Beacon::logDone(bool written, const QString &why)
{
    if (written == m_logProblem.isEmpty())
        return;
    if (!written)
        std::fprintf(stderr, "lumivarde: the beacon log %s cannot be written: %s; the beacon goes on without it\n",
                     qPrintable(QDir::toNativeSeparators(m_log->path())), qPrintable(why));
    m_logProblem = written ? QString() : why;
    showStatus();
}

void Beacon::Command34_Click()
{
    m_form.tx = true;
    Form1::setBackColor(m_form.Command34, kLightGreen);
    showStatus();
}

void Beacon::Command35_Click()
{
    m_form.tx = false;
    // No start comes: the tune before it holds nothing. A transmission on
    // the air goes on; "Stop" sends the board nothing.
    setLeadIn(0);
    m_toldPower.reset();
    showStatus();
}

} // namespace lumi
