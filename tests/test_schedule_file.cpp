// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon/ScheduleFile.h"
#include "link/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace lumi;

Q_DECLARE_METATYPE(lumi::BeaconPlan)

namespace {

QByteArray readRaw(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeRaw(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

BeaconPlan plan(QList<int> bands, int percent)
{
    BeaconPlan p;
    p.bands = bands;
    p.percent = percent;
    return p;
}

} // namespace

namespace QTest {
template <>
char *toString(const lumi::BeaconPlan &p)
{
    QStringList bands;
    for (int b : p.bands)
        bands << QString::number(b);
    return qstrdup(qPrintable(QStringLiteral("bands [%1], %2 %").arg(bands.join(u','), QString::number(p.percent))));
}
} // namespace QTest

class TestScheduleFile : public QObject
{
    Q_OBJECT
private slots:
    void readsWhatTheFileSays_data()
    {
        QTest::addColumn<QString>("kind"); // what stands at the file's name
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<BeaconPlan>("plan");
        QTest::addColumn<QString>("problem"); // empty: a schedule file, or none
        const BeaconPlan plain;
        const auto file = [](const char *name, const QByteArray &content, const BeaconPlan &plan,
                             const QString &problem = {}) {
            QTest::newRow(name) << "file" << content << plan << problem;
        };
        file("as written", "# Lumivarde beacon schedule\nbands=40,30,20\npercent=50\n", plan({40, 30, 20}, 50));
        file("CR LF, blanks around keys, any order", "percent = 20\r\n  bands =20,40,160 \r\n", plan({160, 40, 20}, 20));
        file("CR line ends", "# Lumivarde beacon schedule\rbands=40,20\rpercent=50\r", plan({40, 20}, 50));
        file("byte order mark", "\xEF\xBB\xBF" "bands=40,20\npercent=50\n", plan({40, 20}, 50));
        file("byte order mark, CR LF", "\xEF\xBB\xBF" "bands=30\r\n", plan({30}, 100));
        file("no bands", "bands=\npercent=100\n", plain);
        file("percent alone", "percent=1", plan({}, 1));
        file("every band", "bands=10,12,15,17,20,30,40,60,80,160\n", plan({160, 80, 60, 40, 30, 20, 17, 15, 12, 10}, 100));
        file("a later version's key", "bands=30\nhop=fast\n", plan({30}, 100));
        file("empty file", "", plain);
        // Odd files: nothing chosen, whatever else they hold, and the line that says so.
        file("not a band", "bands=40,41\npercent=50\n", plain, "line 1: '41' is no WSPR band preset");
        file("a band twice", "percent=50\nbands=40,40\n", plain, "line 2: 40 is listed twice");
        file("an empty item", "bands=40,,20\n", plain, "line 1: an empty item between commas");
        file("a leading zero", "bands=040\n", plain, "line 1: '040' has a leading zero");
        file("a blank in the list", "bands=20, 40\n", plain, "line 1: ' 40' has a blank");
        file("percent 0", "bands=40\npercent=0\n", plain, "line 2: '0' is no whole number from 1 to 100");
        file("percent 101", "percent=101\n", plain, "line 1: '101' is no whole number from 1 to 100");
        file("percent with a leading zero", "percent=050\n", plain, "line 1: '050' has a leading zero");
        file("negative percent", "percent=-5\n", plain, "line 1: '-5' is no whole number from 1 to 100");
        file("fraction", "percent=50.5\n", plain, "line 1: '50.5' is no whole number from 1 to 100");
        file("exponent", "percent=1e2\n", plain, "line 1: '1e2' is no whole number from 1 to 100");
        file("huge number", "percent=99999999999999999999\n", plain,
             "line 1: '99999999999999999999' is no whole number from 1 to 100");
        file("two bands= lines", "bands=40\n\nbands=20\n", plain, "line 3: a second bands= line");
        file("two percent= lines", "percent=5\r\npercent=5\r\n", plain, "line 2: a second percent= line");
        file("a line with no key", "bands=40\n40,30\n", plain, "line 2: '40,30' is no key=value line");
        file("the port file", "ttyUSB0\r\n", plain, "line 1: 'ttyUSB0' is no key=value line");
        file("a NUL", QByteArray("bands=40\npercent=5\0\n", 20), plain, "line 2: a NUL byte");
        file("binary", QByteArray("\xff\xfe\x01=\x02\x03", 6), plain, "line 1: a control character");
        file("garbage, quoted short", "bands=" + QByteArray(2500, 'x'), plain,
             "line 1: '" + QString(57, u'x') + "...' is no WSPR band preset");
        file("over 4 KiB", "bands=40\n" + QByteArray(4096 - 9 + 1, '#'), plain, "larger than 4096 bytes");
        file("4 KiB", "bands=40\n" + QByteArray(4096 - 9, '#'), plan({40}, 100));
        QTest::newRow("missing") << "missing" << QByteArray() << plain << "";
        QTest::newRow("a folder") << "folder" << QByteArray() << plain << "a folder, not a file";
#ifdef Q_OS_UNIX
        // A fifo would hold the start for ever if it were opened for reading.
        QTest::newRow("a fifo") << "fifo" << QByteArray() << plain << "not a regular file";
        if (::geteuid() != 0) // root reads it anyway
            QTest::newRow("unreadable") << "unreadable" << QByteArray("bands=40\n") << plain << "cannot be read";
#endif
    }
    void readsWhatTheFileSays()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(BeaconPlan, plan);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(ScheduleFile::kFileName);
        if (kind == "file" || kind == "unreadable") {
            writeRaw(path, content);
            const ScheduleFile::Reading parsed = ScheduleFile::parse(content);
            if (kind == "file") {
                QCOMPARE(parsed.plan, plan);
                QCOMPARE(parsed.line > 0 ? QStringLiteral("line %1: %2").arg(parsed.line).arg(parsed.problem)
                                         : parsed.problem,
                         problem);
            }
        }
        if (kind == "unreadable")
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir(ScheduleFile::kFileName));
#ifdef Q_OS_UNIX
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        const ScheduleFile::Reading read = ScheduleFile::read(path);
        QCOMPARE(read.plan, plan);
        QCOMPARE(read.line > 0 ? QStringLiteral("line %1: %2").arg(read.line).arg(read.problem) : read.problem,
                 problem);
    }

    void stationLinesWhateverTheLineEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("LF") << QByteArray("bands=40\ncallsign=n0call\nlocator=FN20\n");
        QTest::newRow("CR") << QByteArray("bands=40\rcallsign=n0call\rlocator=FN20\r");
        QTest::newRow("byte order mark, CR LF") << QByteArray("\xEF\xBB\xBF" "callsign=n0call\r\nlocator=FN20\r\n");
    }
    void stationLinesWhateverTheLineEnds()
    {
        QFETCH(QByteArray, content);
        const ScheduleFile::Reading reading = ScheduleFile::parse(content);
        QVERIFY2(reading.sound(), qPrintable(reading.problem));
        QCOMPARE(reading.station.callsign, QStringLiteral("N0CALL"));
        QCOMPARE(reading.station.locator, QStringLiteral("FN20"));
    }

    // What only the file can tell a panel without a window, and the station:
    // each read in the one pass, and a value that cannot be used said with its line.
    void keptValuesReadOrSaid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kept"); // power, interval, dial, callsign; "-" for none
        QTest::addColumn<QString>("problem");
        const auto row = [](const char *name, const QByteArray &content, const char *kept, const char *problem = "") {
            QTest::newRow(name) << content << QString::fromLatin1(kept) << QString::fromLatin1(problem);
        };
        row("none kept", "bands=40\n", "- - - -");
        row("all kept", "bands=\npower=10\ninterval=4\ndial=14095600\ncallsign=n0call\n", "10 4 14095600 N0CALL");
        row("empty values keep nothing", "power=\ninterval=\ndial=\ncallsign=\nlocator=\n", "- - - -");
        row("0 dBm", "power=0\n", "0 - - -");
        row("60 minutes, the lowest dial", "interval=60\r\ndial=10000\r\n", "- 60 10000 -");
        row("power no WSPR level", "bands=40\npower=11\n", "- - - -",
            "line 2: '11' is no WSPR power level (0, 3, 7, 10, 13, ... 57, 60 dBm)");
        row("power with a leading zero", "power=07\n", "- - - -", "line 1: '07' has a leading zero");
        row("power in words", "power=ten\n", "- - - -",
            "line 1: 'ten' is no WSPR power level (0, 3, 7, 10, 13, ... 57, 60 dBm)");
        row("odd interval", "interval=3\n", "- - - -", "line 1: '3' is no even number of minutes from 2 to 60");
        row("interval too long", "interval=62\n", "- - - -", "line 1: '62' is no even number of minutes from 2 to 60");
        row("dial between 20 Hz steps", "dial=14095610\n", "- - - -",
            "line 1: '14095610' is no dial the bars reach: whole hertz from 10000 to 30000960, in steps of 20");
        row("dial above the bars", "dial=50293000\n", "- - - -",
            "line 1: '50293000' is no dial the bars reach: whole hertz from 10000 to 30000960, in steps of 20");
        row("dial in kHz", "dial=14095.6\n", "- - - -",
            "line 1: '14095.6' is no dial the bars reach: whole hertz from 10000 to 30000960, in steps of 20");
        row("a second power= line", "power=10\npower=10\n", "- - - -", "line 2: a second power= line");
        // A callsign the board cannot send is said, not dropped.
        row("bad callsign", "bands=40\ncallsign=N0CALL!\n", "- - - -",
            "line 2: \"N0CALL!\" has \"!\"; a WSPR message carries only letters, digits and \"/\"");
        row("long callsign", "callsign=" + QByteArray(80, 'A') + "\n", "- - - -",
            "line 1: '" + QByteArray(57, 'A') + "...' is no callsign");
        row("bad locator", "locator=ZZ99\n", "- - - -",
            "line 1: \"ZZ99\" is no Maidenhead locator; expected 4 or 6 characters such as JO22 or JO22ab");
    }
    void keptValuesReadOrSaid()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kept);
        QFETCH(QString, problem);
        const ScheduleFile::Reading r = ScheduleFile::parse(content);
        const auto shown = [](const auto &v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return v.isEmpty() ? QStringLiteral("-") : v;
            else
                return v ? QVariant(*v).toString() : QStringLiteral("-");
        };
        QCOMPARE(QStringList({shown(r.power), shown(r.interval), shown(r.dialHz), shown(r.station.callsign)})
                     .join(u' '),
                 kept);
        QCOMPARE(r.line > 0 ? QStringLiteral("line %1: %2").arg(r.line).arg(r.problem) : r.problem, problem);
        // Odd: nothing chosen at all, the plan too.
        if (!problem.isEmpty())
            QCOMPARE(r.plan, BeaconPlan{});
        // What was read writes out to bytes that read back the same.
        const ScheduleFile::Reading back = ScheduleFile::parse(ScheduleFile::format(r));
        QVERIFY(back.sound());
        QVERIFY(ScheduleFile::Settings(back) == ScheduleFile::Settings(r));
    }

    // The board's audio offset: kept only where it is not the usual 1500 Hz,
    // so a file without it stays as it was; anything but 0 to 3000 is said.
    void audioOffset_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("hz"); // -1: said, on line 3
        QTest::newRow("1400") << QByteArray("audio_offset=1400") << 1400;
        QTest::newRow("0, blanks around") << QByteArray(" audio_offset = 0 ") << 0;
        QTest::newRow("3000") << QByteArray("audio_offset=3000") << 3000;
        QTest::newRow("none") << QByteArray("") << 1500;
        QTest::newRow("empty: no choice") << QByteArray("audio_offset=") << 1500;
        QTest::newRow("3001") << QByteArray("audio_offset=3001") << -1;
        QTest::newRow("negative") << QByteArray("audio_offset=-5") << -1;
        QTest::newRow("leading zero") << QByteArray("audio_offset=01400") << -1;
        QTest::newRow("kHz") << QByteArray("audio_offset=1.4") << -1;
    }
    void audioOffset()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, hz);
        const ScheduleFile::Reading read = ScheduleFile::parse("bands=40\ncallsign=N0CALL\n" + line + "\n");
        if (hz < 0) {
            QVERIFY(!read.sound());
            QCOMPARE(read.line, 3);
            QVERIFY2(read.problem.contains(u'\'' + QString::fromUtf8(line.mid(line.indexOf('=') + 1)) + u'\''),
                     qPrintable(read.problem));
            return;
        }
        QVERIFY2(read.sound(), qPrintable(read.problem));
        QCOMPARE(read.station.audioOffsetHz, hz);
        QCOMPARE(read.station.callsign, QStringLiteral("N0CALL"));
        const QByteArray written = ScheduleFile::format(ScheduleFile::Settings(read));
        QCOMPARE(written.contains("audio_offset"), hz != 1500);
        QCOMPARE(ScheduleFile::Settings(ScheduleFile::parse(written)), ScheduleFile::Settings(read));
    }

    void whatIsWrittenReadsBack_data()
    {
        QTest::addColumn<BeaconPlan>("plan");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << BeaconPlan{} << QByteArray("# Lumivarde beacon schedule\nbands=\npercent=100\n");
        QTest::newRow("hopping") << plan({40, 20}, 35)
                                 << QByteArray("# Lumivarde beacon schedule\nbands=40,20\npercent=35\n");
        // Out of order, twice, not a band: kept as the dialog can show it.
        QTest::newRow("untidy plan") << plan({20, 40, 20, 41}, 0)
                                     << QByteArray("# Lumivarde beacon schedule\nbands=40,20\npercent=1\n");
    }
    void whatIsWrittenReadsBack()
    {
        QFETCH(BeaconPlan, plan);
        QFETCH(QByteArray, bytes);
#ifdef Q_OS_WIN
        bytes.replace("\n", "\r\n"); // Windows' own line ends, as Lumivarde.ini has there
#endif
        QTemporaryDir dir;
        const QString ini = dir.filePath("Lumivarde.ini");
        writeRaw(ini, "ttyUSB0\r\n");
        const QString path = ScheduleFile::pathBeside(ini);
        QCOMPARE(path, dir.filePath("Lumivarde-beacon.ini"));
        QString why;
        QVERIFY2(ScheduleFile::write(path, plan, &why), qPrintable(why));
        QCOMPARE(readRaw(path), bytes);
        const ScheduleFile::Reading back = ScheduleFile::parse(bytes);
        QVERIFY2(back.sound(), qPrintable(back.problem));
        QCOMPARE(ScheduleFile::read(path).plan, back.plan);
        QCOMPARE(ScheduleFile::format(back.plan), bytes);
        // The settings file keeps its one line, and no temporary file stays.
        QCOMPARE(readRaw(ini), QByteArray("ttyUSB0\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void besideTheSettingsFileWhereverItIs()
    {
        QCOMPARE(ScheduleFile::pathBeside("Lumivarde.ini"), QString("./Lumivarde-beacon.ini"));
        QCOMPARE(ScheduleFile::pathBeside("/home/op/.config/lumivarde/Lumivarde.ini"),
                 QString("/home/op/.config/lumivarde/Lumivarde-beacon.ini"));
    }

    void aFolderThatTakesNoFileSaysWhy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("gone/Lumivarde-beacon.ini");
        QString why;
        QVERIFY(!ScheduleFile::write(path, plan({40}, 50), &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestScheduleFile)
#include "test_schedule_file.moc"
