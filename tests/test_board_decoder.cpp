// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardDecoder.h"

#include <QTest>

using namespace lumi::board;

Q_DECLARE_METATYPE(lumi::board::Kind)

// The virtual board's reading of the panel's command lines.
class TestBoardDecoder : public QObject
{
    Q_OBJECT
private slots:
    void decodesLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("output"); // "" when the command has no output
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("meaning");

        // Every command the panel sends.
        QTest::newRow("f tune") << QByteArray::fromHex("66 20 37 30 33 38 36 30 30 0D 0A") << Kind::Tune << ""
                                << 7038600.0 << false << "tune 7038.600 kHz";
        QTest::newRow("f negative, no blank") << QByteArray("f-9201\r\n") << Kind::Tune << "" << -9201.0 << false
                                              << "tune -9.201 kHz";
        QTest::newRow("f exponent form") << QByteArray("f 1E+15\r\n") << Kind::Tune << "" << 1e15 << false
                                         << "tune 1000000000000 kHz";
        QTest::newRow("F kHz") << QByteArray("F 10100\r\n") << Kind::TuneKilohertz << "" << 10100.0 << false
                               << "tune 10100 kHz";
        QTest::newRow("F fraction") << QByteArray("F 7040.5\r\n") << Kind::TuneKilohertz << "" << 7040.5 << false
                                    << "tune 7040.5 kHz";
        QTest::newRow("C negative") << QByteArray::fromHex("43 2D 31 32 30 0D 0A") << Kind::Calibration << ""
                                    << -120.0 << false << "store calibration -120 (-12.0 ppm)";
        QTest::newRow("C zero") << QByteArray("C 0\r\n") << Kind::Calibration << "" << 0.0 << false
                                << "store calibration 0 (0.0 ppm)";
        QTest::newRow("a") << QByteArray("a 7040100\r\n") << Kind::OutputFrequency << "A" << 7040100.0 << false
                           << "output A frequency 7040100 Hz";
        QTest::newRow("a fraction below 1") << QByteArray("a .5\r\n") << Kind::OutputFrequency << "A" << 0.5
                                            << false << "output A frequency 0.5 Hz";
        QTest::newRow("b") << QByteArray("b 1000000\r\n") << Kind::OutputFrequency << "B" << 1000000.0 << false
                           << "output B frequency 1000000 Hz";
        QTest::newRow("A 1") << QByteArray::fromHex("41 20 31 0D 0A") << Kind::OutputSwitch << "A" << 0.0 << true
                             << "output A on";
        QTest::newRow("A 0") << QByteArray("A 0\r\n") << Kind::OutputSwitch << "A" << 0.0 << false
                             << "output A off";
        QTest::newRow("B 1") << QByteArray("B 1\r\n") << Kind::OutputSwitch << "B" << 0.0 << true << "output B on";
        QTest::newRow("B 0") << QByteArray("B 0\r\n") << Kind::OutputSwitch << "B" << 0.0 << false
                             << "output B off";
        QTest::newRow("w") << QByteArray::fromHex("77 32 33 0D 0A") << Kind::BeaconStart << "" << 23.0 << false
                           << "beacon start, 23 dBm";
        QTest::newRow("w negative") << QByteArray("w-10\r\n") << Kind::BeaconStart << "" << -10.0 << false
                                    << "beacon start, -10 dBm";

        // Lines the panel must never send: each is reported, none is taken as a command.
        const auto bad = [](const char *name, const QByteArray &line, const char *why) {
            QTest::newRow(name) << line << Kind::Unreadable << "" << 0.0 << false << why;
        };
        bad("no CR", "f 7038600\n", "no CR before LF");
        bad("bare LF", "\n", "bare LF");
        bad("no line end", "f 7038600", "no line end");
        bad("CR only", "f 7038600\r", "no line end");
        bad("empty line", "\r\n", "empty line");
        bad("unknown letter", "x 1\r\n", "unknown letter \"x\"");
        bad("letter case matters", "c 5\r\n", "unknown letter \"c\"");
        bad("unreadable number", "f 70x38\r\n", "unreadable number after \"f\"");
        bad("no number", "F\r\n", "unreadable number after \"F\"");
        bad("positive number without its blank", "f7038600\r\n", "unreadable number after \"f\"");
        bad("two blanks", "a  5\r\n", "unreadable number after \"a\"");
        bad("decimal comma", "b 2,5\r\n", "unreadable number after \"b\"");
        bad("switch neither 1 nor 0", "A 2\r\n", "\"A\" wants \" 1\" or \" 0\"");
        bad("switch without blank", "B1\r\n", "\"B\" wants \" 1\" or \" 0\"");
        bad("power with a blank", "w 23\r\n", "unreadable power after \"w\"");
        bad("no power", "w\r\n", "unreadable power after \"w\"");
        bad("byte above 127", QByteArray::fromHex("77 32 E9 33 0D 0A"), "byte above 127");
        bad("byte 255 as letter", QByteArray::fromHex("FF 20 31 0D 0A"), "byte above 127");
        bad("control byte", "f 1\r\r\n", "control byte inside the line");
        bad("NUL", QByteArray("A \0 1\r\n", 7), "control byte inside the line");
    }
    void decodesLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(Kind, kind);
        QFETCH(QString, output);
        QFETCH(double, value);
        QFETCH(bool, on);
        QFETCH(QString, meaning);

        const Decoded d = decodeLine(line);
        QCOMPARE(d.kind, kind);
        QCOMPARE(d.meaning, meaning);
        QCOMPARE(d.bytes, line);
        QCOMPARE(d.output ? QString(QLatin1Char(d.output)) : QString(), output);
        if (kind != Kind::Unreadable) {
            QCOMPARE(d.value, value);
            QCOMPARE(d.on, on);
            QCOMPARE(d.text.toLatin1() + "\r\n", line);
        }
    }

    void hexShowsEveryByte()
    {
        QCOMPARE(hexBytes(QByteArray::fromHex("77 32 E9 33 0D 0A")), QStringLiteral("77 32 E9 33 0D 0A"));
        QCOMPARE(hexBytes(QByteArray("\0\n", 2)), QStringLiteral("00 0A"));
    }

    void splitterCutsAtEachLineFeed_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("pending");
        QTest::newRow("one line") << QList<QByteArray>{"A 1\r\n"} << QList<QByteArray>{"A 1\r\n"} << QByteArray();
        QTest::newRow("two lines in one read") << QList<QByteArray>{"A 1\r\nB 0\r\n"}
                                               << QList<QByteArray>{"A 1\r\n", "B 0\r\n"} << QByteArray();
        QTest::newRow("byte by byte") << QList<QByteArray>{"f", " ", "1", "\r", "\n"}
                                      << QList<QByteArray>{"f 1\r\n"} << QByteArray();
        QTest::newRow("CR and LF in different reads") << QList<QByteArray>{"w23\r", "\nA"}
                                                      << QList<QByteArray>{"w23\r\n"} << QByteArray("A");
        QTest::newRow("bare LFs") << QList<QByteArray>{"\n\n"} << QList<QByteArray>{"\n", "\n"} << QByteArray();
        QTest::newRow("no line end yet") << QList<QByteArray>{"f 70", "38"} << QList<QByteArray>{}
                                         << QByteArray("f 7038");
    }
    void splitterCutsAtEachLineFeed()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, pending);
        LineSplitter splitter;
        QList<QByteArray> got;
        for (const QByteArray &chunk : chunks)
            got += splitter.feed(chunk);
        QCOMPARE(got, lines);
        QCOMPARE(splitter.hasPending(), !pending.isEmpty());
        QCOMPARE(splitter.takePending(), pending);
        QVERIFY(!splitter.hasPending());
    }

    void stateFollowsTheCommands()
    {
        BoardState state;
        for (const char *line : {"f 7038600\r\n", "a 7040100\r\n", "A 1\r\n", "b 1000000\r\n", "B 1\r\n",
                                 "B 0\r\n", "C-120\r\n", "x\r\n", "w23\r\n", "w20\r\n", "F 14095.6\r\n"})
            state.apply(decodeLine(line));
        QCOMPARE(state.tunedHz, std::optional<double>(14095600.0));
        QCOMPARE(state.a.hz, std::optional<double>(7040100.0));
        QCOMPARE(state.a.on, std::optional<bool>(true));
        QCOMPARE(state.b.hz, std::optional<double>(1000000.0));
        QCOMPARE(state.b.on, std::optional<bool>(false));
        QCOMPARE(state.calibration, std::optional<double>(-120.0));
        QCOMPARE(state.beaconStarts, 2);
        QCOMPARE(state.lastPower, QStringLiteral("20"));
        QCOMPARE(state.commands, 10);
        QCOMPARE(state.unreadable, 1);
        QCOMPARE(state.describe().first(), QStringLiteral("tuned:       14095.600 kHz"));
    }

    void unreadableLinesLeaveTheStateAlone()
    {
        BoardState state;
        state.apply(decodeLine("f 7038600\r\n"));
        for (const char *line : {"f 1\n", "f7\r\n", "A 2\r\n", "\r\n"})
            state.apply(decodeLine(line));
        QCOMPARE(state.tunedHz, std::optional<double>(7038600.0));
        QVERIFY(!state.a.on);
        QCOMPARE(state.commands, 1);
        QCOMPARE(state.unreadable, 4);
    }
};

QTEST_GUILESS_MAIN(TestBoardDecoder)
#include "test_board_decoder.moc"
