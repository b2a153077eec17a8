// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beacon/BeaconLog.h"
#include "common/Clock.h"
#include "common/Station.h"
#include "spots/SpotService.h"
#include "spots/SpotTypes.h"
#include "spots/WhoHeardWindow.h"
#include "status/StatusLine.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace lumi {

// Who heard the beacon: the spots' service for the station's callsign (none
// without one: then the panel asks the network nothing), fed by the log of
// starts, telling the status line and the "Who heard me" window.
class PanelSpots final : public QObject
{
    Q_OBJECT
public:
    PanelSpots(const QUrl &base, const Clock &clock, QString logPath, FetchLimits limits = {});

    // A new callsign starts over, within what the server is owed (the minute
    // since the last request, any back-off); an empty one ends the asking.
    void setStation(const Station &station);
    // After each row the log took.
    void watchLog(BeaconLog &log);
    void tellStatus(StatusLine *status) { m_status = status; showFact(); }

    // For the window: while it is open, every few minutes; Refresh.
    void setWatching(bool watching);
    void refresh();

    // The window, once made: filled now and after each change; while it is
    // shown, the spots are asked for every few minutes.
    void attachWindow(WhoHeardWindow &window);

    SpotService *service() const { return m_service.get(); }
    const HeardDay &day() const { return m_day; }
    const QString &problem() const { return m_problem; }
    const Station &station() const { return m_station; }

    // The window's hooks: each new day, each new problem (empty: none).
    std::function<void(const HeardDay &)> onDay;
    std::function<void(const QString &)> onProblem;

private:
    void showFact();
    void fillWindow();
    // The status line and the window again, then the hook with the new value.
    template <typename T>
    void changed(const std::function<void(const T &)> &hook, const T &value);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QUrl m_base;
    const Clock &m_clock;
    QString m_logPath;
    FetchLimits m_limits;
    Station m_station;
    std::unique_ptr<SpotService> m_service;
    StatusLine *m_status = nullptr;
    bool m_watching = false;
    HeardDay m_day;
    QString m_problem;
    QString m_heldBack; // what Refresh waits for, until the request goes
    FetchBudget m_budget; // of the callsign before
    QPointer<WhoHeardWindow> m_window;
};

} // namespace lumi
