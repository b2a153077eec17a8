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
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<BeaconPlan>("plan");
        const BeaconPlan plain;
        QTest::newRow("as written") << QByteArray("# Lumivarde beacon schedule\nbands=40,30,20\npercent=50\n") << true
                                    << plan({40, 30, 20}, 50);
        QTest::newRow("CR LF, blanks, any order") << QByteArray("percent = 20\r\nbands = 20, 40 ,160\r\n") << true
                                                   << plan({160, 40, 20}, 20);
        QTest::newRow("no bands") << QByteArray("bands=\npercent=100\n") << true << plain;
        QTest::newRow("percent alone") << QByteArray("percent=1") << true << plan({}, 1);
        QTest::newRow("every band") << QByteArray("bands=10,12,15,17,20,30,40,60,80,160\n") << true
                                    << plan({160, 80, 60, 40, 30, 20, 17, 15, 12, 10}, 100);
        QTest::newRow("a later version's key") << QByteArray("bands=30\nhop=fast\n") << true << plan({30}, 100);
        QTest::newRow("empty file") << QByteArray() << true << plain;
        // Odd files: nothing chosen, whatever else they hold.
        QTest::newRow("not a band") << QByteArray("bands=40,41\npercent=50\n") << false << plain;
        QTest::newRow("a band twice") << QByteArray("bands=40,40\n") << false << plain;
        QTest::newRow("an empty item") << QByteArray("bands=40,,20\n") << false << plain;
        QTest::newRow("percent 0") << QByteArray("bands=40\npercent=0\n") << false << plain;
        QTest::newRow("percent 101") << QByteArray("percent=101\n") << false << plain;
        QTest::newRow("negative percent") << QByteArray("percent=-5\n") << false << plain;
        QTest::newRow("fraction") << QByteArray("percent=50.5\n") << false << plain;
        QTest::newRow("exponent") << QByteArray("percent=1e2\n") << false << plain;
        QTest::newRow("huge number") << QByteArray("percent=99999999999999999999\n") << false << plain;
        QTest::newRow("key twice") << QByteArray("bands=40\nbands=20\n") << false << plain;
        QTest::newRow("a line with no key") << QByteArray("bands=40\n40,30\n") << false << plain;
        QTest::newRow("the port file") << QByteArray("ttyUSB0\r\n") << false << plain;
        QTest::newRow("NUL bytes") << QByteArray("bands=40\0\npercent=5\n", 20) << false << plain;
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01=\x02\x03", 8) << false << plain;
        QTest::newRow("too large") << QByteArray("bands=40\n") + QByteArray(5000, '#') << false << plain;
    }
    void readsWhatTheFileSays()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sound);
        QFETCH(BeaconPlan, plan);
        bool ok = !sound;
        QCOMPARE(ScheduleFile::parse(content, &ok), plan);
        QCOMPARE(ok, sound);
        QTemporaryDir dir;
        const QString path = dir.filePath(ScheduleFile::kFileName);
        writeRaw(path, content);
        QCOMPARE(ScheduleFile::read(path), plan);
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
        bool ok = false;
        const BeaconPlan back = ScheduleFile::parse(bytes, &ok);
        QVERIFY(ok);
        QCOMPARE(ScheduleFile::read(path), back);
        QCOMPARE(ScheduleFile::format(back), bytes);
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

    void unreadableMeansNothingChosen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(ScheduleFile::kFileName);
        QCOMPARE(ScheduleFile::read(path), BeaconPlan{}); // missing
        QVERIFY(QDir(dir.path()).mkdir(ScheduleFile::kFileName));
        QCOMPARE(ScheduleFile::read(path), BeaconPlan{}); // a folder
        QVERIFY(QDir(dir.path()).rmdir(ScheduleFile::kFileName));
#ifdef Q_OS_UNIX
        // A fifo would hold the start for ever if it were opened for reading.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(ScheduleFile::read(path), BeaconPlan{});
        QVERIFY(QFile::remove(path));
        if (::geteuid() != 0) { // root reads it anyway
            writeRaw(path, "bands=40\n");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            QCOMPARE(ScheduleFile::read(path), BeaconPlan{});
        }
#endif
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
