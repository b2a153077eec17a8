// SPDX-License-Identifier: GPL-3.0-or-later
#include "spots/BandColours.h"
#include "spots/Coastlines.h"
#include "spots/HeardStrip.h"
#include "spots/MapView.h"
#include "spots/WhoHeardWindow.h"

#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumi;

namespace {

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    return p;
}

QDateTime utc(int h, int m)
{
    return QDateTime(QDate(2026, 3, 14), QTime(h, m), Qt::UTC);
}

Spot receiver(const char *call, double lat, double lon, int km, int snr)
{
    Spot s;
    s.rxSign = QString::fromLatin1(call);
    s.rxLoc = QStringLiteral("AA00");
    s.rxLat = lat;
    s.rxLon = lon;
    s.distanceKm = km;
    s.azimuth = 90;
    s.snr = snr;
    s.drift = -1;
    return s;
}

// 12:06 on 40 m, heard by two; 12:10 on 20 m, heard by no one.
QList<HeardStart> twoStarts()
{
    HeardStart heard;
    heard.utc = utc(12, 6).addMSecs(2003);
    heard.bandMetres = 40;
    heard.dialHz = 7038600;
    heard.receivers = {receiver("VK3XYZ", -37.8, 145.0, 16512, -21), receiver("W1AW", 41.7, -72.7, 6000, -5)};
    heard.farthestSign = QStringLiteral("VK3XYZ");
    heard.farthestKm = 16512;
    heard.bestSnr = -5;
    heard.medianHz = 7040123;
    heard.offsetHz = 23;
    HeardStart unheard;
    unheard.utc = utc(12, 10).addMSecs(2001);
    unheard.bandMetres = 20;
    unheard.dialHz = 14095600;
    return {heard, unheard};
}

QImage rendered(QWidget &w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    w.render(&image);
    return image;
}

QString cell(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class TestWhoHeard : public QObject
{
    Q_OBJECT
private slots:
    void dotWhereTheReceiverIs_data();
    void dotWhereTheReceiverIs();
    void selectedStartStandsOut();
    void coastThroughTheAntipodeNotDrawnAcross();
    void startNoOneHeard();
    void savePicture();
};

void TestWhoHeard::dotWhereTheReceiverIs_data()
{
    QTest::addColumn<double>("lat0");
    QTest::addColumn<double>("lon0");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("bearing");
    QTest::addColumn<double>("km");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("dark");
    QTest::newRow("east, a quarter round") << 0.0 << 0.0 << 0.0 << 90.0 << 90.0 << 10007.5 << 40 << false;
    QTest::newRow("north, dark palette") << 0.0 << 0.0 << 45.0 << 0.0 << 0.0 << 5003.8 << 20 << true;
    QTest::newRow("London to New York") << 51.5074 << -0.1278 << 40.7128 << -74.0060 << 288.33 << 5570.2 << 30
                                        << false;
    QTest::newRow("far west") << 0.0 << 0.0 << 0.0 << -150.0 << 270.0 << 16679.0 << 10 << true;
}

void TestWhoHeard::dotWhereTheReceiverIs()
{
    QFETCH(double, lat0);
    QFETCH(double, lon0);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, bearing);
    QFETCH(double, km);
    QFETCH(int, band);
    QFETCH(bool, dark);
    MapView view;
    if (dark)
        view.setPalette(darkPalette());
    view.resize(420, 400);
    view.painter().setCentre(lat0, lon0, true, QStringLiteral("DL1ABC JO62"));
    view.painter().setDots({{lat, lon, band, false}});
    const QImage image = rendered(view);

    // The map's frame from the widget: the station, and the rim (the
    // antipode, due north); the receiver's place from its true bearing and distance.
    const QRectF area = view.rect();
    const QPointF station = view.painter().pixelAt(area, lat0, lon0);
    const double rim = station.y() - view.painter().pixelAt(area, -lat0, lon0 + 180).y();
    QVERIFY(rim > 150);
    const double b = bearing * M_PI / 180, r = km / AzimuthalEquidistant::edgeKm() * rim;
    const QPoint at = (station + QPointF(r * std::sin(b), -r * std::cos(b))).toPoint();
    QCOMPARE(QColor(image.pixel(at)), bandColour(band));
    // Nothing of that colour across the station from it.
    QVERIFY(QColor(image.pixel((2 * station - QPointF(at)).toPoint())) != bandColour(band));
}

void TestWhoHeard::selectedStartStandsOut()
{
    MapView view;
    view.resize(400, 400);
    view.painter().setCentre(0, 0, true, QString());
    view.painter().setDots({{0, 90, 40, true}, {0, -90, 40, false}});
    const QImage image = rendered(view);
    const QRectF area = view.rect();
    const QColor chosen(image.pixel(view.painter().pixelAt(area, 0, 90).toPoint()));
    const QColor other(image.pixel(view.painter().pixelAt(area, 0, -90).toPoint()));
    QCOMPARE(chosen, bandColour(40));
    QVERIFY2(other != bandColour(40), "the receivers of other starts are drawn as strongly");
}

// A coast segment that passes the antipode has its ends on opposite sides of
// the rim: drawn, it would cross the whole map.
void TestWhoHeard::coastThroughTheAntipodeNotDrawnAcross()
{
    const QPolygonF &line = coastlines().value(0);
    QVERIFY(line.size() >= 2);
    const QPointF mid = (line[0] + line[1]) / 2;
    MapPainter map;
    map.setCentre(-mid.y(), mid.x() + 180, true, QString());
    const QPainterPath &coast = map.coastKm();
    double longest = 0;
    for (int i = 1; i < coast.elementCount(); ++i)
        if (coast.elementAt(i).isLineTo())
            longest = std::max(longest, std::hypot(coast.elementAt(i).x - coast.elementAt(i - 1).x,
                                                   coast.elementAt(i).y - coast.elementAt(i - 1).y));
    QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
}

void TestWhoHeard::startNoOneHeard()
{
    WhoHeardWindow window;
    window.setCentre({true, 52.5, 13.4, QStringLiteral("DL1ABC")});
    window.setStarts(twoStarts(), utc(12, 30));

    // Newest first: the start no one heard, then the one two heard.
    QTableWidget *t = window.startsTable;
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(QStringList({cell(t, 0, 0), cell(t, 0, 1), cell(t, 0, 2), cell(t, 0, 3), cell(t, 0, 7)}),
             QStringList({"12:10", "20 m", "0", "not heard", ""}));
    QCOMPARE(QStringList({cell(t, 1, 0), cell(t, 1, 1), cell(t, 1, 2), cell(t, 1, 3), cell(t, 1, 4), cell(t, 1, 5),
                          cell(t, 1, 6), cell(t, 1, 7)}),
             QStringList({"12:06", "40 m", "2", "VK3XYZ", "16,512", "-5", "7,040,123", "+23"}));
    QCOMPARE(window.receiversTable->rowCount(), 0);
    t->selectRow(1);
    QCOMPARE(window.receiversTable->rowCount(), 2);
    QCOMPARE(cell(window.receiversTable, 0, 0), QStringLiteral("VK3XYZ"));
    QCOMPARE(cell(window.receiversTable, 0, 2), QStringLiteral("16,512"));
    t->selectRow(0);
    QCOMPARE(window.receiversTable->rowCount(), 0);
    t->clearSelection();

    // The strip: a bar for the heard start, and for the other a mark with no bar.
    StripView &strip = *window.strip;
    strip.resize(720 + 8, 120);
    const QImage image = rendered(strip);
    const StripLayout layout(strip.rect(), utc(12, 30));
    const QColor text = strip.palette().color(QPalette::Text), base = strip.palette().color(QPalette::Base);
    const auto pixel = [&](const QDateTime &at, double y) {
        return QColor(image.pixel(int(layout.xOf(at) + 1), int(y)));
    };
    const double barFoot = layout.bars.bottom() - 2, mark = layout.marks.center().y();
    QCOMPARE(pixel(utc(12, 6), barFoot), bandColour(40));
    QCOMPARE(pixel(utc(12, 6), layout.bars.top() + 2), bandColour(40)); // the most receivers: full height
    QCOMPARE(pixel(utc(12, 6), mark), bandColour(40));
    QCOMPARE(pixel(utc(12, 10), barFoot), base);
    QCOMPARE(pixel(utc(12, 10), mark), text);
    QCOMPARE(pixel(utc(12, 20), mark), base); // no start there
}

void TestWhoHeard::savePicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WhoHeardWindow window;
    window.setCentre({true, 52.5, 13.4, QStringLiteral("DL1ABC")});
    window.setStarts(twoStarts(), utc(12, 30));
    const QString path = dir.filePath(QStringLiteral("heard.png"));
    window.setPicturePath(path);
    window.saveButton->click();
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), WhoHeardWindow::kPictureSize);
    QVERIFY(window.status->text().contains(path));

    // A folder that is not there: said in the window.
    window.setPicturePath(dir.filePath(QStringLiteral("no/such/folder/heard.png")));
    window.saveButton->click();
    QVERIFY2(window.status->text().startsWith(QStringLiteral("The picture could not be written")),
             qPrintable(window.status->text()));
}

QTEST_MAIN(TestWhoHeard)
#include "test_who_heard.moc"
