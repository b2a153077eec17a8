// SPDX-License-Identifier: GPL-3.0-or-later
// The spots' fetcher and service against the real database engine (Debian's
// ClickHouse with the public table's columns) and against servers that fail
// as the network does: refused, silent, not JSON. Each failure is said once
// and backs off; a reply is joined with the log of starts.

#include "ClickHouse.h"
#include "VirtualClock.h"
#include "beacon/BeaconLog.h"
#include "spots/SpotService.h"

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
    }
    void failuresSaidOnceAndBackedOff()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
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
        if (fake)
            url = fake->url();

        SpotService service(url, {QStringLiteral("N0CALL"), {}}, writeLog({}), m_clock, limits);
        QSignalSpy problems(&service, &SpotService::problemChanged);
        QSignalSpy failures(&service.fetcher(), &SpotFetcher::failed);
        service.start();
        QVERIFY(problems.wait(10000));
        QVERIFY2(problems.first().first().toString().contains(said), qPrintable(problems.first().first().toString()));
        QCOMPARE(service.fetcher().backoffMs(), 200);
        // Tried again after the back-off, which doubles; the same failure is not said again.
        QTRY_VERIFY_WITH_TIMEOUT(failures.size() >= 3, 15000);
        QCOMPARE(service.fetcher().backoffMs(), 800);
        QCOMPARE(problems.size(), 1);
        if (fake && fault == u"silent")
            QCOMPARE(fake->connections, failures.size() + (service.fetcher().busy() ? 1 : 0));
    }

    // With the real rules: about 6 and 15 minutes after a logged start, and
    // after a request that worked, the next not within the minute.
    void plannedAfterAStartAndAMinuteApart()
    {
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
        SpotService service(m_db.url(), {QStringLiteral("N0CALL"), {}}, writeLog({}), m_clock);
        QSignalSpy days(&service, &SpotService::dayChanged);
        service.start();
        QVERIFY(days.wait(20000));
        service.startLogged();
        const QList<qint64> planned = service.fetcher().plannedInMs();
        QCOMPARE(planned.size(), 2);
        QVERIFY2(std::abs(planned[0] - 6 * 60000) < 5000 && std::abs(planned[1] - 15 * 60000) < 5000,
                 qPrintable(QString::number(planned[0]) + u' ' + QString::number(planned[1])));
        // The operator's ask waits for the minute since the last request.
        service.refresh();
        QVERIFY(!service.fetcher().busy());
        const qint64 wait = service.fetcher().msToNextRequest();
        QVERIFY2(wait > 50000 && wait <= 60000, qPrintable(QString::number(wait)));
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
        fetcher.fetchNow(true);
        fetcher.fetchNow(true);
        QVERIFY(failures.wait(5000));
        // The operator's ask waits for the gap, not for the back-off: none before 3 s.
        QTest::qWait(800);
        QCOMPARE(silent.connections, 1);
        QTRY_COMPARE_WITH_TIMEOUT(silent.connections, 2, 5000);
    }

private:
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
