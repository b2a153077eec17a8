// SPDX-License-Identifier: GPL-3.0-or-later
#include "spots/Coastlines.h"
#include "spots/MapProjection.h"

#include <QTest>

#include <cmath>

using namespace lumi;

class TestMapProjection : public QObject
{
    Q_OBJECT
private slots:
    void knownPoints_data();
    void knownPoints();
    void antipode_data();
    void antipode();
    void coastlinesCompiledIn();
    void brokenCoastlineData();
};

void TestMapProjection::knownPoints_data()
{
    QTest::addColumn<double>("lat0");
    QTest::addColumn<double>("lon0");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    const double quarter = M_PI / 2 * kEarthRadiusKm; // 10,007.5 km
    QTest::newRow("the centre itself") << 50.0 << 8.0 << 50.0 << 8.0 << 0.0 << 0.0;
    QTest::newRow("east on the equator") << 0.0 << 0.0 << 0.0 << 90.0 << quarter << 0.0;
    QTest::newRow("west on the equator") << 0.0 << 0.0 << 0.0 << -90.0 << -quarter << 0.0;
    QTest::newRow("north pole") << 0.0 << 0.0 << 90.0 << 123.0 << 0.0 << quarter;
    QTest::newRow("south, 45 degrees") << 0.0 << 0.0 << -45.0 << 0.0 << 0.0 << -quarter / 2;
    QTest::newRow("from the pole, 90 E") << 90.0 << 0.0 << 0.0 << 90.0 << quarter << 0.0;
    // Snyder, Map Projections: A Working Manual, the spherical example
    // (R = 3: x = -5.8311398, y = 5.5444634), in km.
    QTest::newRow("Snyder's example") << 40.0 << -100.0 << -20.0 << 100.0 << -5.8311398 * kEarthRadiusKm / 3
                                      << 5.5444634 * kEarthRadiusKm / 3;
    // London to New York: 5,570 km at 288.3 degrees.
    const double d = 5570.22, b = 288.3297 * M_PI / 180;
    QTest::newRow("London to New York") << 51.5074 << -0.1278 << 40.7128 << -74.0060 << d * std::sin(b)
                                        << d * std::cos(b);
}

void TestMapProjection::knownPoints()
{
    QFETCH(double, lat0);
    QFETCH(double, lon0);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, x);
    QFETCH(double, y);
    const QPointF p = AzimuthalEquidistant(lat0, lon0).project(lat, lon);
    QVERIFY2(std::abs(p.x() - x) < 0.5 && std::abs(p.y() - y) < 0.5,
             qPrintable(QStringLiteral("(%1, %2), not (%3, %4)").arg(p.x()).arg(p.y()).arg(x).arg(y)));
}

void TestMapProjection::antipode_data()
{
    QTest::addColumn<double>("lat0");
    QTest::addColumn<double>("lon0");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("equator, 180") << 0.0 << 0.0 << 0.0 << 180.0;
    QTest::newRow("equator, -180") << 0.0 << 0.0 << 0.0 << -180.0;
    QTest::newRow("pole to pole") << 90.0 << 0.0 << -90.0 << 45.0;
    QTest::newRow("mid-latitudes") << 45.0 << 10.0 << -45.0 << -170.0;
    QTest::newRow("a hair from it") << 52.3 << 13.4 << -52.3 << 13.4 - 180 + 1e-9;
}

void TestMapProjection::antipode()
{
    QFETCH(double, lat0);
    QFETCH(double, lon0);
    QFETCH(double, lat);
    QFETCH(double, lon);
    const QPointF p = AzimuthalEquidistant(lat0, lon0).project(lat, lon);
    QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    QVERIFY2(std::abs(std::hypot(p.x(), p.y()) - AzimuthalEquidistant::edgeKm()) < 0.5,
             qPrintable(QStringLiteral("(%1, %2) is not on the rim").arg(p.x()).arg(p.y())));
}

void TestMapProjection::coastlinesCompiledIn()
{
    const QList<QPolygonF> &lines = coastlines();
    qsizetype points = 0;
    for (const QPolygonF &line : lines) {
        QVERIFY(line.size() >= 2);
        for (const QPointF &p : line)
            QVERIFY(std::abs(p.x()) <= 180 && std::abs(p.y()) <= 90);
        points += line.size();
    }
    // Natural Earth's 1:110m land: a hundred and more islands and continents.
    QVERIFY2(lines.size() > 100 && points > 4000, qPrintable(QString::number(points)));
}

void TestMapProjection::brokenCoastlineData()
{
    QByteArray two("LVCOAST1");
    for (int line = 0; line < 2; ++line) {
        two.append("\x02\x00", 2);
        for (qint16 v : {qint16(100), qint16(-200), qint16(-18000), qint16(9000)})
            two.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    const QList<QPolygonF> read = readCoastlines(two);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0], QPolygonF({QPointF(1, -2), QPointF(-180, 90)}));
    // Cut inside the second line: the first stays.
    QCOMPARE(readCoastlines(two.left(two.size() - 3)).size(), 1);
    QVERIFY(readCoastlines(QByteArray("LVCOAST0") + two.mid(8)).isEmpty());
    QVERIFY(readCoastlines(QByteArray()).isEmpty());
}

QTEST_GUILESS_MAIN(TestMapProjection)
#include "test_map_projection.moc"
