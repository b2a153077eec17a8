// SPDX-License-Identifier: GPL-3.0-or-later
// The board's calibration learned from the frequencies its receivers heard.

#include "link/BoardState.h"
#include "spots/CalibrationEstimate.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace lumi;

namespace {

// "40 7038600 7038600 0 | A:7040130 B:7040130": band, dial, sent, calibration,
// then each receiver's call and the frequency it heard.
HeardStart start(const QString &text, int minute)
{
    const QStringList halves = text.split(u'|');
    const QStringList f = halves[0].split(u' ', Qt::SkipEmptyParts);
    HeardStart s;
    s.utc = QDateTime(QDate(2026, 12, 22), QTime(12, minute), QTimeZone::utc());
    s.bandMetres = f[0].toInt();
    s.dialHz = f[1].toLongLong();
    s.sentHz = f[2].toLongLong();
    s.calibration = f[3].toInt();
    for (const QString &r : halves[1].split(u' ', Qt::SkipEmptyParts)) {
        Spot rx;
        rx.rxSign = r.section(u':', 0, 0);
        rx.frequencyHz = r.section(u':', 1).toLongLong();
        s.receivers << rx;
    }
    return s;
}

QList<HeardStart> starts(const QStringList &texts)
{
    QList<HeardStart> out;
    for (int i = 0; i < texts.size(); ++i)
        out << start(texts[i], 2 * i);
    return out;
}

const CalibrationRow *band(const CalibrationEstimate &e, int metres)
{
    for (const CalibrationRow &r : e.bands)
        if (r.bandMetres == metres)
            return &r;
    return nullptr;
}

} // namespace

class TestCalibrationFromSpots : public QObject
{
    Q_OBJECT
private slots:
    void suggestion_data()
    {
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("metres");
        QTest::addColumn<int>("receivers");
        QTest::addColumn<double>("offHz");
        QTest::addColumn<double>("spreadHz");
        QTest::addColumn<int>("suggested"); // 9999: none
        QTest::addColumn<int>("overAll");   // the all-bands row's; 9999: none

        // 30 Hz high at 7040100 Hz is 42.6 in 0.1 ppm. -43 would send
        // floor(7038600 x (10^7 - 43) / 10^7) = 7038569 and be heard 1 Hz low;
        // -42 sends 7038570, heard at 7040100 to a thousandth of a hertz.
        QTest::newRow("+30 Hz on 40 m")
            << QStringList{"40 7038600 7038600 0 | A:7040130 B:7040130 C:7040130",
                           "40 7038600 7038600 0 | A:7040131 B:7040129 D:7040130 E:7040130"}
            << 40 << 5 << 30.0 << 0.0 << -42 << -42;
        // Told 7038570 by the calibration -42 and heard where it belongs: the
        // suggestion stays, measured against what the board was told.
        QTest::newRow("already calibrated")
            << QStringList{"40 7038600 7038570 -42 | A:7040100 B:7040100 C:7040101"} << 40 << 3 << 0.0 << 0.5 << -42
            << -42;
        // Low on 20 m: a positive value; +8 would send 14095611 and be heard 1 Hz low.
        QTest::newRow("-12 Hz on 20 m") << QStringList{"20 14095600 14095600 0 | A:14097088 B:14097088 C:14097088"}
                                        << 20 << 3 << -12.0 << 0.0 << 9 << 9;
        // A receiver 170 Hz off and one that reports twice change nothing.
        QTest::newRow("receivers' own errors")
            << QStringList{"40 7038600 7038600 0 | A:7040128 B:7040129 C:7040130 D:7040131 E:7040300",
                           "40 7038600 7038600 0 | E:7040300 A:7040128"}
            << 40 << 5 << 30.0 << 2.0 << -42 << -42;
        QTest::newRow("two receivers, one thrice")
            << QStringList{"40 7038600 7038600 0 | A:7040130 B:7040130", "40 7038600 7038600 0 | A:7040130",
                           "40 7038600 7038600 0 | A:7040130"}
            << 40 << 2 << 30.0 << 0.0 << 9999 << 9999;
        // The same 4.26 ppm on two bands: 30 Hz on 40 m, 60 Hz on 20 m; two
        // receivers on each, too few for either band, enough over both.
        QTest::newRow("one error, two bands")
            << QStringList{"40 7038600 7038600 0 | A:7040130 B:7040130", "20 14095600 14095600 0 | C:14097160 D:14097160"}
            << 20 << 2 << 60.0 << 0.0 << 9999 << -42;
        // A start before any frequency went out tells nothing.
        QTest::newRow("sent frequency not known")
            << QStringList{"40 7038600 -1 0 | A:7040130 B:7040130 C:7040130"} << 40 << -1 << 0.0 << 0.0 << 9999
            << 9999;
        // 300 ppm high: beyond what the bar can correct.
        QTest::newRow("beyond the bar") << QStringList{"10 28124600 28124600 0 | A:28134538 B:28134538 C:28134538"}
                                        << 10 << 3 << 8438.0 << 0.0 << 9999 << 9999;
    }

    void suggestion()
    {
        QFETCH(QStringList, log);
        QFETCH(int, metres);
        QFETCH(int, receivers);
        QFETCH(double, offHz);
        QFETCH(double, spreadHz);
        QFETCH(int, suggested);
        QFETCH(int, overAll);
        const CalibrationEstimate e = estimateCalibration(starts(log), 1500);
        const CalibrationRow *row = band(e, metres);
        if (receivers < 0) {
            QVERIFY(!row);
        } else {
            QVERIFY(row);
            QCOMPARE(row->receivers, receivers);
            QVERIFY(row->offHz && row->spreadHz);
            QCOMPARE(*row->offHz, offHz);
            QCOMPARE(*row->spreadHz, spreadHz);
            QCOMPARE(row->suggested.value_or(9999), suggested);
            // Hz and 0.1 ppm say the same, with the same sign.
            QVERIFY2(std::abs(row->offUnits - offHz / (dialOf(log, metres) + 1500) * 1e7) < 0.01,
                     qPrintable(QString::number(row->offUnits)));
            if (!row->suggested)
                QVERIFY2(!row->why.isEmpty(), "no suggestion, and no reason");
        }
        QCOMPARE(e.all.suggested.value_or(9999), overAll);
        QVERIFY(!e.all.offHz);
        if (!e.all.suggested)
            QVERIFY2(!e.all.why.isEmpty(), "no suggestion over all bands, and no reason");
    }

    // What too few receivers say; the audio offset the station gives moves the place.
    void whyAndAudioOffset()
    {
        const QList<HeardStart> two = starts({"40 7038600 7038600 0 | A:7040130 B:7040130 A:7040130"});
        const CalibrationEstimate e = estimateCalibration(two, 1500);
        QCOMPARE(e.bands.value(0).why, QStringLiteral("2 receivers heard it; 3 are needed"));
        const CalibrationEstimate none = estimateCalibration({}, 1500);
        QVERIFY(none.bands.isEmpty());
        QCOMPARE(none.all.receivers, 0);
        QVERIFY(!none.all.why.isEmpty());

        // Heard 30 Hz above 1400 Hz over the dial: right for a board whose tones sit there.
        const QList<HeardStart> low = starts({"40 7038600 7038600 0 | A:7040030 B:7040030 C:7040030"});
        QCOMPARE(*estimateCalibration(low, 1500).bands.value(0).offHz, -70.0);
        QCOMPARE(*estimateCalibration(low, 1400).bands.value(0).offHz, 30.0);
        QCOMPARE(estimateCalibration(low, 1400).bands.value(0).suggested.value_or(9999), -42);
    }

    // Whatever the error, the value suggested sends the frequency that is
    // heard nearest the dial's place of every value the bar can take near it.
    void suggestionIsTheBestTheBarCanDo()
    {
        for (const qint64 dial : {qint64(1836600), qint64(7038600), qint64(14095600), qint64(28124600)})
            for (const double ppm : {-31.7, -4.26, 0.0, 0.05, 2.5, 4.26, 17.3}) {
                const double r = ppm * 1e-6;
                const qint64 heard = std::llround(double(dial + 1500) * (1 + r));
                const QString rx = QStringLiteral("A:%1 B:%1 C:%1").arg(heard);
                const CalibrationEstimate e =
                    estimateCalibration(starts({QStringLiteral("40 %1 %1 0 | ").arg(dial) + rx}), 1500);
                QVERIFY(e.all.suggested);
                // The ratio the receivers' whole hertz give, as the board has it.
                const double seen = double(heard) / double(dial + 1500) - 1;
                const auto miss = [&](int c) {
                    return std::abs(double(calibratedHz(dial, c) + 1500) * (1 + seen) - double(dial + 1500));
                };
                const int c = *e.all.suggested;
                for (int other = c - 5; other <= c + 5; ++other)
                    QVERIFY2(miss(c) <= miss(other) + 1e-6,
                             qPrintable(QStringLiteral("dial %1, %2 ppm: %3 misses by %4 Hz, %5 by %6 Hz")
                                            .arg(dial).arg(ppm).arg(c).arg(miss(c)).arg(other).arg(miss(other))));
            }
    }

private:
    static double dialOf(const QStringList &log, int metres)
    {
        for (const QString &s : log)
            if (s.section(u' ', 0, 0).toInt() == metres)
                return s.section(u' ', 1, 1).toDouble();
        return 0;
    }
};

QTEST_MAIN(TestCalibrationFromSpots)
#include "test_calibration_from_spots.moc"
