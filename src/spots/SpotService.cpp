// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpotService.h"

#include "SpotJoin.h"
#include "SpotQuery.h"

namespace lumi {

namespace {

QString hoursOrDays(qint64 secs)
{
    return secs >= 2 * 86400 ? QStringLiteral("%1 days").arg((secs + 43200) / 86400)
                             : QStringLiteral("%1 hours").arg((secs + 1800) / 3600);
}

// Spots are of slots gone by: one an hour or more ahead of the panel's clock
// says the clock is behind (a board computer without a clock battery or
// network time), and no start of the log will find its spots. A clock ahead
// finds no spots at all, as the database has none of the hours it asks for:
// there only the reply's Date, by the server's clock, tells.
QString clockNote(const QDateTime &newestSpot, const QDateTime &now, qint64 serverAheadSecs)
{
    const qint64 spotAhead = newestSpot.isValid() ? now.secsTo(newestSpot) : 0;
    if (spotAhead >= 3600)
        return QStringLiteral("the panel's clock is %1 behind the spots' (the newest is of %2 UTC); set it right")
            .arg(hoursOrDays(spotAhead), newestSpot.toUTC().toString(QStringLiteral("d MMM HH:mm")));
    if (serverAheadSecs <= -86400)
        return QStringLiteral("the panel's clock is %1 ahead of the database's (its reply is dated %2 UTC); set it right")
            .arg(hoursOrDays(-serverAheadSecs), now.addSecs(serverAheadSecs).toUTC().toString(QStringLiteral("d MMM HH:mm")));
    return {};
}

} // namespace

// Keeps the day's spots and joins them with the log, on the service's thread.
class SpotBook final : public QObject
{
    Q_OBJECT
public:
    SpotBook(QString logPath, QString callsign)
        : m_logPath(std::move(logPath))
        , m_callsign(std::move(callsign))
    {
    }

    void take(const QByteArray &body, const QDateTime &after, const QDateTime &sentAt, const QDateTime &now,
              const QDateTime &serverDate)
    {
        QList<Spot> fresh;
        QString why;
        if (!parseSpotReply(body, &fresh, &why)) {
            emit unreadable(why);
            return;
        }
        // The reply holds every spot after `after`: those replace the kept ones.
        m_spots.removeIf([&after](const Spot &s) { return s.time > after; });
        m_spots += fresh;
        // The server's clock against the panel's when it asked.
        m_serverAheadSecs = serverDate.isValid() ? sentAt.secsTo(serverDate) : 0;
        emit read(after, sentAt);
        join(now);
    }

    void join(const QDateTime &now)
    {
        const QDateTime since = now.addDays(-1);
        m_spots.removeIf([&since](const Spot &s) { return s.time < since; });
        HeardDay day;
        day.asOf = now;
        day.callsign = m_callsign;
        day.spots = m_spots;
        QDateTime newest, newestSpot;
        for (const Spot &s : std::as_const(m_spots)) {
            if (!newestSpot.isValid() || s.time > newestSpot)
                newestSpot = s.time;
            if (!s.txLoc.isEmpty() && (!newest.isValid() || s.time > newest)) {
                newest = s.time;
                day.txLoc = s.txLoc;
            }
        }
        day.starts = joinStarts(readBeaconLog(m_logPath, since), m_spots);
        day.clockNote = clockNote(newestSpot, now, m_serverAheadSecs);
        emit joined(day);
    }

signals:
    void joined(const lumi::HeardDay &day);
    void unreadable(const QString &why);
    void read(const QDateTime &after, const QDateTime &sentAt);

private:
    const QString m_logPath, m_callsign;
    QList<Spot> m_spots;
    qint64 m_serverAheadSecs = 0;
};

SpotService::SpotService(const QUrl &base, const Station &station, const QString &logPath, const Clock &clock,
                         FetchLimits limits, QObject *parent)
    : QObject(parent)
    , m_station(station)
    , m_clock(clock)
    , m_fetcher(base, station.callsign, clock, limits)
{
    qRegisterMetaType<lumi::HeardDay>();
    m_day.callsign = station.callsign;
    m_book = new SpotBook(logPath, station.callsign);
    m_book->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_book, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("spots"));
    m_thread.start(QThread::LowPriority);

    connect(&m_fetcher, &SpotFetcher::replied, this,
            [this](const QByteArray &body, const QDateTime &after, const QDateTime &sentAt) {
                QMetaObject::invokeMethod(m_book, [book = m_book, body, after, sentAt, now = m_clock.nowUtc(),
                                                   date = m_fetcher.serverDate()] {
                    book->take(body, after, sentAt, now, date);
                });
            });
    connect(&m_fetcher, &SpotFetcher::failed, this, &SpotService::setProblem);
    connect(m_book, &SpotBook::unreadable, &m_fetcher, &SpotFetcher::replyUnreadable);
    connect(m_book, &SpotBook::joined, this, [this](const HeardDay &day) {
        m_day = day;
        emit dayChanged(m_day);
    });
    // A reply read is a request that worked.
    connect(m_book, &SpotBook::read, this, [this](const QDateTime &after, const QDateTime &sentAt) {
        m_fetcher.replyRead(after, sentAt);
        setProblem(QString());
    });

    m_watch.setInterval(kWatchingMs);
    m_watch.setTimerType(Qt::CoarseTimer);
    connect(&m_watch, &QTimer::timeout, this, [this] { m_fetcher.fetchNow(); });
}

SpotService::~SpotService()
{
    m_thread.quit();
    m_thread.wait();
}

void SpotService::start(Ask ask)
{
    m_fetcher.fetchNow(ask);
}

void SpotService::startLogged()
{
    rejoin();
    m_fetcher.fetchIn(kAfterStartMs);
}

void SpotService::setWatching(bool watching)
{
    if (watching && !m_watch.isActive())
        m_watch.start();
    else if (!watching)
        m_watch.stop();
}

void SpotService::refresh()
{
    m_fetcher.fetchNow(Ask::Operator);
}

void SpotService::rejoin()
{
    QMetaObject::invokeMethod(m_book, [book = m_book, now = m_clock.nowUtc()] { book->join(now); });
}

void SpotService::setProblem(const QString &why)
{
    if (why == m_problem)
        return;
    m_problem = why;
    emit problemChanged(why);
}

} // namespace lumi

#include "SpotService.moc"
