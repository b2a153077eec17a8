// SPDX-License-Identifier: GPL-3.0-or-later
// The pure parts behind "Who heard me": the station's checks, locators,
// distance and bearing, the query's text, the reply's reader, the log's
// reader and the join of spots with logged starts.

#include "beacon/BeaconLog.h"
#include "common/Station.h"
#include "common/WsprBands.h"
#include "spots/Geo.h"
#include "spots/SpotJoin.h"
#include "spots/SpotQuery.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace lumi;

namespace {

QDateTime utc(int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 22), QTime(h, m, s, ms), QTimeZone::utc());
}

// "RXSIGN km snr hz [band] [HH:MM]": a spot of the 12:06 slot on 40 m unless told.
Spot spot(const QString &text)
{
    const QStringList f = text.split(u' ');
    Spot s;
    s.rxSign = f[0];
    s.distanceKm = f[1].toInt();
    s.snr = f[2].toInt();
    s.frequencyHz = f[3].toLongLong();
    s.bandMhz = f.size() > 4 ? f[4].toInt() : 7;
    s.time = f.size() > 5 ? QDateTime(QDate(2026, 12, 22), QTime::fromString(f[5], u"HH:mm"), QTimeZone::utc()) : utc(12, 6);
    s.txSign = QStringLiteral("N0CALL");
    return s;
}

QByteArray reply(const QByteArray &rows, const QByteArray &firstColumn = "slot")
{
    QByteArray meta;
    for (const char *c : {"band", "rx_sign", "rx_loc", "rx_lat", "rx_lon", "tx_sign", "tx_loc", "distance",
                          "azimuth", "frequency", "power", "snr", "drift"})
        meta += ",{\"name\":\"" + QByteArray(c) + "\",\"type\":\"x\"}";
    return "{\"meta\":[{\"name\":\"" + firstColumn + "\",\"type\":\"UInt32\"}" + meta + "],\n\"data\":[" + rows
           + "],\"rows\":1}";
}

const QByteArray kRow = "[1797941160, 7, \"VK3XYZ\", \"QF22\", -37.5, 145, \"N0CALL\", \"FN20\", 16512, 240, "
                        "\"7040110\", 23, -12, -1]";

} // namespace

class TestSpots : public QObject
{
    Q_OBJECT
private slots:
    void callsigns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // empty: refused
        QTest::newRow("plain") << "N0CALL" << "N0CALL";
        QTest::newRow("lower case, blanks around") << "  dl1abc " << "DL1ABC";
        QTest::newRow("compound") << "PA/DL1ABC" << "PA/DL1ABC";
        QTest::newRow("ten") << "ABCDEFGH12" << "ABCDEFGH12";
        QTest::newRow("eleven") << "ABCDEFGH123" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("quote") << "N0CALL'" << "";
        QTest::newRow("SQL") << "X' OR 1=1" << "";
        QTest::newRow("blank inside") << "DL1 ABC" << "";
        QTest::newRow("dash") << "DL1-ABC" << "";
        QTest::newRow("umlaut") << "DÖ1ABC" << "";
        QTest::newRow("line break") << "N0CALL\nX" << "";
        QTest::newRow("trailing slash") << "G4ABC/" << "";
        QTest::newRow("leading slash") << "/G4ABC" << "";
        QTest::newRow("two slashes") << "PA//G4ABC" << "";
        QTest::newRow("suffix") << "G4ABC/P" << "G4ABC/P";
    }
    void callsigns()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QString normal, why;
        const bool ok = checkCallsign(typed, &normal, &why);
        QCOMPARE(ok, !kept.isEmpty());
        if (ok)
            QCOMPARE(normal, kept);
        else
            QVERIFY(!why.isEmpty());
    }

    void locators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("JO22") << "JO22" << true << 52.5 << 5.0;
        QTest::newRow("FN20") << "FN20" << true << 40.5 << -75.0;
        QTest::newRow("jo22ab, lower case") << "jo22ab" << true << 52.0 + 1.5 / 24 << 4.0 + 1.0 / 24;
        QTest::newRow("JO22AB") << "JO22AB" << true << 52.0 + 1.5 / 24 << 4.0 + 1.0 / 24;
        QTest::newRow("south-west corner") << "AA00aa" << true << -90.0 + 0.5 / 24 << -180.0 + 1.0 / 24;
        QTest::newRow("north-east corner") << "RR99xx" << true << 90.0 - 0.5 / 24 << 180.0 - 1.0 / 24;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0;
        QTest::newRow("three") << "JO2" << false << 0.0 << 0.0;
        QTest::newRow("five") << "JO22a" << false << 0.0 << 0.0;
        QTest::newRow("eight") << "JO22ab12" << false << 0.0 << 0.0;
        QTest::newRow("field S") << "SA22" << false << 0.0 << 0.0;
        QTest::newRow("letter for digit") << "JO2A" << false << 0.0 << 0.0;
        QTest::newRow("subsquare y") << "JO22ay" << false << 0.0 << 0.0;
        QTest::newRow("digit in subsquare") << "JO2212" << false << 0.0 << 0.0;
    }
    void locators()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<GeoPoint> p = locatorCentre(text);
        QString normal, why;
        QCOMPARE(checkLocator(text, &normal, &why), valid);
        QCOMPARE(p.has_value(), valid);
        if (!valid)
            return;
        QFETCH(double, lat);
        QFETCH(double, lon);
        QVERIFY2(std::abs(p->lat - lat) < 1e-9, qPrintable(QString::number(p->lat, 'f', 6)));
        QVERIFY2(std::abs(p->lon - lon) < 1e-9, qPrintable(QString::number(p->lon, 'f', 6)));
        // Kept as the custom writes it.
        QCOMPARE(normal, text.left(4).toUpper() + text.mid(4).toLower());
    }

    void distanceAndBearing_data()
    {
        QTest::addColumn<double>("lat1");
        QTest::addColumn<double>("lon1");
        QTest::addColumn<double>("lat2");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("km");      // -1: not checked
        QTest::addColumn<double>("bearing"); // -1: not checked
        const double quarter = 3.14159265358979 / 2 * 6371;
        QTest::newRow("east along the equator") << 0.0 << 0.0 << 0.0 << 90.0 << quarter << 90.0;
        QTest::newRow("west along the equator") << 0.0 << 0.0 << 0.0 << -90.0 << quarter << 270.0;
        QTest::newRow("to the north pole") << 0.0 << 0.0 << 90.0 << 0.0 << quarter << 0.0;
        QTest::newRow("due south") << 10.0 << 20.0 << -10.0 << 20.0 << 20 * quarter / 90 << 180.0;
        QTest::newRow("over the pole") << 45.0 << 0.0 << 45.0 << 180.0 << quarter << 0.0;
        QTest::newRow("antipode") << 0.0 << 0.0 << 0.0 << 180.0 << 2 * quarter << -1.0;
        QTest::newRow("antipode off the equator") << 40.0 << -75.0 << -40.0 << 105.0 << 2 * quarter << -1.0;
        QTest::newRow("same place") << 52.5 << 5.0 << 52.5 << 5.0 << 0.0 << 0.0;
        // Textbook pairs: Nashville to Los Angeles, 2886.4 km on this radius; Los
        // Angeles to New York, leaving on 65.89 degrees.
        QTest::newRow("BNA to LAX") << 36.12 << -86.67 << 33.94 << -118.40 << 2886.4 << -1.0;
        QTest::newRow("LAX to JFK") << 33.95 << -118.4 << 40.0 + 38.0 / 60 << -(73.0 + 47.0 / 60) << -1.0 << 65.89;
        // Across the date line, eastwards.
        QTest::newRow("across the date line") << 0.0 << 179.0 << 0.0 << -179.0 << 2 * quarter / 90 << 90.0;
    }
    void distanceAndBearing()
    {
        QFETCH(double, lat1);
        QFETCH(double, lon1);
        QFETCH(double, lat2);
        QFETCH(double, lon2);
        QFETCH(double, km);
        QFETCH(double, bearing);
        const double d = distanceKm({lat1, lon1}, {lat2, lon2});
        if (km >= 0)
            QVERIFY2(std::abs(d - km) < 0.5, qPrintable(QString::number(d, 'f', 2)));
        const double b = bearingDeg({lat1, lon1}, {lat2, lon2});
        QVERIFY(b >= 0 && b < 360);
        if (bearing >= 0)
            QVERIFY2(std::abs(b - bearing) < 0.1, qPrintable(QString::number(b, 'f', 3)));
    }

    void queryText()
    {
        const QString sql = spotsQuery(QStringLiteral("N0CALL"), utc(12, 0));
        QVERIFY2(sql.contains(u"FROM wspr.rx WHERE tx_sign IN ('N0CALL', '<N0CALL>') AND time > toDateTime(1797940800)"), qPrintable(sql));
        QVERIFY(sql.endsWith(u"FORMAT JSONCompact"));
        // Whatever slips past the check stays inside the literal, a % too.
        QVERIFY2(spotsQuery(QStringLiteral("A%3B"), utc(12, 0)).contains(u"tx_sign IN ('A%3B', '<A%3B>') AND time > toDateTime(1797940800)"),
                 qPrintable(spotsQuery(QStringLiteral("A%3B"), utc(12, 0))));
        QCOMPARE(sqlStringLiteral(QStringLiteral("a'b\\c")), QStringLiteral("'a\\'b\\\\c'"));
        QCOMPARE(sqlStringLiteral(QStringLiteral("x\\' OR 1=1 --")), QStringLiteral("'x\\\\\\' OR 1=1 --'"));
        // A GET request, the query percent-encoded, the base's path kept.
        const QUrl url = spotsRequestUrl(QUrl(QStringLiteral("http://127.0.0.1:8123")), QStringLiteral("SELECT 1+1 = 'a&b'"));
        QCOMPARE(url.toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:8123/?query=SELECT%201%2B1%20%3D%20%27a%26b%27"));
    }

    void spotsUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("default") << QString::fromLatin1(kSpotsDefaultUrl) << true;
        QTest::newRow("local http") << "http://127.0.0.1:8123/" << true;
        QTest::newRow("mirror with a path") << "https://mirror.example/wspr/" << true;
        QTest::newRow("ftp") << "ftp://db1.wspr.live/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "db1.wspr.live" << false;
        QTest::newRow("no host") << "http:///x" << false;
        QTest::newRow("a query of its own") << "http://h/?query=DROP" << false;
        QTest::newRow("empty") << "" << false;
    }
    void spotsUrls()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QUrl url;
        QString why;
        QCOMPARE(checkSpotsUrl(text, &url, &why), ok);
        QCOMPARE(why.isEmpty(), ok);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("spots"); // -1: refused
        QTest::newRow("one spot") << reply(kRow) << 1;
        QTest::newRow("duplicate rows kept") << reply(kRow + "," + kRow) << 2;
        QTest::newRow("zero rows") << reply("") << 0;
        QTest::newRow("frequency as a number") << reply(QByteArray(kRow).replace("\"7040110\"", "7040110")) << 1;
        QTest::newRow("escapes in a string") << reply(QByteArray(kRow).replace("\"VK3XYZ\"", "\"VK3\\u0058YZ\"")) << 1;
        QTest::newRow("empty body") << QByteArray() << -1;
        QTest::newRow("something after it") << reply(kRow) + "x" << -1;
        QTest::newRow("data before meta") << QByteArray("{\"data\":[],\"meta\":[]}") << -1;
        QTest::newRow("a lone surrogate") << reply(QByteArray(kRow).replace("\"VK3XYZ\"", "\"\\ud800\"")) << -1;
        QTest::newRow("a line break in a string") << reply(QByteArray(kRow).replace("\"VK3XYZ\"", "\"VK\n3\"")) << -1;
        QTest::newRow("HTML") << QByteArray("<html><body>502 Bad Gateway</body></html>") << -1;
        QTest::newRow("cut short") << reply(kRow).left(200) << -1;
        QTest::newRow("an array") << QByteArray("[1,2]") << -1;
        QTest::newRow("no data") << QByteArray("{\"meta\":[]}") << -1;
        QTest::newRow("other columns") << reply(kRow, "time") << -1;
        QTest::newRow("row too short") << reply("[1797941160, 7]") << -1;
        QTest::newRow("row not an array") << reply("{}") << -1;
        QTest::newRow("band as text") << reply(QByteArray(kRow).replace(" 7,", " \"x\",")) << -1;
        QTest::newRow("latitude beyond the pole") << reply(QByteArray(kRow).replace("-37.5", "-97.5")) << -1;
        QTest::newRow("fractional distance") << reply(QByteArray(kRow).replace("16512", "16512.5")) << -1;
        QTest::newRow("snr out of range") << reply(QByteArray(kRow).replace("-12", "-1200")) << -1;
        QTest::newRow("frequency not a number") << reply(QByteArray(kRow).replace("\"7040110\"", "\"7e6x\"")) << -1;
        QTest::newRow("call as a number") << reply(QByteArray(kRow).replace("\"VK3XYZ\"", "3")) << -1;
        QTest::newRow("nested deep") << QByteArray(100000, '[') << -1;
        // A recent server's error after rows went out: the rows are not all of it.
        QTest::newRow("ended by an exception") << QByteArray(reply(kRow)).replace(
            "\"rows\":1", "\"rows\":1, \"exception\": \"Code: 241. DB::Exception: Memory limit exceeded. "
                           "(MEMORY_LIMIT_EXCEEDED) (version 24.3.1.1)\"") << -1;
        QTest::newRow("null not a position") << QByteArray("{\"meta\":[],\"data\":[[null]]}") << -1;
        QTest::newRow("null band") << reply(QByteArray(kRow).replace(" 7,", " null,")) << -1;
    }

    // What a cut or failed reply says of itself.
    void failedReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("said");
        QTest::newRow("an exception key after the rows")
            << QByteArray(reply(kRow)).replace("\"rows\":1", "\"rows\":1, \"exception\": \"Code: 241. DB::Exception: Memory "
                                                            "limit exceeded. (MEMORY_LIMIT_EXCEEDED) (version 24.3.1.1)\"")
            << "the database failed partway through its reply: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED, code 241)";
        QTest::newRow("a tagged exception block (25.11)")
            << reply(kRow).left(300) + "\r\n__exception__\r\ndmrdfnujjqvszhav\r\nCode: 159. DB::Exception: Timeout "
                                       "exceeded: elapsed 30.2 seconds. (TIMEOUT_EXCEEDED) (version 25.11.1.1)\r\n"
                                       "103 dmrdfnujjqvszhav\r\n__exception__\r\n"
            << "the database failed partway through its reply: Timeout exceeded: elapsed 30.2 seconds. (TIMEOUT_EXCEEDED, code 159)";
        QTest::newRow("the older server's plain words")
            << reply(kRow).left(300) + "Code: 159, e.displayText() = DB::Exception: Timeout exceeded: elapsed 30.2 seconds, "
                                       "e.what() = DB::Exception\n"
            << "the database failed partway through its reply: Timeout exceeded: elapsed 30.2 seconds (code 159)";
        QTest::newRow("cut, no words") << reply(kRow).left(300) << "not the JSONCompact table asked for (at byte 300)";
    }
    void failedReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, said);
        QList<Spot> got;
        QString why;
        QVERIFY(!parseSpotReply(body, &got, &why));
        QVERIFY2(why.endsWith(said), qPrintable(why));
    }

    // The rows a recent server has that the older one's reader refused.
    void rowsOfARecentServer()
    {
        QList<Spot> got;
        QString why;
        const QByteArray unplaced = QByteArray(kRow).replace("-37.5, 145", "null, null");
        const QByteArray type3 = QByteArray(kRow).replace("\"N0CALL\", \"FN20\"", "\"<N0CALL>\", \"FN20ab\"");
        QVERIFY2(parseSpotReply(reply(unplaced + "," + type3), &got, &why), qPrintable(why));
        QCOMPARE(got.size(), 2);
        QVERIFY(!got[0].placed);
        QCOMPARE(got[0].rxSign, QStringLiteral("VK3XYZ")); // the rest of the row as it was
        QCOMPARE(got[0].distanceKm, 16512);
        QVERIFY(got[1].placed);
        QCOMPARE(got[1].txSign, QStringLiteral("N0CALL"));
        QCOMPARE(got[1].txLoc, QStringLiteral("FN20ab"));
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, spots);
        QList<Spot> got;
        got << Spot{}; // a refused reply leaves it as it was
        QString why;
        QCOMPARE(parseSpotReply(body, &got, &why), spots >= 0);
        QCOMPARE(why.isEmpty(), spots >= 0);
        QCOMPARE(int(got.size()), spots >= 0 ? spots : 1);
        if (spots < 1)
            return;
        const Spot &s = got.front();
        QCOMPARE(s.time, utc(12, 6));
        QCOMPARE(s.bandMhz, 7);
        QCOMPARE(s.rxSign, QStringLiteral("VK3XYZ"));
        QCOMPARE(s.rxLoc, QStringLiteral("QF22"));
        QCOMPARE(s.rxLat, -37.5);
        QCOMPARE(s.rxLon, 145.0);
        QCOMPARE(s.txLoc, QStringLiteral("FN20"));
        QCOMPARE(s.distanceKm, 16512);
        QCOMPARE(s.azimuth, 240);
        QCOMPARE(s.frequencyHz, 7040110);
        QCOMPARE(s.power, 23);
        QCOMPARE(s.snr, -12);
        QCOMPARE(s.drift, -1);
    }

    void databaseWords()
    {
        QCOMPARE(databaseError("Code: 60, e.displayText() = DB::Exception: Table wspr.rx doesn't exist., e.what() = "
                               "DB::Exception\n"),
                 QStringLiteral("Table wspr.rx doesn't exist. (code 60)"));
        QCOMPARE(databaseError("Bad Gateway\r\n"), QStringLiteral("Bad Gateway"));
        QVERIFY(databaseError(QByteArray(10000, 'x')).size() <= 300);
        // A recent server: JSON with its meta first, the words last; the code also in a header.
        const QByteArray json = "{\"meta\": [{\"name\": \"slot\", \"type\": \"UInt32\"}, {\"name\": \"band\", \"type\": "
                                "\"Int16\"}], \"data\": [], \"rows\": 0, \"exception\": \"Code: 60. DB::Exception: Table "
                                "wspr.rx does not exist. Maybe you meant wspr.rx2?. (UNKNOWN_TABLE) (version 24.3.1.1 (official "
                                "build))\\n\"}";
        QCOMPARE(databaseError(json, "60"),
                 QStringLiteral("Table wspr.rx does not exist. Maybe you meant wspr.rx2?. (UNKNOWN_TABLE, code 60)"));
        QCOMPARE(databaseError("{\"exception\": \"Too many simultaneous queries\"}", "202"),
                 QStringLiteral("Too many simultaneous queries (code 202)"));
        // A stack trace is no message.
        QVERIFY(!databaseError("Code: 1. DB::Exception: Bad. Stack trace: 0. DB::x() @ 0x1 in /usr/bin/clickhouse "
                               + QByteArray(400, 'y'))
                     .contains(u"Stack"));
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("spots");
        QTest::addColumn<int>("heardBy");
        QTest::addColumn<QString>("farthest");
        QTest::addColumn<int>("farthestKm");
        QTest::addColumn<int>("bestSnr");
        QTest::addColumn<qint64>("medianHz");
        QTest::addColumn<QString>("receivers");
        // The start: 12:06:02 on 40 m, dial 7038600, the window's centre 7040100.
        QTest::newRow("no one") << QStringList{} << 0 << "" << 0 << 0 << qint64(0) << "";
        QTest::newRow("one") << QStringList{"VK3XYZ 16512 -20 7040110"} << 1 << "VK3XYZ" << 16512 << -20
                             << qint64(7040110) << "VK3XYZ";
        QTest::newRow("duplicates count once, best report kept")
            << QStringList{"DL1ABC 6000 -5 7040090", "VK3XYZ 16512 -20 7040110", "DL1ABC 6000 -3 7040090",
                           "G4AAA 5500 -9 7040120"}
            << 3 << "VK3XYZ" << 16512 << -3 << qint64(7040110) << "VK3XYZ DL1ABC G4AAA";
        QTest::newRow("even count: between the middle two")
            << QStringList{"A1A 100 0 7040000", "B1B 200 1 7040100"} << 2 << "B1B" << 200 << 1 << qint64(7040050)
            << "B1B A1A";
        QTest::newRow("another band, another slot, not joined")
            << QStringList{"VK3XYZ 16512 -20 14097100 14", "DL1ABC 600 -3 7040090 7 12:08",
                           "G4AAA 5500 -9 7040120 7 12:04"}
            << 0 << "" << 0 << 0 << qint64(0) << "";
    }
    void join()
    {
        QFETCH(QStringList, spots);
        QFETCH(int, heardBy);
        BeaconStart start;
        start.utc = utc(12, 6, 2, 7);
        start.dialHz = 7038600;
        start.band = 40;
        QList<Spot> all;
        for (const QString &s : spots)
            all << spot(s);
        const QList<HeardStart> joined = joinStarts({start}, all);
        QCOMPARE(joined.size(), 1);
        const HeardStart &h = joined.front();
        QCOMPARE(h.utc, start.utc);
        QCOMPARE(h.bandMetres, 40);
        QCOMPARE(h.heardBy(), heardBy);
        QTEST(h.farthestSign, "farthest");
        QTEST(h.farthestKm, "farthestKm");
        QTEST(h.bestSnr, "bestSnr");
        QTEST(h.medianHz, "medianHz");
        QCOMPARE(h.offsetHz, h.medianHz ? h.medianHz - 7040100 : 0);
        QStringList order;
        for (const Spot &s : h.receivers)
            order << s.rxSign;
        QTEST(order.join(u' '), "receivers");
    }

    // Seen from the typed 6-character locator: distances and bearings from
    // there, the farthest again; the start's offset from the station's audio offset.
    void seenFromTheTypedLocator()
    {
        HeardDay day;
        HeardStart h;
        h.dialHz = 7038600;
        h.medianHz = 7040030;
        h.offsetHz = -70;
        Spot near = spot("PA0AAA 700 -5 7040030"), far = spot("W1AW 5600 -9 7040030");
        near.rxLoc = QStringLiteral("JO22ab");
        far.rxLoc = QStringLiteral("xx");  // no locator: its map place
        far.rxLat = 41.7;
        far.rxLon = -72.7;
        Spot nowhere = spot("ZZ0ZZZ 900 -20 7040030"); // no locator, no position: the database's km
        nowhere.rxLoc.clear();
        nowhere.placed = false;
        h.receivers = {far, near, nowhere};
        h.farthestSign = far.rxSign;
        day.starts = {h};
        day.spots = {near, far};
        const GeoPoint home = *locatorCentre(QStringLiteral("JO62qm"));
        for (const QString &locator : {QStringLiteral("JO62"), QStringLiteral("JO62qm"), QString()}) {
            const HeardDay seen = asSeenFrom(day, {QStringLiteral("DL1ABC"), locator, 1400});
            QCOMPARE(seen.starts[0].offsetHz, qint64(30));
            const Spot &first = seen.starts[0].receivers[0];
            QCOMPARE(first.rxSign, QStringLiteral("W1AW"));
            if (locator.size() != 6) {
                QCOMPARE(first.distanceKm, 5600); // the database's
                continue;
            }
            const GeoPoint w1aw{41.7, -72.7}, pa0aaa = *locatorCentre(QStringLiteral("JO22ab"));
            QCOMPARE(first.distanceKm, int(std::lround(distanceKm(home, w1aw))));
            QCOMPARE(first.azimuth, int(std::lround(bearingDeg(home, w1aw))));
            QCOMPARE(seen.starts[0].farthestKm, first.distanceKm);
            // Farthest first again: PA0AAA from JO62qm is nearer than the 900 km of the one placed nowhere.
            QCOMPARE(seen.starts[0].receivers[1].rxSign, QStringLiteral("ZZ0ZZZ"));
            QCOMPARE(seen.starts[0].receivers[1].distanceKm, 900);
            QCOMPARE(seen.starts[0].receivers[2].distanceKm, int(std::lround(distanceKm(home, pa0aaa))));
            QCOMPARE(seen.spots[0].distanceKm, seen.starts[0].receivers[2].distanceKm);
        }
    }

    void databaseBands_data()
    {
        QTest::addColumn<qint64>("dialHz");
        QTest::addColumn<int>("band");
        QTest::newRow("2200 m") << qint64(136000) << -1;
        QTest::newRow("630 m") << qint64(474200) << 0;
        for (int i = 0; i < 10; ++i)
            QTest::addRow("%d m", kWsprBands[i]) << kWsprDialHz[i] << int(kWsprDialHz[i] / 1000000);
    }
    void databaseBands()
    {
        QFETCH(qint64, dialHz);
        QTEST(databaseBand(dialHz), "band");
    }

    void statusText()
    {
        HeardStart h;
        h.utc = utc(12, 6, 2);
        h.bandMetres = 40;
        Spot s = spot("VK3XYZ 16512 -20 7040110");
        h.receivers = QList<Spot>(14, s);
        h.farthestSign = s.rxSign;
        h.farthestKm = s.distanceKm;
        QCOMPARE(heardText(h), QStringLiteral("12:06 UTC on 40 m: heard by 14, farthest VK3XYZ 16,512 km"));
    }

    void logReadBack()
    {
        BeaconStart a;
        a.utc = utc(12, 6, 2, 7);
        a.dialHz = 7038600;
        a.sentHz = 7038601;
        a.calibration = -12;
        a.band = 40;
        a.power = QStringLiteral("23");
        a.device = QStringLiteral("/dev/pts/3,\"odd\"");
        BeaconStart b = a;
        b.utc = utc(12, 8, 2);
        b.band = 0;
        b.dialHz = 10100000;
        b.sentHz = -1;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A row cut short by a crash, and a line of no log, are passed over.
        f.write(beaconLogHeader() + beaconLogRow(a) + "2026-12-22T12:07:02.000Z,70" + "\r\n" + "junk\r\n" + beaconLogRow(b));
        f.close();
        const QList<BeaconStart> all = readBeaconLog(path, utc(0, 0));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].utc, a.utc);
        QCOMPARE(all[0].dialHz, a.dialHz);
        QCOMPARE(all[0].sentHz, a.sentHz);
        QCOMPARE(all[0].calibration, a.calibration);
        QCOMPARE(all[0].band, 40);
        QCOMPARE(all[0].power, a.power);
        QCOMPARE(all[0].device, a.device);
        QCOMPARE(all[1].band, 0);
        QCOMPARE(all[1].sentHz, -1);
        // Since a time; and from a tail that begins inside a row.
        QCOMPARE(readBeaconLog(path, utc(12, 7)).size(), 1);
        QCOMPARE(readBeaconLog(path, utc(0, 0), beaconLogRow(b).size() + 5).size(), 1);
        QVERIFY(readBeaconLog(dir.filePath(QStringLiteral("none.csv")), utc(0, 0)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSpots)
#include "test_spots.moc"
