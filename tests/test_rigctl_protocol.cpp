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
        QTest::addColumn<QByteArray>("setMode"); // "NAME PASSBAND", empty: no mode set
        const auto row = [](const char *name, QByteArray line, QByteArray reply, qint64 set = -1, bool close = false) {
            QTest::newRow(name) << line << reply << set << close << QByteArray();
        };
        const auto modeRow = [](const char *name, QByteArray line, QByteArray reply, QByteArray mode) {
            QTest::newRow(name) << line << reply << qint64(-1) << false << mode;
        };
        // The dial shows 10100000 Hz and the mode is USB with 2400 Hz in every row.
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

        row("m", "m", "USB\n2400\n");
        row("+m", "+m", "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n");
        row("\\get_mode", "\\get_mode", "USB\n2400\n");
        // Hamlib's passbands: -1 keeps the one there is, 0 is "normal", more is a width.
        modeRow("M USB normal", "M USB 0", "RPRT 0\n", "USB 0");
        modeRow("M PKTUSB as WSJT-X sends it", "M PKTUSB -1", "RPRT 0\n", "PKTUSB 2400");
        modeRow("M PKTLSB", "M PKTLSB 0", "RPRT 0\n", "PKTLSB 0");
        modeRow("M LSB", "M LSB -1", "RPRT 0\n", "LSB 2400");
        modeRow("M CW with a width", "M CW 500", "RPRT 0\n", "CW 500");
        modeRow("M CWR", "M CWR 500", "RPRT 0\n", "CWR 500");
        modeRow("M AM", "M AM 6000", "RPRT 0\n", "AM 6000");
        modeRow("M FM", "M FM 0", "RPRT 0\n", "FM 0");
        modeRow("M RTTY", "M RTTY 0", "RPRT 0\n", "RTTY 0");
        modeRow("M RTTYR", "M RTTYR 0", "RPRT 0\n", "RTTYR 0");
        modeRow("+M PKTUSB", "+M PKTUSB -1", "set_mode: PKTUSB -1\nRPRT 0\n", "PKTUSB 2400");
        modeRow("\\set_mode", "\\set_mode PKTUSB 0", "RPRT 0\n", "PKTUSB 0");
        modeRow("M widest", "M USB 2147483647", "RPRT 0\n", "USB 2147483647");
        row("M mode not declared", "M WFM 0", "RPRT -11\n");
        row("+M mode not declared", "+M SAM 0", "set_mode: SAM 0\nRPRT -11\n");
        row("M unknown mode", "M FOO 0", "RPRT -1\n");
        row("M lower case", "M usb 0", "RPRT -1\n");
        row("M without passband", "M USB", "RPRT -1\n");
        row("M bad passband", "M USB wide", "RPRT -1\n");
        row("M passband with a fraction", "M USB 2400.5", "RPRT -1\n");
        row("M passband below -1", "M USB -2", "RPRT -1\n");
        row("M passband too wide", "M USB 2147483648", "RPRT -1\n");
        row("M three words", "M USB 0 0", "RPRT -1\n");

        // fldigi asks for the lock before a mode change; rigctld 4.5 adds RPRT even to the plain answer.
        row("\\get_lock_mode", "\\get_lock_mode", "0\nRPRT 0\n");
        row("+\\get_lock_mode", "+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n");
        row(";\\get_lock_mode", ";\\get_lock_mode", "get_lock_mode:;Locked: 0\nRPRT 0\n");
        row("\\set_lock_mode 0", "\\set_lock_mode 0", "RPRT 0\n");
        row("\\set_lock_mode 1", "\\set_lock_mode 1", "RPRT -11\n");
        row("\\set_lock_mode bad", "\\set_lock_mode 2", "RPRT -1\n");
        // Gpredict reads the squelch (DCD).
        row("\\get_dcd", "\\get_dcd", "0\n");
        row("+\\get_dcd", "+\\get_dcd", "get_dcd:\nDCD: 0\nRPRT 0\n");
        row("\\get_dcd with argument", "\\get_dcd 1", "RPRT -1\n");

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

        // A blank line gets no reply, as from rigctld.
        row("empty", "", "");
        row("blanks", "   ", "");
        row("tab", "\t", "");
        // Not commands at all: an answer anyway, so that no client waits.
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
        QFETCH(QByteArray, setMode);
        const Outcome o = respond(line, 10100000, Mode{"USB", 2400});
        QCOMPARE(o.reply, reply);
        QCOMPARE(o.setHz.value_or(-1), setHz);
        QCOMPARE(o.close, close);
        QCOMPARE(o.setMode ? o.setMode->name + ' ' + QByteArray::number(o.setMode->passbandHz) : QByteArray(),
                 setMode);
        if (o.setMode) // and "m" answers it back
            QCOMPARE(respond("m", 10100000, *o.setMode).reply,
                     o.setMode->name + '\n' + QByteArray::number(o.setMode->passbandHz) + '\n');
    }

    // The state dump that Hamlib reads on open: every line it parses with a fixed
    // field count has it, every list has its end line, and it ends with "done".
    // Its ranges and its tuning step declare exactly the modes "M" accepts, by
    // Hamlib's mode bits (0x2 alone is CW to Hamlib).
    void dumpStateIsComplete()
    {
        const QByteArray dump = respond("\\dump_state", 7038600, Mode{}).reply;
        QList<QByteArray> lines = dump.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.last(), QByteArray("done"));
        QCOMPARE(lines.value(0), QByteArray("1"));
        QList<qulonglong> masks;
        qsizetype i = 3;
        for (int list = 0; list < 2; ++list) { // receive, then transmit ranges
            for (;; ++i) {
                const QList<QByteArray> f = lines.value(i).split(' ');
                QCOMPARE(f.size(), 7);
                if (lines.value(i) == "0 0 0 0 0 0 0")
                    break;
                QCOMPARE(f.value(0).toDouble(), 10000.0);
                QCOMPARE(f.value(1).toDouble(), 30000000.0);
                masks << f.value(2).toULongLong(nullptr, 16);
                // Hamlib's check: receive power -1, transmit power not below 0 and low <= high.
                if (list == 0)
                    QCOMPARE(f.value(3) + ' ' + f.value(4), QByteArray("-1 -1"));
                else
                    QVERIFY(f.value(3).toInt() >= 0 && f.value(3).toInt() <= f.value(4).toInt());
            }
            ++i;
        }
        const QList<QByteArray> step = lines.value(i++).split(' ');
        QCOMPARE(step.value(1), QByteArray("20"));
        masks << step.value(0).toULongLong(nullptr, 16);
        QCOMPARE(lines.value(i++), QByteArray("0 0")); // end of steps
        QCOMPARE(lines.value(i++), QByteArray("0 0")); // end of filters
        QVERIFY(lines.contains("has_get_vfo=1"));
        QVERIFY(lines.contains("ptt_type=0x0"));
        QVERIFY(lines.contains("has_set_freq=1"));
        for (const QByteArray &l : lines)
            QVERIFY2(l.size() < 96, l.constData()); // Hamlib's read buffer
        // Extended: the same between a header and RPRT.
        QCOMPARE(respond("+\\dump_state", 7038600, Mode{}).reply, "dump_state:\n" + dump + "RPRT 0\n");

        // Hamlib's mode bits 0 to 12, each declared exactly when "M" takes it.
        const char *byBit[] = {"AM",  "CW",  "USB",  "LSB",    "RTTY",   "FM",   "WFM",
                               "CWR", "RTTYR", "AMS", "PKTLSB", "PKTUSB", "PKTFM"};
        QStringList declared;
        for (qulonglong mask : masks) {
            QCOMPARE(mask, masks.first());
            QCOMPARE(mask >> 13, 0ULL);
        }
        for (int bit = 0; bit < 13; ++bit) {
            const bool inDump = masks.first() & (1ULL << bit);
            const Outcome set = respond(QByteArray("M ") + byBit[bit] + " 0", 7038600, Mode{});
            QCOMPARE(set.reply, QByteArray(inDump ? "RPRT 0\n" : "RPRT -11\n"));
            if (inDump)
                declared << byBit[bit];
        }
        for (const char *wanted : {"USB", "LSB", "CW", "PKTUSB", "PKTLSB", "AM", "FM"})
            QVERIFY2(declared.contains(wanted), wanted);
    }

    void session_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QList<qint64>>("sets");
        QTest::addColumn<bool>("close");
        QTest::addColumn<qint64>("heldMs");
        QTest::addColumn<bool>("transmitting");
        using L = QList<QByteArray>;
        const auto row = [](const char *name, L chunks, QByteArray replies, QList<qint64> sets = {},
                            bool close = false, qint64 heldMs = 0, bool transmitting = false) {
            QTest::newRow(name) << chunks << replies << sets << close << heldMs << transmitting;
        };
        row("two lines", {"f\nv\n"}, "10100000\nVFOA\n");
        row("no line end yet", {"f"}, "");
        row("line in pieces", {"F 70", "74000", "\n"}, "RPRT 0\n", {7074000});
        row("get after set reads the set", {"F 7074000\nf\n"}, "RPRT 0\n7074000\n", {7074000});
        row("sets in order", {"F 7074000\nF 7038600\n"}, "RPRT 0\nRPRT 0\n", {7074000, 7038600});
        row("quit ends, rest unread", {"q\nF 7074000\n"}, "RPRT 0\n", {}, true);
        // Line ends as rigctld reads them: CR or LF, each; an empty line gets no reply.
        row("CR LF", {"f\r\n"}, "10100000\n");
        row("CR alone", {"f\r"}, "10100000\n");
        row("CR between lines", {"f\rv\r"}, "10100000\nVFOA\n");
        row("CR, then LF later", {"F 7074000\r", "\nv\r", "\n"}, "RPRT 0\nVFOA\n", {7074000});
        row("CRs before a line", {"\r\r\rf\r"}, "10100000\n");
        row("empty line", {"\n"}, "");
        row("empty lines between", {"f\n\n\nf\n"}, "10100000\n10100000\n");
        row("blank line", {"  \t\n"}, "");
        row("mode then get", {"M PKTUSB -1\nm\n"}, "RPRT 0\nPKTUSB\n0\n");
        row("mode in one feed, get in the next", {"M CW 500\n", "m\n"}, "RPRT 0\nCW\n500\n");
        row("NUL line", {QByteArray("\0\n", 2), "f\n"}, "RPRT -1\n10100000\n");
        row("longest line", {QByteArray(1024, 'x') + "\n"}, "RPRT -4\n");
        row("too long", {QByteArray(1025, 'x')}, "RPRT -1\n", {}, true);
        row("too long in pieces", {QByteArray(600, 'x'), QByteArray(600, 'x'), "\nf\n"}, "RPRT -1\n", {}, true);
        row("nothing after the end", {QByteArray(2000, 'x'), "f\n"}, "RPRT -1\n", {}, true);
        // While the beacon holds the dial a set is taken and waits: gets read the dial.
        row("on the air", {"t\nF 14074000\nf\n+t\n"}, "1\nRPRT 0\n10100000\nget_ptt:\nPTT: 1\nRPRT 0\n",
            {14074000}, false, 100000, true);
        row("tuned for a start, not yet on the air", {"F 14074000\nf\nt\n"}, "RPRT 0\n10100000\n0\n", {14074000},
            false, 5000, false);
    }
    void session()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, replies);
        QFETCH(QList<qint64>, sets);
        QFETCH(bool, close);
        QFETCH(qint64, heldMs);
        QFETCH(bool, transmitting);
        Session s;
        Session::Step all;
        Mode mode; // kept by the caller, as the server keeps it
        for (const QByteArray &c : chunks) {
            const Session::Step step = s.feed(c, 10100000, mode, AirTime{heldMs, transmitting});
            all.replies += step.replies;
            all.sets += step.sets;
            all.close = all.close || step.close;
            mode = step.mode.value_or(mode);
        }
        QCOMPARE(all.replies, replies);
        QCOMPARE(all.sets, sets);
        QCOMPARE(all.close, close);
        QVERIFY(s.pending() <= kLineCap);
    }
};

QTEST_GUILESS_MAIN(TestRigctlProtocol)
#include "test_rigctl_protocol.moc"
