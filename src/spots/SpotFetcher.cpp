// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotFetcher.h"

#include "SpotQuery.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

#ifndef LUMIVARDE_VERSION
#define LUMIVARDE_VERSION "unknown"
#endif

namespace lumi {

SpotFetcher::SpotFetcher(const QUrl &base, const QString &callsign, const Clock &clock, FetchLimits limits,
                         QObject *parent)
    : QObject(parent)
    , m_base(base)
    , m_callsign(callsign)
    , m_clock(clock)
    , m_limits(limits)
{
    m_steady.start();
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::CoarseTimer);
    connect(&m_due, &QTimer::timeout, this, &SpotFetcher::send);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_abortWhy = QStringLiteral("no answer within %1 s").arg(m_limits.timeoutMs / 1000.0);
        m_reply->abort();
    });
}

SpotFetcher::~SpotFetcher()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void SpotFetcher::fetchIn(int ms)
{
    m_wanted << m_steady.elapsed() + std::max(0, ms);
    plan();
}

void SpotFetcher::fetchNow(bool byOperator)
{
    m_operatorWaiting = m_operatorWaiting || byOperator;
    fetchIn(0);
}

qint64 SpotFetcher::earliestAllowed(bool byOperator) const
{
    qint64 at = 0;
    if (m_lastSentMs >= 0)
        at = m_lastSentMs + m_limits.minGapMs;
    if (!byOperator && m_failedAtMs >= 0)
        at = std::max(at, m_failedAtMs + m_backoffMs);
    return at;
}

qint64 SpotFetcher::nextRequestMs() const
{
    if (m_wanted.isEmpty())
        return -1;
    const qint64 first = *std::min_element(m_wanted.begin(), m_wanted.end());
    return std::max(first, earliestAllowed(m_operatorWaiting));
}

qint64 SpotFetcher::msToNextRequest() const
{
    const qint64 next = nextRequestMs();
    return next < 0 ? -1 : std::max<qint64>(0, next - m_steady.elapsed());
}

QList<qint64> SpotFetcher::plannedInMs() const
{
    QList<qint64> out;
    const qint64 now = m_steady.elapsed();
    for (qint64 t : m_wanted)
        out << t - now;
    std::sort(out.begin(), out.end());
    return out;
}

void SpotFetcher::plan()
{
    // One at a time: the next is planned when this one ends.
    if (busy() || m_wanted.isEmpty()) {
        m_due.stop();
        return;
    }
    m_due.start(int(std::clamp<qint64>(nextRequestMs() - m_steady.elapsed(), 0, 24 * 3600000)));
}

void SpotFetcher::send()
{
    const qint64 now = m_steady.elapsed();
    if (busy() || nextRequestMs() > now) {
        plan();
        return;
    }
    m_wanted.removeIf([now](qint64 t) { return t <= now; });
    m_operatorWaiting = false;
    m_lastSentMs = now;
    m_sentAt = m_clock.nowUtc();
    m_sentAfter = m_after.isValid() ? m_after : m_sentAt.addMSecs(-m_limits.firstDayMs);
    m_abortWhy.clear();

    QNetworkRequest request(spotsRequestUrl(m_base, spotsQuery(m_callsign, m_sentAfter)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lumivarde/" LUMIVARDE_VERSION));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_net.get(request);
    // The cap counts as the bytes come, not once they are all in.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_reply && (received > m_limits.maxBytes || total > m_limits.maxBytes) && m_abortWhy.isEmpty()) {
            m_abortWhy = QStringLiteral("the reply is larger than %1 MiB").arg(m_limits.maxBytes / 1048576.0);
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &SpotFetcher::finish);
    m_timeout.start(m_limits.timeoutMs);
}

void SpotFetcher::finish()
{
    m_timeout.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const QString host = m_base.host();
    if (!m_abortWhy.isEmpty()) {
        fail(m_abortWhy);
    } else if (status >= 400 || (status == 0 && reply->error() != QNetworkReply::NoError)) {
        if (status >= 400) {
            const QString words = databaseError(body);
            fail(QStringLiteral("%1 said HTTP %2%3").arg(host).arg(status).arg(words.isEmpty() ? QString() : QStringLiteral(": ") + words));
        } else {
            fail(reply->errorString());
        }
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
    } else if (body.size() > m_limits.maxBytes) {
        fail(QStringLiteral("the reply is larger than %1 MiB").arg(m_limits.maxBytes / 1048576.0));
    } else {
        emit replied(body, m_sentAfter, m_sentAt);
    }
    plan();
}

void SpotFetcher::replyRead(const QDateTime &after, const QDateTime &sentAt)
{
    // Late reports of recent slots come with the next request too.
    m_after = std::max(after, sentAt.addMSecs(-m_limits.overlapMs));
    m_failedAtMs = -1;
    m_backoffMs = 0;
}

void SpotFetcher::replyUnreadable(const QString &why)
{
    fail(why);
    plan();
}

void SpotFetcher::fail(const QString &why)
{
    m_failedAtMs = m_steady.elapsed();
    m_backoffMs = m_backoffMs == 0 ? m_limits.firstBackoffMs : std::min(m_backoffMs * 2, m_limits.maxBackoffMs);
    // Asked again after the back-off, also when nothing else is planned.
    m_wanted << m_failedAtMs + m_backoffMs;
    emit failed(why);
}

} // namespace lumi
