// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotFetcher.h"

#include "SpotQuery.h"

#include <QLocale>
#include <QNetworkReply>
#include <QTimeZone>
#include <QNetworkRequest>

#include <algorithm>
#include <chrono>

#ifndef LUMIVARDE_VERSION
#define LUMIVARDE_VERSION "unknown"
#endif

namespace lumi {

namespace {

// An HTTP date ("Sat, 02 Jan 2027 06:53:50 GMT"), or another of RFC 2822's forms.
QDateTime httpDate(const QByteArray &text)
{
    const QString t = QString::fromLatin1(text.trimmed());
    QDateTime at = QLocale::c().toDateTime(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (at.isValid()) {
        at.setTimeZone(QTimeZone::utc());
        return at;
    }
    return QDateTime::fromString(t, Qt::RFC2822Date);
}

} // namespace

SpotFetcher::SpotFetcher(const QUrl &base, const QString &callsign, const Clock &clock, FetchLimits limits,
                         QObject *parent)
    : QObject(parent)
    , m_base(base)
    , m_callsign(callsign)
    , m_clock(clock)
    , m_limits(limits)
{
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

qint64 SpotFetcher::steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SpotFetcher::fetchIn(int ms, Ask ask)
{
    m_wanted << steadyMs() + std::max(0, ms);
    m_ask = std::max(m_ask, ask);
    plan();
}

qint64 SpotFetcher::gapUntil(Ask ask) const
{
    if (m_budget.lastSentMs < 0)
        return 0;
    return m_budget.lastSentMs + (ask == Ask::Own ? m_limits.ownGapMs : m_limits.minGapMs);
}

qint64 SpotFetcher::backoffUntil(Ask ask) const
{
    // Refresh after a failure tries again at once, but not where the server said no.
    if (m_budget.failedAtMs < 0 || (ask == Ask::Operator && !m_budget.refused))
        return 0;
    return m_budget.failedAtMs + m_budget.backoffMs;
}

qint64 SpotFetcher::nextRequestMs() const
{
    if (m_wanted.isEmpty())
        return -1;
    const qint64 first = *std::min_element(m_wanted.begin(), m_wanted.end());
    return std::max({first, gapUntil(m_ask), backoffUntil(m_ask)});
}

qint64 SpotFetcher::msToNextRequest() const
{
    const qint64 next = nextRequestMs();
    return next < 0 ? -1 : std::max<qint64>(0, next - steadyMs());
}

QString SpotFetcher::holdReason() const
{
    const qint64 gap = gapUntil(m_ask), backoff = backoffUntil(m_ask);
    if (backoff > gap && backoff > steadyMs())
        return m_budget.refused ? QStringLiteral("the server refused the last request and is given a rest")
                                : QStringLiteral("the last request failed");
    if (gap > steadyMs())
        return m_ask == Ask::Own ? QStringLiteral("at most one request in %1 minutes of its own accord").arg(m_limits.ownGapMs / 60000.0)
                                 : QStringLiteral("at most one request a minute");
    return {};
}

QList<qint64> SpotFetcher::plannedInMs() const
{
    QList<qint64> out;
    const qint64 now = steadyMs();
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
    m_due.start(int(std::clamp<qint64>(nextRequestMs() - steadyMs(), 0, 24 * 3600000)));
}

void SpotFetcher::send()
{
    const qint64 now = steadyMs();
    if (busy() || nextRequestMs() > now) {
        plan();
        return;
    }
    // One request covers every ask due by now.
    m_wanted.removeIf([now](qint64 t) { return t <= now; });
    m_ask = Ask::Own;
    m_budget.lastSentMs = now;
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
    } else if (status == 429 || status == 403) {
        // Too many, or not any more: a rest of minutes, longer where the server says so.
        qint64 waitMs = m_limits.refusedBackoffMs;
        const QByteArray after = reply->rawHeader("Retry-After").trimmed();
        bool seconds = false;
        const qint64 n = after.toLongLong(&seconds);
        if (seconds && n > 0)
            waitMs = std::max(waitMs, n * 1000);
        else if (const QDateTime at = httpDate(after); at.isValid())
            waitMs = std::max(waitMs, m_clock.nowUtc().msecsTo(at));
        waitMs = std::min<qint64>(waitMs, m_limits.maxRefusedBackoffMs);
        const QString words = databaseError(body, reply->rawHeader("X-ClickHouse-Exception-Code"));
        // In one arg(): the server's words may hold a %.
        fail(QStringLiteral("%1 said HTTP %2%3; no request to it for at least %4 minutes")
                 .arg(host, QString::number(status), words.isEmpty() ? QString() : QStringLiteral(": ") + words,
                      QString::number((waitMs + 59999) / 60000)),
             int(waitMs));
    } else if (status >= 400 || (status == 0 && reply->error() != QNetworkReply::NoError)) {
        if (status >= 400) {
            const QString words = databaseError(body, reply->rawHeader("X-ClickHouse-Exception-Code"));
            fail(QStringLiteral("%1 said HTTP %2%3")
                     .arg(host, QString::number(status), words.isEmpty() ? QString() : QStringLiteral(": ") + words));
        } else {
            fail(reply->errorString());
        }
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
    } else if (body.size() > m_limits.maxBytes) {
        fail(QStringLiteral("the reply is larger than %1 MiB").arg(m_limits.maxBytes / 1048576.0));
    } else {
        m_serverDate = httpDate(reply->rawHeader("Date"));
        emit replied(body, m_sentAfter, m_sentAt);
    }
    plan();
}

void SpotFetcher::replyRead(const QDateTime &after, const QDateTime &sentAt)
{
    // Late reports of recent slots come with the next request too.
    m_after = std::max(after, sentAt.addMSecs(-m_limits.overlapMs));
    m_budget.failedAtMs = -1;
    m_budget.backoffMs = 0;
    m_budget.refused = false;
}

void SpotFetcher::replyUnreadable(const QString &why)
{
    fail(why);
    plan();
}

void SpotFetcher::fail(const QString &why, int atLeastMs)
{
    FetchBudget &b = m_budget;
    b.failedAtMs = steadyMs();
    b.backoffMs = b.backoffMs == 0 ? m_limits.firstBackoffMs : std::min(b.backoffMs * 2, m_limits.maxBackoffMs);
    b.backoffMs = std::max(b.backoffMs, atLeastMs);
    b.refused = atLeastMs > 0;
    // Asked again after the back-off, also when nothing else is planned.
    m_wanted << b.failedAtMs + b.backoffMs;
    emit failed(why);
}

} // namespace lumi
