// SPDX-License-Identifier: GPL-3.0-or-later
// Who heard me as the panel tells it: the status line at 100 % transmit, a
// clock days off, Refresh held back, a new callsign within what the server is
// owed, the strip over a day no one heard. Against Debian's ClickHouse, and a
// stand-in where a refusing server is needed.

#include "ClickHouse.h"
#include "StandInServer.h"
#include "StatusPanel.h"
#include "VirtualClock.h"
#include "app/PanelSpots.h"
#include "spots/HeardStrip.h"
#include "spots/SpotQuery.h"
#include "spots/SpotJoin.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace lumi;

namespace {

QDateTime utc(int h, int m, int s = 0, int day = 22)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s), QTimeZone::utc());
}

FetchLimits quick()
{
    FetchLimits l;
    l.timeoutMs = 2000;
    l.minGapMs = 100;
    l.ownGapMs = 100;
    l.firstBackoffMs = 200;
    return l;
}

} // namespace

class TestSpotsPanel : public QObject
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

    // At 100 % transmit the newest start never has its reports yet: the
    // status line says the newest one that has.
    void statusLineSaysTheNewestStartHeard()
    {
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 4), 16512, -20, 7040110),
                             test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110),
                             test::spotOf("DL1ABC", 7, utc(12, 6), 6000, -5, 7040090)}));
        test::VirtualClock clock(utc(12, 9));
        PanelSpots spots(m_db.url(), clock, writeLog({utc(12, 4, 2), utc(12, 6, 2), utc(12, 8, 2)}), quick());
        test::StatusPanel p;
        spots.tellStatus(&p.status());
        int days = 0;
        spots.onDay = [&days](const HeardDay &) { ++days; };
        spots.setStation({QStringLiteral("N0CALL"), {}});
        QTRY_VERIFY_WITH_TIMEOUT(days >= 2, 20000);
        QCOMPARE(spots.day().starts.size(), 3);
        QCOMPARE(spots.day().starts.back().heardBy(), 0);
        const QString said = p.status().shown().toolTip;
        QVERIFY2(said.contains(u"12:06 UTC on 40 m: heard by 2, farthest VK3XYZ 16,512 km"), qPrintable(said));
    }

    // A panel clock days behind (no clock battery, no network time) finds no
    // start's spots: it says so rather than "heard by no one".
    void clockDaysBehindTheSpots()
    {
        QVERIFY(m_db.insert({test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)}));
        test::VirtualClock clock(utc(12, 9, 0, 10));
        PanelSpots spots(m_db.url(), clock, writeLog({utc(12, 6, 2, 10)}), quick());
        test::StatusPanel p;
        spots.tellStatus(&p.status());
        WhoHeardWindow window;
        spots.attachWindow(window);
        int days = 0;
        spots.onDay = [&days](const HeardDay &) { ++days; };
        spots.setStation({QStringLiteral("N0CALL"), {}});
        QTRY_VERIFY_WITH_TIMEOUT(days >= 2, 20000);
        const QString said = p.status().shown().text;
        QVERIFY2(said.contains(u"clock is 12 days behind the spots'"), qPrintable(said));
        QVERIFY2(window.status->text().contains(u"12 days behind"), qPrintable(window.status->text()));
    }

    // Ahead, it finds no spots at all: the reply's Date, by the server's clock, tells.
    void clockDaysAheadOfTheDatabase()
    {
        test::VirtualClock clock(utc(12, 9));
        const QByteArray none = m_db.run(spotsQuery(QStringLiteral("N0CALL"), utc(12, 0)).toUtf8());
        test::StandInServer server({test::StandInServer::answer(
            "200 OK", none, "Date: " + QLocale::c().toString(utc(12, 9).addDays(-3), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1()
                                + "\r\n")});
        PanelSpots spots(server.url(), clock, writeLog({utc(12, 6, 2)}), quick());
        test::StatusPanel p;
        spots.tellStatus(&p.status());
        int days = 0;
        spots.onDay = [&days](const HeardDay &) { ++days; };
        spots.setStation({QStringLiteral("N0CALL"), {}});
        QTRY_VERIFY_WITH_TIMEOUT(days >= 2, 20000);
        const QString said = p.status().shown().text;
        QVERIFY2(said.contains(u"clock is 3 days ahead of the database's (its reply is dated 19 Dec 12:09 UTC)"),
                 qPrintable(said));
    }

    // Refresh within the minute since the last request waits, and says until when.
    void refreshSaysWhenItAsks()
    {
        test::VirtualClock clock(utc(12, 9));
        FetchLimits limits = quick();
        limits.minGapMs = 60000;
        PanelSpots spots(m_db.url(), clock, writeLog({}), limits);
        WhoHeardWindow window;
        spots.attachWindow(window);
        int days = 0;
        spots.onDay = [&days](const HeardDay &) { ++days; };
        spots.setStation({QStringLiteral("N0CALL"), {}});
        QTRY_VERIFY_WITH_TIMEOUT(days >= 2, 20000);
        QTest::mouseClick(window.refreshButton, Qt::LeftButton);
        const QString said = window.status->text();
        QVERIFY2(said.contains(QRegularExpression(QStringLiteral("asks 127.0.0.1 at 12:(09|10):\\d\\d UTC, in \\d+ s "
                                                                 "\\(at most one request a minute\\)"))),
                 qPrintable(said));
    }

    // A new callsign is asked for within what the server is owed: after a 429,
    // no request before the rest is over.
    void callsignChangeKeepsTheRest()
    {
        test::StandInServer server({test::StandInServer::answer("429 Too Many Requests", {})});
        test::VirtualClock clock(utc(12, 9));
        PanelSpots spots(server.url(), clock, writeLog({}), quick());
        int problems = 0;
        spots.onProblem = [&problems](const QString &why) { problems += !why.isEmpty(); };
        spots.setStation({QStringLiteral("N0CALL"), {}});
        QTRY_COMPARE_WITH_TIMEOUT(problems, 1, 5000);
        spots.setStation({QStringLiteral("G4ABC"), {}});
        QTest::qWait(1000);
        QCOMPARE(server.queries.size(), 1);
        QVERIFY(spots.service()->fetcher().msToNextRequest() > 4 * 60000);
        // Refresh too waits for it.
        spots.refresh();
        QTest::qWait(300);
        QCOMPARE(server.queries.size(), 1);
    }

    // The strip's title over a day no one heard: no "most: 1".
    void stripOverADayWithoutReports()
    {
        WhoHeardWindow window;
        HeardStart quiet;
        quiet.utc = utc(12, 6, 2);
        quiet.bandMetres = 40;
        window.setStarts({quiet}, utc(12, 9));
        QVERIFY2(window.strip->accessibleDescription().endsWith(u"UTC: no reports"),
                 qPrintable(window.strip->accessibleDescription()));
        HeardStart heard = quiet;
        heard.receivers = {test::spotOf("VK3XYZ", 7, utc(12, 6), 16512, -20, 7040110)};
        window.setStarts({quiet, heard}, utc(12, 9));
        QVERIFY2(window.strip->accessibleDescription().endsWith(u"(most: 1)"),
                 qPrintable(window.strip->accessibleDescription()));
    }

private:
    QString writeLog(const QList<QDateTime> &starts)
    {
        const QString path = m_dir.filePath(QStringLiteral("log%1.csv").arg(++m_logs));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return path;
        f.write(beaconLogHeader());
        for (const QDateTime &t : starts) {
            BeaconStart s;
            s.utc = t;
            s.dialHz = 7038600;
            s.band = 40;
            s.power = QStringLiteral("23");
            f.write(beaconLogRow(s));
        }
        return path;
    }

    test::ClickHouse m_db;
    QTemporaryDir m_dir;
    int m_logs = 0;
};

QTEST_MAIN(TestSpotsPanel)
#include "test_spots_panel.moc"
