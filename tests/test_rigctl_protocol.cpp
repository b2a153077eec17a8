// SPDX-License-Identifier: GPL-3.0-or-later
#include "rigctl/RigctlProtocol.h"

#include <QTest>

using namespace lumi::rigctl;

// The rigctld protocol as a pure function: each line's reply, the set it
// carries, and how a client's bytes are cut into lines.
class TestRigctlProtocol : public QObject
{
    Q_OBJECT
private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("setHz"); // -1: no set
        QTest::addColumn<bool>("close");
        const auto row = [](const char *name, QByteArray line, QByteArray reply, qint64 set = -1,
                            bool close = false) { QTest::newRow(name) << line << reply << set << close; };
        // The dial shows 10100000 Hz in every row.
        row("f", "f", "10100000\n");
        row("+f", "+f", "get_freq:\nFrequency: 10100000\nRPRT 0\n");
        row(";f", ";f", "get_freq:;Frequency: 10100000;RPRT 0\n");
        row("|f", "|f", "get_freq:|Frequency: 10100000|RPRT 0\n");
        row(",f", ",f", "get_freq:,Frequency: 10100000,RPRT 0\n");
        row("\\get_freq", "\\get_freq", "10100000\n");
        row("+\\get_freq", "+\\get_freq", "get_freq:\nFrequency: 10100000\nRPRT 0\n");
        row("f with argument", "f 1", "RPRT -1\n");

        row("F", "F 7074000", "RPRT 0\n", 7074000);
        row("F as rigctl sends it", "F 7074000.000000", "RPRT 0\n", 7074000);
        row("F as Gpredict sends it", "F    7074000", "RPRT 0\n", 7074000);
        row("F with tab", "F\t7074000", "RPRT 0\n", 7074000);
        row("F exponent", "F 7.0386e6", "RPRT 0\n", 7038600);
        row("F rounds up at 10 Hz", "F 7074010", "RPRT 0\n", 7074020);
        row("F rounds down below", "F 7074009.9", "RPRT 0\n", 7074000);
        row("F lowest", "F 10000", "RPRT 0\n", 10000);
        row("F highest", "F 30000000", "RPRT 0\n", 30000000);
        row("F below range", "F 9999.9", "RPRT -1\n");
        row("F above range", "F 30000000.1", "RPRT -1\n");
        row("F negative", "F -7074000", "RPRT -1\n");
        row("F zero", "F 0", "RPRT -1\n");
        row("F text", "F abc", "RPRT -1\n");
        row("F number then text", "F 7074000abc", "RPRT -1\n");
        row("F hex", "F 0x6BF0D0", "RPRT -1\n");
        row("F inf", "F inf", "RPRT -1\n");
        row("F nan", "F nan", "RPRT -1\n");
        row("F huge", "F 1e999", "RPRT -1\n");
        row("F without value", "F", "RPRT -1\n");
        row("F two values", "F 7074000 7074000", "RPRT -1\n");
        row("+F", "+F 7074000", "set_freq: 7074000\nRPRT 0\n", 7074000);
        row(";F", ";F 7074000", "set_freq: 7074000;RPRT 0\n", 7074000);
        row("+F bad", "+F abc", "set_freq: abc\nRPRT -1\n");
        row("\\set_freq", "\\set_freq 14095600", "RPRT 0\n", 14095600);

        row("m", "m", "USB\n0\n");
        row("+m", "+m", "get_mode:\nMode: USB\nPassband: 0\nRPRT 0\n");
        row("\\get_mode", "\\get_mode", "USB\n0\n");
        row("M USB", "M USB 0", "RPRT 0\n");
        row("M USB normal passband", "M USB -1", "RPRT 0\n");
        row("M other mode", "M CW 500", "RPRT -11\n");
        row("+M other mode", "+M PKTUSB 0", "set_mode: PKTUSB 0\nRPRT -11\n");
        row("M unknown mode", "M FOO 0", "RPRT -1\n");
        row("M without passband", "M USB", "RPRT -1\n");
        row("M bad passband", "M USB wide", "RPRT -1\n");

        row("v", "v", "VFOA\n");
        row("+v", "+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n");
        row("V VFOA", "V VFOA", "RPRT 0\n");
        row("V currVFO", "V currVFO", "RPRT 0\n");
        row("V VFOB", "V VFOB", "RPRT -11\n");
        row("V unknown", "V VFOZ", "RPRT -1\n");

        row("t", "t", "0\n");
        row("+t", "+t", "get_ptt:\nPTT: 0\nRPRT 0\n");
        row("T 0", "T 0", "RPRT 0\n");
        row("T 1", "T 1", "RPRT -11\n");
        row("T bad", "T on", "RPRT -1\n");
        row("s", "s", "0\nVFOA\n");
        row("+s", "+s", "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n");
        row("S 0 VFOA", "S 0 VFOA", "RPRT 0\n");
        row("S 1 VFOB", "S 1 VFOB", "RPRT -11\n");
        row("S bad", "S 2 VFOA", "RPRT -1\n");

        row("\\chk_vfo", "\\chk_vfo", "0\n");
        row("+\\chk_vfo", "+\\chk_vfo", "ChkVFO: 0\n");
        row("\\get_powerstat", "\\get_powerstat", "1\n");
        row("+\\get_powerstat", "+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n");
        row("\\set_powerstat 1", "\\set_powerstat 1", "RPRT 0\n");
        row("\\set_powerstat 0", "\\set_powerstat 0", "RPRT -11\n");
        row("q", "q", "RPRT 0\n", -1, true);
        row("Q", "Q", "RPRT 0\n", -1, true);
        row("\\quit", "\\quit", "RPRT 0\n", -1, true);

        // Known to Hamlib, not on this board.
        row("l", "l STRENGTH", "RPRT -11\n");
        row("+l", "+l STRENGTH", "get_level: STRENGTH\nRPRT -11\n");
        row("\\get_level", "\\get_level STRENGTH", "RPRT -11\n");
        row("i", "i", "RPRT -11\n");
        row("I", "I 7074000", "RPRT -11\n");
        row("_", "_", "RPRT -11\n");
        row("\\get_vfo_info", "\\get_vfo_info VFOA", "RPRT -11\n");

        // Not commands at all: an answer anyway, so that no client waits.
        row("empty", "", "RPRT -4\n");
        row("blanks", "   ", "RPRT -4\n");
        row("prefix alone", "+", "RPRT -4\n");
        row("unknown letter", "K2", "RPRT -4\n");
        row("two letters", "fm", "RPRT -4\n");
        row("unknown long", "\\get_everything", "RPRT -4\n");
        row("backslash alone", "\\", "RPRT -4\n");
        row("long name", "\\" + QByteArray(5000, 'x'), "RPRT -4\n");
        row("NUL", QByteArray("f\0", 2), "RPRT -1\n");
        row("binary", "F \xff\xfe", "RPRT -1\n");
        row("escape", "\x1b[A", "RPRT -1\n");
    }
    void replies()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, setHz);
        QFETCH(bool, close);
        const Outcome o = respond(line, 10100000);
        QCOMPARE(o.reply, reply);
        QCOMPARE(o.setHz.value_or(-1), setHz);
        QCOMPARE(o.close, close);
    }

    // The state dump that Hamlib reads on open: every line it parses with a fixed
    // field count has it, every list has its end line, and it ends with "done".
    void dumpStateIsComplete()
    {
        const QByteArray dump = respond("\\dump_state", 7038600).reply;
        QList<QByteArray> lines = dump.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.last(), QByteArray("done"));
        QCOMPARE(lines.value(0), QByteArray("1"));
        qsizetype i = 3;
        for (int list = 0; list < 2; ++list) { // receive, then transmit ranges
            for (;; ++i) {
                const QList<QByteArray> f = lines.value(i).split(' ');
                QCOMPARE(f.size(), 7);
                if (lines.value(i) == "0 0 0 0 0 0 0")
                    break;
                QCOMPARE(f.value(0).toDouble(), 10000.0);
                QCOMPARE(f.value(1).toDouble(), 30000000.0);
            }
            ++i;
        }
        QCOMPARE(lines.value(i++), QByteArray("0x2 20"));
        QCOMPARE(lines.value(i++), QByteArray("0 0")); // end of steps
        QCOMPARE(lines.value(i++), QByteArray("0 0")); // end of filters
        QVERIFY(lines.contains("has_get_vfo=1"));
        QVERIFY(lines.contains("ptt_type=0x0"));
        QVERIFY(lines.contains("has_set_freq=1"));
        for (const QByteArray &l : lines)
            QVERIFY2(l.size() < 96, l.constData()); // Hamlib's read buffer
        // Extended: the same between a header and RPRT.
        QCOMPARE(respond("+\\dump_state", 7038600).reply, "dump_state:\n" + dump + "RPRT 0\n");
    }

    void session_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QList<qint64>>("sets");
        QTest::addColumn<bool>("close");
        using L = QList<QByteArray>;
        QTest::newRow("two lines") << L{"f\nv\n"} << QByteArray("10100000\nVFOA\n") << QList<qint64>{} << false;
        QTest::newRow("CR LF") << L{"f\r\n"} << QByteArray("10100000\n") << QList<qint64>{} << false;
        QTest::newRow("no line end yet") << L{"f"} << QByteArray() << QList<qint64>{} << false;
        QTest::newRow("line in pieces") << L{"F 70", "74000", "\n"} << QByteArray("RPRT 0\n")
                                        << QList<qint64>{7074000} << false;
        QTest::newRow("get after set reads the set") << L{"F 7074000\nf\n"} << QByteArray("RPRT 0\n7074000\n")
                                                     << QList<qint64>{7074000} << false;
        QTest::newRow("sets in order") << L{"F 7074000\nF 7038600\n"} << QByteArray("RPRT 0\nRPRT 0\n")
                                       << QList<qint64>{7074000, 7038600} << false;
        QTest::newRow("quit ends, rest unread") << L{"q\nF 7074000\n"} << QByteArray("RPRT 0\n") << QList<qint64>{}
                                                << true;
        QTest::newRow("empty line") << L{"\n"} << QByteArray("RPRT -4\n") << QList<qint64>{} << false;
        QTest::newRow("NUL line") << L{QByteArray("\0\n", 2), "f\n"} << QByteArray("RPRT -1\n10100000\n")
                                  << QList<qint64>{} << false;
        QTest::newRow("longest line") << L{QByteArray(1024, 'x') + "\n"} << QByteArray("RPRT -4\n")
                                      << QList<qint64>{} << false;
        QTest::newRow("too long") << L{QByteArray(1025, 'x')} << QByteArray("RPRT -1\n") << QList<qint64>{} << true;
        QTest::newRow("too long in pieces") << L{QByteArray(600, 'x'), QByteArray(600, 'x'), "\nf\n"}
                                            << QByteArray("RPRT -1\n") << QList<qint64>{} << true;
        QTest::newRow("nothing after the end") << L{QByteArray(2000, 'x'), "f\n"} << QByteArray("RPRT -1\n")
                                               << QList<qint64>{} << true;
    }
    void session()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, replies);
        QFETCH(QList<qint64>, sets);
        QFETCH(bool, close);
        Session s;
        Session::Step all;
        for (const QByteArray &c : chunks) {
            const Session::Step step = s.feed(c, 10100000);
            all.replies += step.replies;
            all.sets += step.sets;
            all.close = all.close || step.close;
        }
        QCOMPARE(all.replies, replies);
        QCOMPARE(all.sets, sets);
        QCOMPARE(all.close, close);
        QVERIFY(s.pending() <= kLineCap);
    }
};

QTEST_GUILESS_MAIN(TestRigctlProtocol)
#include "test_rigctl_protocol.moc"
