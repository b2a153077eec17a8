// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

namespace lumi {

// How gently the database is asked: it is run by volunteers and asks for
// moderation (about a thousand queries a day).
struct FetchLimits
{
    int timeoutMs = 20000;              // a whole request, from sending to the last byte
    qint64 maxBytes = 8 * 1024 * 1024;  // a longer reply is dropped
    int minGapMs = 60000;               // between two requests, when a person asks
    int ownGapMs = 5 * 60000;           // before one the panel makes of its own accord
    int firstBackoffMs = 60000;         // after a failure, doubling
    int maxBackoffMs = 30 * 60000;
    int refusedBackoffMs = 5 * 60000;   // at least, after HTTP 429 or 403; for every ask
    int maxRefusedBackoffMs = 6 * 3600000; // the most a Retry-After is taken for
    int overlapMs = 20 * 60000;         // late reports: each request goes this far back before the last
    int firstDayMs = 24 * 3600000;      // the first request: the last 24 hours
};

// What is owed to the server, carried over to the next fetcher when the
// callsign changes: the same server, the same rules. Steady-clock ms.
struct FetchBudget
{
    qint64 lastSentMs = -1;
    qint64 failedAtMs = -1;
    int backoffMs = 0;
    bool refused = false; // the server said 429 or 403: the back-off holds for every ask
};

// Who asks, which sets the rules a request waits for.
enum class Ask {
    Own,      // the panel of its own accord (after a start, while watched): the own gap and any back-off
    Prompt,   // a person's act that is no retry (the window opened, a new callsign): the minute and any back-off
    Operator, // Refresh: the minute, and only a refusing server's back-off
};

// Asks the WSPR database for the spots of one transmitter on Qt Network's
// event loop: first the last day, then what is newer. Never two requests at
// once, never sooner than the gap after the last, later still after a failure.
class SpotFetcher final : public QObject
{
    Q_OBJECT
public:
    SpotFetcher(const QUrl &base, const QString &callsign, const Clock &clock, FetchLimits limits = {},
                QObject *parent = nullptr);
    ~SpotFetcher() override;

    // A request in `ms` (or as soon after as the rules allow for who asks).
    void fetchIn(int ms, Ask ask = Ask::Own);
    void fetchNow(Ask ask = Ask::Own) { fetchIn(0, ask); }
    // What became of a reply: read (the next request asks only for what is
    // newer), or unreadable, a failure as any other.
    void replyRead(const QDateTime &after, const QDateTime &sentAt);
    void replyUnreadable(const QString &why);

    bool busy() const { return !m_reply.isNull(); }
    // In how many ms the next request goes out, as the rules allow (-1: none planned).
    qint64 msToNextRequest() const;
    // Why it waits that long, in a few words ("at most one request a minute").
    QString holdReason() const;
    // The requests asked for, in ms from now, soonest first (before the rules move them).
    QList<qint64> plannedInMs() const;
    int backoffMs() const { return m_budget.backoffMs; }
    FetchBudget budget() const { return m_budget; }
    void takeBudget(const FetchBudget &budget) { m_budget = budget; plan(); }
    static qint64 steadyMs(); // the steady clock all fetchers share
    const QUrl &base() const { return m_base; }
    // The Date of the last reply, by the server's clock; invalid: none.
    const QDateTime &serverDate() const { return m_serverDate; }
    const FetchLimits &limits() const { return m_limits; }

signals:
    // A whole reply to the spots of the slots after `after`, asked at `sentAt`.
    void replied(const QByteArray &body, const QDateTime &after, const QDateTime &sentAt);
    // What went wrong, in a line.
    void failed(const QString &why);

private:
    void plan();
    void send();
    void finish();
    void fail(const QString &why, int atLeastMs = 0);
    qint64 gapUntil(Ask ask) const;
    qint64 backoffUntil(Ask ask) const;
    qint64 nextRequestMs() const; // on the steady clock; -1: none planned

    QUrl m_base;
    QString m_callsign;
    const Clock &m_clock;
    FetchLimits m_limits;
    QNetworkAccessManager m_net;
    QPointer<QNetworkReply> m_reply;
    QTimer m_due, m_timeout;
    QList<qint64> m_wanted;         // steady ms of the requests asked for
    Ask m_ask = Ask::Own;           // the most pressing ask waiting
    FetchBudget m_budget;
    QDateTime m_after;              // the next request's start; invalid: the last day
    QDateTime m_sentAt;             // wall clock of the request in flight
    QDateTime m_sentAfter;
    QDateTime m_serverDate;
    QString m_abortWhy;
};

} // namespace lumi
