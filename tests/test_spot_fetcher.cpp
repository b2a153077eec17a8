// SPDX-License-Identifier: GPL-3.0-or-later
// The spots' fetcher and service against the real database engine (Debian's
// ClickHouse with the public table's columns) and against servers that fail
// as the network does: refused, silent, not JSON. Each failure is said once
// and backs off; a reply is joined with the log of starts.

#include "ClickHouse.h"
#include "StandInServer.h"
#include "VirtualClock.h"
#include "beacon/BeaconLog.h"
#include "spots/SpotQuery.h"
#include "spots/SpotService.h"

#include <QUrlQuery>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>

using namespace lumi;

namespace {

QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 22), QTime(h, m, s), QTimeZone::utc());
}


// A server that answers each request with `answer` (none: silent), counting connections.
class FakeServer : public QTcpServer
{
public:
    explicit FakeServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (!m_answer.isEmpty())
                        s->write(m_answer), s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }
    int connections = 0;

private:
    QByteArray m_answer;
};

FetchLimits quick()
{
    FetchLimits l;
    l.timeoutMs = 500;
    l.minGapMs = 100;
    l.ownGapMs = 100;
    l.firstBackoffMs = 200;
    l.maxBackoffMs = 800;
    return l;
}

} // namespace

class TestSpotFetcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_db.start(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
    }

    void init() { QVERIFY(m_db.makeTable()); }

    void spotsJoinedWithTheLog()
    {
        // Two starts: 12:06 on 40 m, 12:10 on 20 m; receivers heard the first twice over.
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110),
                             test::spotOf("DL1ABC", 7, utc(12, 6), 6000, -5, 7040090),
                             test::spotOf("DL1ABC", 7, utc(12, 6), 6000, -5, 7040090),
                             test::spotOf("G4AAA", 14, utc(12, 10), 5500, -9, 14097100),
                             test::spotOf("W1AW", 7, utc(12, 6), 300, 5, 7040100, "OTHER"),
                             test::spotOf("OLD1", 7, utc(12, 6).addDays(-2), 300, 5, 7040100)}));
        const QString log = writeLog({{utc(12, 6, 2), 7038600, 40}, {utc(12, 10, 2), 14095600, 20}});
        SpotService service(m_db.url(), {QStringLiteral("N0CALL"), {}}, log, m_clock, quick());
        QSignalSpy days(&service, &SpotService::dayChanged);
        service.start();
        QVERIFY(days.wait(20000));
        const HeardDay day = days.last().first().value<HeardDay>();
        QCOMPARE(day.spots.size(), 4); // not another callsign's, not older than a day
        QCOMPARE(day.txLoc, QStringLiteral("FN20"));
        QCOMPARE(day.starts.size(), 2);
        QCOMPARE(day.starts[0].heardBy(), 2);
        QCOMPARE(day.starts[0].farthestSign, QStringLiteral("VK3XYZ"));
        QCOMPARE(day.starts[0].medianHz, 7040100);
        QCOMPARE(day.starts[1].heardBy(), 1);
        QCOMPARE(day.starts[1].offsetHz, 14097100 - 14097100);
        QVERIFY(service.problem().isEmpty());
    }

    void zeroRowsAndAQuoteInTheCallsign()
    {
        // A callsign the check would refuse still reaches the engine as a literal.
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
        const QString log = writeLog({{utc(12, 6, 2), 7038600, 40}});
        SpotService service(m_db.url(), {QStringLiteral("X' OR '1'='1"), {}}, log, m_clock, quick());
        QSignalSpy days(&service, &SpotService::dayChanged);
        QSignalSpy problems(&service, &SpotService::problemChanged);
        service.start();
        QVERIFY(days.wait(20000));
        const HeardDay day = days.last().first().value<HeardDay>();
        QVERIFY(day.spots.isEmpty());
        QCOMPARE(day.starts.size(), 1);
        QCOMPARE(day.starts[0].heardBy(), 0);
        QCOMPARE(problems.size(), 0);
    }

    void failuresSaidOnceAndBackedOff_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("the database's own error") << "no table" << "Table wspr.rx doesn't exist";
        QTest::newRow("over the cap") << "cap" << "larger than";
        QTest::newRow("refused") << "refused" << "refused";
        QTest::newRow("silent") << "silent" << "no answer within 0.5 s";
        QTest::newRow("not JSON") << "html" << "not the JSONCompact table";
        QTest::newRow("HTTP error, no words") << "502" << "HTTP 502";
        // A recent server: its JSON's "exception", not its "meta".
        QTest::newRow("recent server's error before the rows")
            << "recent 500" << "HTTP 500: Memory limit (total) exceeded: would use 9.31 GiB";
        QTest::newRow("recent server's error after a 200") << "cut after 200" << "failed partway through its reply";
    }
    void failuresSaidOnceAndBackedOff()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
        const int shortWords = 300;
        FetchLimits limits = quick();
        QUrl url = m_db.url();
        std::unique_ptr<FakeServer> fake;
        if (fault == u"no table")
            m_db.run("DROP TABLE wspr.rx");
        if (fault == u"cap")
            limits.maxBytes = 500;
        if (fault == u"refused") {
            FakeServer closed({});
            url = closed.url();
        }
        if (fault == u"silent")
            fake = std::make_unique<FakeServer>(QByteArray());
        if (fault == u"html")
            fake = std::make_unique<FakeServer>("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<html></html>");
        if (fault == u"502")
            fake = std::make_unique<FakeServer>("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        if (fault == u"recent 500")
            fake = std::make_unique<FakeServer>(test::StandInServer::answer(
                "500 Internal Server Error",
                QByteArray(m_db.run(spotsQuery(QStringLiteral("N0CALL"), utc(12, 0)).toUtf8())).replace(
                    "\"data\":", "\"exception\": \"Code: 241. DB::Exception: Memory limit (total) exceeded: would use "
                                 "9.31 GiB (attempt to allocate chunk of 4194304 bytes), maximum: 9.31 GiB. "
                                 "(MEMORY_LIMIT_EXCEEDED) (version 24.3.1.1)\", \"data\":"),
                "X-ClickHouse-Exception-Code: 241\r\n"));
        if (fault == u"cut after 200")
            fake = std::make_unique<FakeServer>(test::StandInServer::answer("200 OK", endedByException(m_db.run(
                spotsQuery(QStringLiteral("N0CALL"), utc(12, 0)).toUtf8()))));
        if (fake)
            url = fake->url();

        SpotService service(url, {QStringLiteral("N0CALL"), {}}, writeLog({}), m_clock, limits);
        QSignalSpy problems(&service, &SpotService::problemChanged);
        QSignalSpy failures(&service.fetcher(), &SpotFetcher::failed);
        service.start();
        QVERIFY(problems.wait(10000));
        const QString problem = problems.first().first().toString();
        QVERIFY2(problem.contains(said), qPrintable(problem));
        QVERIFY2(problem.size() < shortWords && !problem.contains(u"meta"), qPrintable(problem));
        QCOMPARE(service.fetcher().backoffMs(), 200);
        // Tried again after the back-off, which doubles; the same failure is not said again.
        QTRY_VERIFY_WITH_TIMEOUT(failures.size() >= 3, 15000);
        QCOMPARE(service.fetcher().backoffMs(), 800);
        QCOMPARE(problems.size(), 1);
        if (fake && fault == u"silent")
            QCOMPARE(fake->connections, failures.size() + (service.fetcher().busy() ? 1 : 0));
    }

    // With the real rules: 15 minutes after a logged start; of its own accord
    // the panel asks at most once in 5 minutes, the operator once a minute.
    void plannedAfterAStartAndWithinTheBudget()
    {
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
        SpotService service(m_db.url(), {QStringLiteral("N0CALL"), {}}, writeLog({}), m_clock);
        QSignalSpy days(&service, &SpotService::dayChanged);
        service.start();
        QVERIFY(days.wait(20000));
        service.startLogged();
        const QList<qint64> planned = service.fetcher().plannedInMs();
        QCOMPARE(planned.size(), 1);
        QVERIFY2(std::abs(planned[0] - 15 * 60000) < 5000, qPrintable(QString::number(planned[0])));
        // Its own ask now waits for 5 minutes since the last request...
        service.fetcher().fetchNow();
        qint64 wait = service.fetcher().msToNextRequest();
        QVERIFY2(wait > 4 * 60000 + 50000 && wait <= 5 * 60000, qPrintable(QString::number(wait)));
        // ...the operator's for the minute.
        service.refresh();
        QVERIFY(!service.fetcher().busy());
        wait = service.fetcher().msToNextRequest();
        QVERIFY2(wait > 50000 && wait <= 60000, qPrintable(QString::number(wait)));
    }

    // Many starts in a row (100 % transmit): one request covers those due.
    void oneRequestForTheStartsSinceTheLast()
    {
        test::StandInServer server({test::StandInServer::answer("200 OK", m_db.run(spotsQuery(QStringLiteral("N0CALL"), utc(12, 0)).toUtf8()))});
        FetchLimits limits = quick();
        limits.ownGapMs = 1500;
        SpotFetcher fetcher(server.url(), QStringLiteral("N0CALL"), m_clock, limits);
        QSignalSpy replies(&fetcher, &SpotFetcher::replied);
        fetcher.fetchNow();
        QVERIFY(replies.wait(5000));
        for (int i = 0; i < 5; ++i) {
            fetcher.fetchNow();
            QTest::qWait(150);
        }
        QCOMPARE(server.queries.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.queries.size(), 2, 5000);
        QTest::qWait(2000);
        QCOMPARE(server.queries.size(), 2);
    }

    // Too many requests, or refused: minutes of rest (longer where the server
    // says so), which Refresh does not cut short.
    void refusedServerGivenARest_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("restMinutes");
        QTest::newRow("429") << test::StandInServer::answer("429 Too Many Requests", {}) << 5;
        QTest::newRow("429, retry after 10 min")
            << test::StandInServer::answer("429 Too Many Requests", {}, "Retry-After: 600\r\n") << 10;
        QTest::newRow("403") << test::StandInServer::answer("403 Forbidden", "quota exceeded") << 5;
    }
    void refusedServerGivenARest()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, restMinutes);
        test::StandInServer server({answer});
        SpotService service(server.url(), {QStringLiteral("N0CALL"), {}}, writeLog({}), m_clock, quick());
        QSignalSpy problems(&service, &SpotService::problemChanged);
        service.start();
        QVERIFY(problems.wait(5000));
        QVERIFY2(problems.first().first().toString().contains(QStringLiteral("for at least %1 minutes").arg(restMinutes)),
                 qPrintable(problems.first().first().toString()));
        service.refresh();
        const qint64 wait = service.fetcher().msToNextRequest();
        QVERIFY2(wait > restMinutes * 60000 - 10000, qPrintable(QString::number(wait)));
        QTest::qWait(500);
        QCOMPARE(server.queries.size(), 1);
    }

    // A reply the server ended with its exception: said once, the day before
    // kept, and the same slots asked for again.
    void cutReplyKeepsTheDay()
    {
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110),
                             test::spotOf("DL1ABC", 7, utc(12, 6), 6000, -5, 7040090),
                             test::spotOf("G4AAA", 7, utc(12, 6), 500, -9, 7040100)}));
        const QByteArray sql = spotsQuery(QStringLiteral("N0CALL"), utc(12, 0)).toUtf8();
        const QByteArray whole = m_db.run(sql), cut = endedByException(m_db.run(QByteArray(sql).replace("LIMIT 40000", "LIMIT 1")));
        test::StandInServer server({test::StandInServer::answer("200 OK", whole), test::StandInServer::answer("200 OK", cut)});
        SpotService service(server.url(), {QStringLiteral("N0CALL"), {}}, writeLog({{utc(12, 6, 2), 7038600, 40}}), m_clock,
                            quick());
        QSignalSpy days(&service, &SpotService::dayChanged);
        QSignalSpy problems(&service, &SpotService::problemChanged);
        QSignalSpy failures(&service.fetcher(), &SpotFetcher::failed);
        service.start();
        QVERIFY(days.wait(10000));
        QCOMPARE(service.day().starts.value(0).heardBy(), 3);
        service.fetcher().fetchNow();
        QTRY_VERIFY_WITH_TIMEOUT(failures.size() >= 3, 15000);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().first().toString().contains(u"MEMORY_LIMIT_EXCEEDED"),
                 qPrintable(problems.first().first().toString()));
        QCOMPARE(service.day().starts.value(0).heardBy(), 3);
        QCOMPARE(service.day().spots.size(), 3);
        // The first reply moved the start back to 20 minutes before it; the failed ones did not move it.
        const auto after = [&](int i) {
            const QString q = server.queries.value(i);
            const qsizetype at = q.indexOf(u"toDateTime(");
            return q.mid(at + 11, q.indexOf(u')', at) - at - 11).toLongLong();
        };
        QCOMPARE(after(1), m_clock.nowUtc().addSecs(-20 * 60).toSecsSinceEpoch());
        for (int i = 2; i < server.queries.size(); ++i)
            QCOMPARE(after(i), after(1));
    }

    // What only a recent server's rows hold, from the real engine: a receiver
    // without a position (NaN, sent as null), type 3 messages stored as <CALL>.
    void rowsWithoutPlaceAndOfType3()
    {
        Spot unplaced = test::spotOf("K1NAN", 7, utc(12, 6), 300, -3, 7040100);
        unplaced.rxLat = unplaced.rxLon = qQNaN();
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110), unplaced,
                             test::spotOf("VK3XYZ", 7, utc(12, 8), 16512, -18, 7040110, "<N0CALL>"),
                             test::spotOf("DL1ABC", 7, utc(12, 8), 6000, -5, 7040090, "<N0CALL>"),
                             test::spotOf("W1AW", 7, utc(12, 8), 300, 5, 7040100, "<OTHER>")}));
        const QString log = writeLog({{utc(12, 6, 2), 7038600, 40}, {utc(12, 8, 2), 7038600, 40}});
        SpotService service(m_db.url(), {QStringLiteral("N0CALL"), {}}, log, m_clock, quick());
        QSignalSpy days(&service, &SpotService::dayChanged);
        service.start();
        QVERIFY(days.wait(20000));
        QVERIFY2(service.problem().isEmpty(), qPrintable(service.problem()));
        const HeardDay day = days.last().first().value<HeardDay>();
        QCOMPARE(day.spots.size(), 4);
        QCOMPARE(day.starts.size(), 2);
        QCOMPARE(day.starts[0].heardBy(), 2);
        int placed = 0;
        for (const Spot &s : day.starts[0].receivers)
            placed += s.placed;
        QCOMPARE(placed, 1);
        QCOMPARE(day.starts[1].heardBy(), 2);
        for (const Spot &s : day.spots)
            QCOMPARE(s.txSign, QStringLiteral("N0CALL"));
    }

    void oneRequestAtATimeAndAGap()
    {
        FakeServer silent{QByteArray()};
        FetchLimits limits = quick();
        limits.timeoutMs = 1000;
        limits.minGapMs = 3000;
        SpotFetcher fetcher(silent.url(), QStringLiteral("N0CALL"), m_clock, limits);
        QSignalSpy failures(&fetcher, &SpotFetcher::failed);
        fetcher.fetchNow();
        QTRY_COMPARE(silent.connections, 1);
        fetcher.fetchNow(Ask::Operator);
        fetcher.fetchNow(Ask::Operator);
        QVERIFY(failures.wait(5000));
        // The operator's ask waits for the gap, not for the back-off: none before 3 s.
        QTest::qWait(800);
        QCOMPARE(silent.connections, 1);
        QTRY_COMPARE_WITH_TIMEOUT(silent.connections, 2, 5000);
    }

private:
    // A recent server's reply that failed after its rows: status 200, the
    // object ended with the exception.
    static QByteArray endedByException(QByteArray body)
    {
        const qsizetype end = body.lastIndexOf('}');
        return body.insert(end, ",\n\t\"exception\": \"Code: 241. DB::Exception: Memory limit (for query) exceeded. "
                                "(MEMORY_LIMIT_EXCEEDED) (version 24.3.1.1)\"\n");
    }

    struct Row
    {
        QDateTime utc;
        qint64 dial;
        int band;
    };
    QString writeLog(const QList<Row> &rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("log%1.csv").arg(++m_logs));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return path;
        f.write(beaconLogHeader());
        for (const Row &r : rows) {
            BeaconStart s;
            s.utc = r.utc;
            s.dialHz = r.dial;
            s.band = r.band;
            s.power = QStringLiteral("23");
            f.write(beaconLogRow(s));
        }
        return path;
    }

    test::ClickHouse m_db;
    QTemporaryDir m_dir;
    test::VirtualClock m_clock{utc(12, 20)};
    int m_logs = 0;
};

QTEST_GUILESS_MAIN(TestSpotFetcher)
#include "test_spot_fetcher.moc"
