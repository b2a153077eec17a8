// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"
#include "common/Station.h"
#include "spots/SpotFetcher.h"
#include "spots/SpotTypes.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace lumi {

class SpotBook;

// The spots of the station's callsign, joined with the log of starts: asks
// the database at start, 15 minutes after each logged start (one request
// covering every start since the last, at most one in 5 minutes), every 5
// minutes while someone watches, and when asked. Replies are
// read and joined on a thread of their own, so a large one never lands on
// the window's thread between a beacon tick and its start. That thread
// ("spots") shares nothing: the book gets copies and sends copies back.
class SpotService final : public QObject
{
    Q_OBJECT
public:
    // Reports come in minutes late; by then the status line can say who heard it.
    static constexpr int kAfterStartMs = 15 * 60000;
    static constexpr int kWatchingMs = 5 * 60000;

    SpotService(const QUrl &base, const Station &station, const QString &logPath, const Clock &clock,
                FetchLimits limits = {}, QObject *parent = nullptr);
    ~SpotService() override;

    void start(Ask ask = Ask::Own); // the first request: the last 24 hours
    void startLogged();  // a start is in the log
    void setWatching(bool watching);
    void refresh();      // the operator asks

    const HeardDay &day() const { return m_day; }
    const QString &problem() const { return m_problem; }
    const Station &station() const { return m_station; }
    SpotFetcher &fetcher() { return m_fetcher; }

signals:
    void dayChanged(const lumi::HeardDay &day);
    // A new failure, in a line; empty once a request has worked again.
    void problemChanged(const QString &why);

private:
    void setProblem(const QString &why);
    void rejoin();

    Station m_station;
    const Clock &m_clock;
    SpotFetcher m_fetcher;
    QThread m_thread;
    SpotBook *m_book = nullptr;
    QTimer m_watch;
    HeardDay m_day;
    QString m_problem;
};

} // namespace lumi
