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

// How gently the database is asked: it is run by volunteers.
struct FetchLimits
{
    int timeoutMs = 20000;              // a whole request, from sending to the last byte
    qint64 maxBytes = 8 * 1024 * 1024;  // a longer reply is dropped
    int minGapMs = 60000;               // between two requests
    int firstBackoffMs = 60000;         // after a failure, doubling
    int maxBackoffMs = 30 * 60000;
    int overlapMs = 20 * 60000;         // late reports: each request goes this far back before the last
    int firstDayMs = 24 * 3600000;      // the first request: the last 24 hours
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

    // A request in `ms` (or as soon after as the rules allow). The
    // operator's own ask (Refresh) waits for the gap but not for a back-off.
    void fetchIn(int ms);
    void fetchNow(bool byOperator = false);
    // What became of a reply: read (the next request asks only for what is
    // newer), or unreadable, a failure as any other.
    void replyRead(const QDateTime &after, const QDateTime &sentAt);
    void replyUnreadable(const QString &why);

    bool busy() const { return !m_reply.isNull(); }
    // In how many ms the next request goes out, as the rules allow (-1: none planned).
    qint64 msToNextRequest() const;
    // The requests asked for, in ms from now, soonest first (before the rules move them).
    QList<qint64> plannedInMs() const;
    int backoffMs() const { return m_backoffMs; }
    const QUrl &base() const { return m_base; }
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
    void fail(const QString &why);
    qint64 earliestAllowed(bool byOperator) const;
    qint64 nextRequestMs() const; // on the steady clock; -1: none planned

    QUrl m_base;
    QString m_callsign;
    const Clock &m_clock;
    FetchLimits m_limits;
    QNetworkAccessManager m_net;
    QPointer<QNetworkReply> m_reply;
    QTimer m_due, m_timeout;
    QElapsedTimer m_steady;
    QList<qint64> m_wanted;         // steady ms of the requests asked for
    bool m_operatorWaiting = false;
    qint64 m_lastSentMs = -1;
    qint64 m_failedAtMs = -1;
    int m_backoffMs = 0;
    QDateTime m_after;              // the next request's start; invalid: the last day
    QDateTime m_sentAt;             // wall clock of the request in flight
    QDateTime m_sentAfter;
    QString m_abortWhy;
};

} // namespace lumi
