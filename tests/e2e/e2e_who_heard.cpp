// SPDX-License-Identifier: GPL-3.0-or-later
// The real panel on an X server with a screen reader's bus, asking Debian's
// ClickHouse who heard its start at 12:06 on 40 m (the shifted clock of
// libfaketime): Beacon, Who heard me opens the window; what AT-SPI reads of
// its tables, and the map's pixels where each receiver must be drawn.

#include "BoardLog.h"
#include "ChildProcess.h"
#include "ClickHouse.h"
#include "FakeTime.h"
#include "spots/BandColours.h"
#include "spots/Geo.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace lumi;

namespace {

QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 22), QTime(h, m, s), QTimeZone::utc());
}

// The station: the centre of FN20, as its spots carry it.
const GeoPoint kStation{40.5, -75.0};

struct Receiver
{
    const char *call, *loc;
    GeoPoint place;
};
const Receiver kReceivers[] = {{"VK3XYZ", "QF22", {-37.8, 145.0}},
                               {"PA0ABC", "JO22", {52.5, 5.0}},
                               {"ZS6DEF", "KG33", {-26.2, 28.0}}};

Spot spotOf(const Receiver &r)
{
    Spot s = test::spotOf(QString::fromLatin1(r.call), 7, at(12, 6), int(std::lround(distanceKm(kStation, r.place))), -15,
                          7040110);
    s.rxLoc = QString::fromLatin1(r.loc);
    s.rxLat = r.place.lat;
    s.rxLon = r.place.lon;
    s.azimuth = int(std::lround(bearingDeg(kStation, r.place)));
    return s;
}

// What AT-SPI reads of the "Who heard me" window: every name, and the
// places of the map and of the cells, on the screen.
const char kReadWindow[] = R"PY(
import json, sys, time
import pyatspi
for _ in range(100):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "lumivarde":
            for window in app:
                if window is not None and window.name == "Who heard me":
                    names, places = [], {}
                    def walk(node):
                        for child in node:
                            if child is None:
                                continue
                            names.append(child.name)
                            try:
                                e = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                                places.setdefault(child.name, [e.x, e.y, e.width, e.height])
                            except NotImplementedError:
                                pass
                            walk(child)
                    walk(window)
                    print(json.dumps({"names": names, "places": places}))
                    sys.exit(0)
    time.sleep(0.1)
sys.exit("no Who heard me window on the accessibility bus")
)PY";

} // namespace

class E2eWhoHeard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *tool : {"Xvfb", "xdotool", "import", "dbus-daemon"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        QVERIFY2(!FakeTime(m_dir.filePath("probe.rc")).library().isEmpty(), "libfaketime is missing");
        QString why;
        QVERIFY2(m_db.start(&why), qPrintable(why));
        QVERIFY(m_db.makeTable());
        QList<Spot> spots;
        for (const Receiver &r : kReceivers)
            spots << spotOf(r);
        QVERIFY(m_db.insert(spots));

        // An X server and a session bus of our own; AT-SPI's bus puts its
        // socket in our runtime folder.
        endWithThisTest(m_x);
        m_x.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"});
        QVERIFY(m_x.waitForReadyRead(20000));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", ":" + QString::fromLatin1(m_x.readLine().trimmed()));
        m_env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        m_env.remove("WAYLAND_DISPLAY");
        m_env.remove("XAUTHORITY");
        QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
        QFile::setPermissions(m_dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_bus.setProcessEnvironment(m_env);
        endWithThisTest(m_bus);
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForReadyRead(20000));
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(m_bus.readLine().trimmed()));
    }

    void windowShowsWhoHeardTheStart()
    {
        const QString clockFile = m_dir.filePath("faketime.rc");
        FakeTime fake(clockFile);
        QVERIFY(fake.set(at(12, 5, 52)));
        QProcessEnvironment env = m_env;
        fake.addTo(env);
        env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

        QProcess board, panel;
        const QString link = m_dir.filePath("board"), json = m_dir.filePath("board.jsonl");
        board.setProcessEnvironment(env);
        endWithThisTest(board);
        board.start(qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {"--link", link, "--json", json});
        QVERIFY(board.waitForStarted(10000));
        for (int i = 0; i < 200 && !QFileInfo(link).isSymLink(); ++i)
            QTest::qWait(50);
        QFile ini(m_dir.filePath("Lumivarde.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QFileInfo(link).symLinkTarget().toLatin1() + "\r\n");
        ini.close();

        panel.setWorkingDirectory(m_dir.path());
        panel.setProcessEnvironment(env);
        endWithThisTest(panel);
        panel.start(qEnvironmentVariable("LUMIVARDE_BIN"),
                    {"--arm", "--beacon-bands=40", "--callsign=n0call", "--spots-url=" + m_db.url().toString()});
        QString err;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 40000 && !err.contains("12:06 UTC on 40 m: heard by 3")) {
            QTest::qWait(50);
            err += QString::fromUtf8(panel.readAllStandardError());
        }
        QVERIFY2(err.contains("12:06 UTC on 40 m: heard by 3, farthest VK3XYZ"), qPrintable(err));

        // Beacon, Who heard me, by its letters, the panel focused as a window
        // manager would on a click.
        const QString main = x({"search", "--sync", "--onlyvisible", "--name", "^Lumivarde"}).split('\n').value(0);
        QVERIFY2(!main.isEmpty(), "the panel's window never appeared");
        x({"windowfocus", "--sync", main});
        x({"key", "alt+b"});
        QTest::qWait(300);
        x({"key", "h"});
        const QString window = x({"search", "--sync", "--onlyvisible", "--name", "^Who heard me$"}).split('\n').value(0);
        QVERIFY2(!window.isEmpty(), qPrintable("no Who heard me window\n" + err));
        QTest::qWait(1000);

        // The table: the start, its three receivers, the farthest and its km.
        QJsonObject read = readWindow();
        QStringList names;
        for (const QJsonValue &v : read.value("names").toArray())
            names << v.toString();
        const QString farthest = QLocale(QLocale::English).toString(spotOf(kReceivers[0]).distanceKm);
        for (const QString &want : {QStringLiteral("12:06"), QStringLiteral("40 m"), QStringLiteral("3"),
                                    QStringLiteral("VK3XYZ"), farthest})
            QVERIFY2(names.contains(want), qPrintable(want + " not read in: " + names.join(" | ")));

        // The map: each receiver's dot in 40 m's colour, in its true direction
        // and at its true distance from the station in the middle, the rim
        // (the antipode) measured on the screen.
        const QJsonArray m = read.value("places").toObject().value("Map of the receivers").toArray();
        QCOMPARE(m.size(), 4);
        const QRect map(m[0].toInt(), m[1].toInt(), m[2].toInt(), m[3].toInt());
        QVERIFY2(map.width() > 200 && map.height() > 200, "the map is too small");
        // What is missing on a screenshot; a busy machine may paint late.
        const auto missing = [&](const QImage &screen) -> QString {
            if (screen.isNull())
                return QStringLiteral("no screenshot");
            const QPoint centre = map.center();
            const QColor outside = screen.pixelColor(centre.x(), map.top() + 1);
            int rim = 0;
            for (int y = map.top() + 1; y < centre.y() && !rim; ++y)
                if (screen.pixelColor(centre.x(), y) != outside)
                    rim = centre.y() - y;
            if (rim < 100)
                return QStringLiteral("no disc: its rim %1 px from the middle").arg(rim);
            for (const Receiver &r : kReceivers) {
                const double b = bearingDeg(kStation, r.place) * M_PI / 180;
                const double px = distanceKm(kStation, r.place) / (M_PI * kEarthRadiusKm) * rim;
                const QPoint dot = (QPointF(centre) + QPointF(px * std::sin(b), -px * std::cos(b))).toPoint();
                bool found = false;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        found |= screen.pixelColor(dot + QPoint(dx, dy)) == bandColour(40);
                if (!found)
                    return QStringLiteral("no 40 m dot for %1 at %2,%3").arg(QLatin1String(r.call)).arg(dot.x()).arg(dot.y());
            }
            return QString();
        };
        QString problem = missing(screenshot());
        for (int i = 0; i < 10 && !problem.isEmpty(); ++i) {
            QTest::qWait(500);
            problem = missing(screenshot());
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The start chosen: its receivers listed with their locators.
        const QJsonArray cell = read.value("places").toObject().value("12:06").toArray();
        QCOMPARE(cell.size(), 4);
        x({"mousemove", "--sync", QString::number(cell[0].toInt() + cell[2].toInt() / 2),
           QString::number(cell[1].toInt() + cell[3].toInt() / 2), "click", "1"});
        const auto unlisted = [&] {
            QStringList read;
            for (const QJsonValue &v : readWindow().value("names").toArray())
                read << v.toString();
            for (const Receiver &r : kReceivers)
                if (!read.contains(QLatin1String(r.call)) || !read.contains(QLatin1String(r.loc)))
                    return QLatin1String(r.call) + QStringLiteral(" not listed: ") + read.join(" | ");
            return QString();
        };
        problem = unlisted();
        for (int i = 0; i < 10 && !problem.isEmpty(); ++i) {
            QTest::qWait(500);
            problem = unlisted();
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        stopChild(panel);
        stopChild(board);
        // The start itself stayed on its second.
        QStringList seconds;
        for (const QJsonObject &o : boardLogLines(json))
            seconds << o.value("time").toString().left(8) + u' ' + o.value("text").toString();
        QVERIFY2(seconds.contains("12:06:02 w23"), qPrintable(seconds.join(" | ")));
    }

    void cleanupTestCase()
    {
        stopChild(m_bus);
        stopChild(m_x);
        m_db.stop();
    }

private:
    QString x(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("timeout"), QStringList{"20", "xdotool"} + args);
        p.waitForFinished(25000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QJsonObject readWindow()
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("/usr/bin/python3"), {"-c", QString::fromLatin1(kReadWindow)});
        p.waitForFinished(30000);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        if (o.isEmpty())
            qWarning("AT-SPI: %s", p.readAllStandardError().constData());
        return o;
    }

    QImage screenshot()
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("import"), {"-window", "root", "png:-"});
        p.waitForFinished(30000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG");
    }

    QTemporaryDir m_dir;
    test::ClickHouse m_db;
    QProcess m_x, m_bus;
    QProcessEnvironment m_env;
};

QTEST_GUILESS_MAIN(E2eWhoHeard)
#include "e2e_who_heard.moc"
