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

void PanelSpots::setStation(const Station &station)
{
    const bool sameCall = station.callsign == m_station.callsign && (m_service || station.callsign.isEmpty());
    m_station = station;
    if (sameCall)
        return;
    m_service.reset();
    m_day = HeardDay{};
    m_day.callsign = station.callsign;
    m_problem.clear();
    if (!station.callsign.isEmpty()) {
        m_service = std::make_unique<SpotService>(m_base, station, m_logPath, m_clock, m_limits);
        connect(m_service.get(), &SpotService::dayChanged, this, [this](const HeardDay &day) {
            m_day = day;
            showFact();
            fillWindow();
            if (onDay)
                onDay(m_day);
        });
        connect(m_service.get(), &SpotService::problemChanged, this, [this](const QString &why) {
            m_problem = why;
            showFact();
            fillWindow();
            if (onProblem)
                onProblem(m_problem);
        });
        m_service->setWatching(m_watching);
        m_service->start();
    }
    showFact();
    fillWindow();
    if (onDay)
        onDay(m_day);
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
                m_service->fetcher().fetchNow();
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
    m_window->setStarts(m_day.starts, m_day.asOf.isValid() ? m_day.asOf : m_clock.nowUtc());
    QString text;
    if (m_station.callsign.isEmpty())
        text = QStringLiteral("No callsign: type it in Beacon, Schedule; until then the panel asks the "
                              "database nothing.");
    else if (!m_problem.isEmpty())
        text = QStringLiteral("Spots of %1 not fetched from %2: %3").arg(m_station.callsign, m_base.host(), m_problem);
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
    if (m_service)
        m_service->refresh();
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
    } else if (!m_day.starts.isEmpty() && m_day.starts.back().heardBy() > 0) {
        // The last start's answer, once its spots are in.
        fact.text = heardText(m_day.starts.back());
        fact.detail = fact.text;
    }
    m_status->setSpotsFact(fact);
}

} // namespace lumi
