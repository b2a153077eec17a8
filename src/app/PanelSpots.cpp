// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelSpots.h"

#include "spots/Geo.h"
#include "spots/SpotJoin.h"

#include <QEvent>

namespace lumi {

PanelSpots::PanelSpots(const QUrl &base, const Clock &clock, QString logPath, FetchLimits limits)
    : m_base(base)
    , m_clock(clock)
    , m_logPath(std::move(logPath))
    , m_limits(limits)
{
}

template <typename T>
void PanelSpots::changed(const std::function<void(const T &)> &hook, const T &value)
{
    showFact();
    fillWindow();
    if (hook)
        hook(value);
}

void PanelSpots::setStation(const Station &station)
{
    const bool sameCall = station.callsign == m_station.callsign && (m_service || station.callsign.isEmpty());
    m_station = station;
    if (sameCall) {
        // The same spots, seen from another locator or audio offset.
        if (m_service)
            m_day = asSeenFrom(m_service->day(), m_station);
        changed(onDay, m_day);
        return;
    }
    if (m_service)
        m_budget = m_service->fetcher().budget();
    m_service.reset();
    m_day = HeardDay{};
    m_day.callsign = station.callsign;
    m_problem.clear();
    m_heldBack.clear();
    if (!station.callsign.isEmpty()) {
        m_service = std::make_unique<SpotService>(m_base, station, m_logPath, m_clock, m_limits);
        // The same server: what it was owed holds for the new callsign too.
        m_service->fetcher().takeBudget(m_budget);
        const auto sent = [this] {
            m_heldBack.clear();
        };
        connect(&m_service->fetcher(), &SpotFetcher::replied, this, sent);
        connect(&m_service->fetcher(), &SpotFetcher::failed, this, sent);
        connect(m_service.get(), &SpotService::dayChanged, this, [this](const HeardDay &day) {
            m_day = asSeenFrom(day, m_station);
            changed(onDay, m_day);
        });
        connect(m_service.get(), &SpotService::problemChanged, this, [this](const QString &why) {
            m_problem = why;
            changed(onProblem, m_problem);
        });
        m_service->setWatching(m_watching);
        m_service->start(m_budget.lastSentMs >= 0 ? Ask::Prompt : Ask::Own);
    }
    changed(onDay, m_day);
}

void PanelSpots::attachWindow(WhoHeardWindow &window)
{
    m_window = &window;
    connect(&window, &WhoHeardWindow::refreshRequested, this, &PanelSpots::refresh);
    window.installEventFilter(this);
    fillWindow();
    if (window.isVisible()) {
        setWatching(true);
        refresh();
    }
}

bool PanelSpots::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const bool shown = event->type() == QEvent::Show;
        if (shown != m_watching) {
            setWatching(shown);
            // Opened: what is new since, within the one-a-minute rule.
            if (shown && m_service)
                m_service->fetcher().fetchNow(Ask::Prompt);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PanelSpots::fillWindow()
{
    if (!m_window)
        return;
    MapCentre centre;
    const QString locator = !m_station.locator.isEmpty() ? m_station.locator : m_day.txLoc;
    if (const std::optional<GeoPoint> p = locatorCentre(locator)) {
        centre.known = true;
        centre.lat = p->lat;
        centre.lon = p->lon;
        centre.label = (m_station.callsign + u' ' + locator).trimmed();
    }
    m_window->setCentre(centre);
    m_window->setAudioOffset(m_station.audioOffsetHz);
    m_window->setStarts(m_day.starts, m_day.asOf.isValid() ? m_day.asOf : m_clock.nowUtc());
    QString text;
    if (m_station.callsign.isEmpty())
        text = QStringLiteral("No callsign: type it in Beacon, Schedule; until then the panel asks the "
                              "database nothing.");
    else if (!m_heldBack.isEmpty())
        text = m_heldBack;
    else if (!m_problem.isEmpty())
        text = QStringLiteral("Spots of %1 not fetched from %2: %3").arg(m_station.callsign, m_base.host(), m_problem);
    else if (!m_day.clockNote.isEmpty())
        text = QStringLiteral("Spots of %1: %2").arg(m_station.callsign, m_day.clockNote);
    else if (m_day.asOf.isValid())
        text = QStringLiteral("%1 spots of %2 in the last 24 hours, from %3 at %4 UTC")
                   .arg(m_day.spots.size())
                   .arg(m_station.callsign, m_base.host(), m_day.asOf.toString(QStringLiteral("HH:mm")));
    else
        text = QStringLiteral("Asking %1 for the spots of %2…").arg(m_base.host(), m_station.callsign);
    m_window->setStatus(text);
}

void PanelSpots::watchLog(BeaconLog &log)
{
    // From the log's writer thread; here on the window's.
    connect(&log, &BeaconLog::rowDone, this, [this](bool written) {
        if (written && m_service)
            m_service->startLogged();
    });
}

void PanelSpots::setWatching(bool watching)
{
    m_watching = watching;
    if (m_service)
        m_service->setWatching(watching);
}

void PanelSpots::refresh()
{
    if (!m_service)
        return;
    m_service->refresh();
    // Held back by the rules: say when it asks, rather than seem to do nothing.
    const SpotFetcher &f = m_service->fetcher();
    const qint64 ms = f.msToNextRequest();
    m_heldBack.clear();
    if (!f.busy() && ms >= 1000) {
        const qint64 s = (ms + 999) / 1000;
        const QString in = s <= 90 ? QStringLiteral("%1 s").arg(s)
                                  : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
        m_heldBack = QStringLiteral("Refresh: asks %1 at %2 UTC, in %3 (%4)")
                         .arg(m_base.host(), m_clock.nowUtc().addMSecs(ms).toString(QStringLiteral("HH:mm:ss")), in,
                              f.holdReason());
    }
    fillWindow();
}

void PanelSpots::showFact()
{
    if (!m_status)
        return;
    StatusFact fact;
    if (!m_problem.isEmpty()) {
        fact.problem = true;
        fact.text = QStringLiteral("Spots not fetched: %1").arg(m_problem);
        fact.detail = QStringLiteral("Spots of %1 not fetched from %2: %3")
                          .arg(m_station.callsign, m_base.host(), m_problem);
    } else if (!m_day.clockNote.isEmpty()) {
        fact.problem = true;
        fact.text = QStringLiteral("Spots: %1").arg(m_day.clockNote);
        fact.detail = fact.text;
    } else {
        // The newest start that has its reports: the newest of all has none
        // yet, as they come minutes later (at 100 % transmit always).
        for (auto s = m_day.starts.crbegin(); s != m_day.starts.crend(); ++s)
            if (s->heardBy() > 0) {
                fact.text = heardText(*s);
                fact.detail = fact.text;
                break;
            }
    }
    m_status->setSpotsFact(fact);
}

} // namespace lumi
