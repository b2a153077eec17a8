// SPDX-License-Identifier: GPL-3.0-or-later
#include "spots/BandColours.h"
#include "spots/Coastlines.h"
#include "spots/HeardStrip.h"
#include "spots/MapView.h"
#include "spots/SnrPlot.h"
#include "spots/SpotJoin.h"
#include "spots/WhoHeardWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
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

Spot heardAt(const char *call, double lat, double lon, int km, int snr, qint64 hz, int drift = 0)
{
    Spot s = receiver(call, lat, lon, km, snr);
    s.frequencyHz = hz;
    s.drift = drift;
    return s;
}

HeardStart startAt(int h, int m, int band, qint64 dial, const QList<Spot> &receivers)
{
    HeardStart s;
    s.utc = utc(h, m).addMSecs(2002);
    s.bandMetres = band;
    s.dialHz = s.sentHz = dial;
    s.receivers = receivers;
    for (Spot &rx : s.receivers)
        rx.time = utc(h, m);
    QList<double> drift;
    for (const Spot &rx : receivers)
        drift << rx.drift;
    s.medianDrift = median(drift);
    if (!receivers.isEmpty()) {
        s.farthestSign = receivers.front().rxSign;
        s.farthestKm = receivers.front().distanceKm;
    }
    return s;
}

// A day: W1AW heard 40 m at 12:06 and 20 m at 12:10, with others; 40 m at
// 10:00 too. On 40 m the board is 30 Hz high.
QList<HeardStart> aDay()
{
    return {startAt(10, 0, 40, 7038600, {heardAt("ZS6DEF", -26.2, 28.0, 9000, -20, 7040130, 1)}),
            startAt(12, 6, 40, 7038600,
                    {heardAt("VK3XYZ", -37.8, 145.0, 16512, -21, 7040130, -1),
                     heardAt("W1AW", 41.7, -72.7, 6000, -5, 7040131, -2),
                     heardAt("PA0ABC", 52.5, 5.0, 600, 3, 7040129, 0)}),
            startAt(12, 10, 20, 14095600,
                    {heardAt("W1AW", 41.7, -72.7, 6000, -12, 14097110), heardAt("=CMD", 10, 10, 4000, -25, 14097100)})};
}

QStringList column(const QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

void choose(QComboBox *box, int data)
{
    box->setCurrentIndex(box->findData(data));
    emit box->activated(box->currentIndex());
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
    void everyBandWhereItWasHeard();
    void filtersFollowedByEveryView();
    void columnsSortAndTheChoiceFollows();
    void receiversAndBandsByDay();
    void snrAgainstDistance();
    void csvOfWhatIsShown();
    void calibrationSuggestedNeverApplied();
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

// With no start chosen, a receiver heard on 40 and 20 m shows a dot of each
// colour at its place, not one band's over the other's.
void TestWhoHeard::everyBandWhereItWasHeard()
{
    WhoHeardWindow window;
    window.resize(1000, 700);
    window.setCentre({true, 52.5, 13.4, QStringLiteral("DL1ABC")});
    window.setStarts(aDay(), utc(12, 30));
    MapView &view = *window.map;
    view.resize(420, 420);
    const QImage image = rendered(view);
    const QPointF place = view.painter().pixelAt(view.rect(), 41.7, -72.7);
    QList<QColor> near;
    for (int dx = -9; dx <= 9; ++dx)
        for (int dy = -9; dy <= 9; ++dy)
            near << QColor(image.pixel((place + QPointF(dx, dy)).toPoint()));
    QVERIFY2(near.contains(bandColour(40)), "no 40 m dot at W1AW");
    QVERIFY2(near.contains(bandColour(20)), "no 20 m dot at W1AW");
    // A receiver of one band keeps its dot on its place.
    const QPointF vk = view.painter().pixelAt(view.rect(), -37.8, 145.0);
    QCOMPARE(QColor(image.pixel(vk.toPoint())), bandColour(40));
}

void TestWhoHeard::filtersFollowedByEveryView()
{
    WhoHeardWindow window;
    window.setStarts(aDay(), utc(12, 30));
    QCOMPARE(column(window.startsTable, 0), QStringList({"12:10", "12:06", "10:00"}));
    // Offered: every band of the day, longest first.
    QStringList offered;
    for (int i = 0; i < window.bandFilter->count(); ++i)
        offered << window.bandFilter->itemText(i);
    QCOMPARE(offered, QStringList({"All bands", "40 m", "20 m"}));

    struct Case
    {
        int band, seconds;
        QStringList starts, receivers;
        qsizetype points;
    };
    const Case cases[] = {
        {40, 86400, {"12:06", "10:00"}, {"VK3XYZ", "ZS6DEF", "W1AW", "PA0ABC"}, 4},
        {20, 86400, {"12:10"}, {"W1AW", "=CMD"}, 2},
        {0, 3600, {"12:10", "12:06"}, {"VK3XYZ", "W1AW", "=CMD", "PA0ABC"}, 5},
        {40, 3600, {"12:06"}, {"VK3XYZ", "W1AW", "PA0ABC"}, 3},
    };
    window.tabs->setCurrentIndex(1); // Receivers
    for (const Case &c : cases) {
        choose(window.bandFilter, c.band);
        choose(window.timeFilter, c.seconds);
        const QString which = QStringLiteral("band %1, %2 s").arg(c.band).arg(c.seconds);
        QVERIFY2(column(window.startsTable, 0) == c.starts, qPrintable(which));
        QVERIFY2(column(window.allReceiversTable, 0) == c.receivers,
                 qPrintable(which + ": " + column(window.allReceiversTable, 0).join(' ')));
        QVERIFY2(window.snrPlot->points().size() == c.points, qPrintable(which));
        QVERIFY2(window.shown().size() == c.starts.size(), qPrintable(which));
    }
    // New spots keep the filters as chosen.
    window.setStarts(aDay(), utc(12, 32));
    QCOMPARE(window.bandFilter->currentData().toInt(), 40);
    QCOMPARE(column(window.startsTable, 0), QStringList({"12:06"}));
    // A band chosen that the new day lacks stays offered, showing nothing.
    window.setStarts({aDay()[2]}, utc(12, 32));
    QCOMPARE(window.bandFilter->currentText(), QStringLiteral("40 m"));
    QCOMPARE(window.startsTable->rowCount(), 0);
}

void TestWhoHeard::columnsSortAndTheChoiceFollows()
{
    WhoHeardWindow window;
    window.setStarts(aDay(), utc(12, 30));
    // By the farthest's km, as numbers: 16,512 above 9,000 above 6,000.
    window.startsTable->horizontalHeader()->setSortIndicator(4, Qt::DescendingOrder);
    QCOMPARE(column(window.startsTable, 4), QStringList({"16,512", "9,000", "6,000"}));
    // The row chosen is its start, wherever sorting put it.
    window.startsTable->selectRow(1);
    QCOMPARE(column(window.receiversTable, 0), QStringList({"ZS6DEF"}));
    window.receiversTable->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
    window.startsTable->selectRow(0);
    QCOMPARE(column(window.receiversTable, 4), QStringList({"-21", "-5", "3"}));
    // Empty cells last, whichever way: the median drift of the start no one heard.
    HeardStart unheard = startAt(12, 20, 40, 7038600, {});
    window.setStarts(aDay() << unheard, utc(12, 30));
    window.startsTable->horizontalHeader()->setSortIndicator(8, Qt::AscendingOrder);
    QCOMPARE(column(window.startsTable, 8), QStringList({"-1", "0", "1", ""}));
    QCOMPARE(window.startsTable->horizontalHeaderItem(8)->text(), QStringLiteral("Drift Hz/min"));
}

void TestWhoHeard::receiversAndBandsByDay()
{
    WhoHeardWindow window;
    QList<HeardStart> day = aDay();
    // Yesterday on 40 m: another day's row.
    HeardStart yesterday = startAt(12, 40, 40, 7038600, {heardAt("W1AW", 41.7, -72.7, 6000, -9, 7040130)});
    yesterday.utc = yesterday.utc.addDays(-1);
    window.setStarts(day << yesterday, utc(12, 30));
    window.tabs->setCurrentIndex(1); // Receivers
    // W1AW: on both bands, three starts, its best SNR.
    QTableWidget *all = window.allReceiversTable;
    const int row = int(column(all, 0).indexOf("W1AW"));
    QVERIFY(row >= 0);
    QCOMPARE(all->item(row, 4)->text(), QStringLiteral("40 20 m"));
    QCOMPARE(all->item(row, 5)->text(), QStringLiteral("3"));
    QCOMPARE(all->item(row, 6)->text(), QStringLiteral("-5"));
    all->selectRow(row);
    QTableWidget *spots = window.receiverSpotsTable;
    QCOMPARE(column(spots, 0), QStringList({"12:10", "12:06", "12:40"}));
    QCOMPARE(column(spots, 2), QStringList({"14,097,110", "7,040,131", "7,040,130"}));
    QCOMPARE(column(spots, 3), QStringList({"-12", "-5", "-9"}));
    QCOMPARE(column(spots, 4), QStringList({"0", "-2", "0"}));

    // Each band a day: distinct receivers and the farthest.
    window.tabs->setCurrentWidget(window.bandsTable);
    QTableWidget *bands = window.bandsTable;
    QStringList rows;
    for (int r = 0; r < bands->rowCount(); ++r)
        rows << QStringList({column(bands, 0)[r], column(bands, 1)[r], column(bands, 2)[r], column(bands, 3)[r],
                             column(bands, 4)[r], column(bands, 5)[r]})
                    .join(u' ');
    QCOMPARE(rows, QStringList({"2026-03-14 40 m 2 4 VK3XYZ 16,512", "2026-03-14 20 m 1 2 W1AW 6,000",
                                "2026-03-13 40 m 1 1 W1AW 6,000"}));
}

void TestWhoHeard::snrAgainstDistance()
{
    WhoHeardWindow window;
    window.setStarts(aDay(), utc(12, 30));
    SnrPlot &plot = *window.snrPlot;
    plot.resize(500, 340);
    QCOMPARE(plot.maxKm(), 17500.0);
    QCOMPARE(plot.minSnr(), -30);
    QCOMPARE(plot.maxSnr(), 5);
    const QImage image = rendered(plot);
    const auto at = [&](double km, int snr) { return QColor(image.pixel(plot.pixelAt(plot.rect(), km, snr).toPoint())); };
    QCOMPARE(at(16512, -21), bandColour(40));
    QCOMPARE(at(6000, -12), bandColour(20));
    QCOMPARE(at(600, 3), bandColour(40));
    QVERIFY(at(16512, 3) != bandColour(40));
    QVERIFY(plot.accessibleDescription().startsWith(QStringLiteral("6 reports")));
}

void TestWhoHeard::csvOfWhatIsShown()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WhoHeardWindow window;
    window.setStarts(aDay(), utc(12, 30));
    choose(window.bandFilter, 20);
    const QString path = dir.filePath(QStringLiteral("spots.csv"));
    window.setCsvPath(path);
    window.exportButton->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // header, two reports, the end
    QCOMPARE(lines[0], QByteArray("utc,band_m,dial_hz,rx_sign,rx_loc,distance_km,azimuth,frequency_hz,snr_db,"
                                  "drift_hz_per_min,power_dbm\r"));
    QCOMPARE(lines[1], QByteArray("2026-03-14T12:10:00Z,20,14095600,W1AW,AA00,6000,90,14097110,-12,0,0\r"));
    // A call a spreadsheet would run as a formula is written as text.
    QVERIFY2(lines[2].startsWith("2026-03-14T12:10:00Z,20,14095600,'=CMD,"), lines[2].constData());
    QCOMPARE(window.status->text(), QStringLiteral("2 reports written to %1").arg(path));

    window.setCsvPath(dir.filePath(QStringLiteral("no/such/folder/spots.csv")));
    window.exportButton->click();
    QVERIFY2(window.status->text().startsWith(QStringLiteral("The reports could not be written")),
             qPrintable(window.status->text()));
}

// Suggested on the Calibration tab; only Apply says so, and only once clicked.
void TestWhoHeard::calibrationSuggestedNeverApplied()
{
    WhoHeardWindow window;
    QSignalSpy applied(&window, &WhoHeardWindow::calibrationApplied);
    window.setStarts(aDay(), utc(12, 30));
    window.tabs->setCurrentIndex(window.tabs->indexOf(window.calibrationTable->parentWidget()));
    QTableWidget *t = window.calibrationTable;
    QCOMPARE(column(t, 0), QStringList({"40 m", "20 m", "All bands"}));
    // 40 m: four receivers 30 Hz high (one of them 31, one 29).
    QCOMPARE(QStringList({t->item(0, 1)->text(), t->item(0, 2)->text(), t->item(0, 3)->text(), t->item(0, 6)->text()}),
             QStringList({"4", "+30", "+42.6", "-42"}));
    // 20 m: two receivers, too few.
    QCOMPARE(t->item(1, 6)->text(), QStringLiteral("none"));
    QVERIFY(applied.isEmpty());
    // All bands chosen at first.
    QVERIFY2(window.calibrationNote->text().contains(QStringLiteral("Over all bands")),
             qPrintable(window.calibrationNote->text()));
    t->selectRow(1);
    QVERIFY(!window.applyButton->isEnabled());
    QVERIFY2(window.calibrationNote->text().contains(QStringLiteral("2 receivers heard it; 3 are needed")),
             qPrintable(window.calibrationNote->text()));
    t->selectRow(0);
    QVERIFY(window.applyButton->isEnabled());
    QVERIFY2(window.calibrationNote->text().contains(QStringLiteral("Suggested calibration: -42 (the bar stands at 0)")),
             qPrintable(window.calibrationNote->text()));
    QVERIFY(applied.isEmpty());
    window.applyButton->click();
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied[0][0].toInt(), -42);
    // Once there, nothing more to apply.
    window.setCalibration(-42);
    QVERIFY(!window.applyButton->isEnabled());
    // New spots keep the band chosen.
    window.setStarts(aDay(), utc(12, 32));
    QVERIFY(window.calibrationNote->text().startsWith(QStringLiteral("On 40 m")));
    // The audio offset moves the place: at 1530 Hz the board is where it belongs.
    window.setAudioOffset(1530);
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestWhoHeard)
#include "test_who_heard.moc"
