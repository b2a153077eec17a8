// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelSpots.h"

#include "spots/SpotJoin.h"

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
            if (onDay)
                onDay(m_day);
        });
        connect(m_service.get(), &SpotService::problemChanged, this, [this](const QString &why) {
            m_problem = why;
            showFact();
            if (onProblem)
                onProblem(m_problem);
        });
        m_service->setWatching(m_watching);
        m_service->start();
    }
    showFact();
    if (onDay)
        onDay(m_day);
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
