// SPDX-License-Identifier: GPL-3.0-or-later
#include "BeaconFixture.h"
#include "StderrCapture.h"
#include "beacon/AppendFile.h"
#include "beacon/BeaconLog.h"
#include "link/PortName.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimeZone>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace lumi;
using namespace lumi::test;

namespace {

const QByteArray kHeader = "utc,dial_hz,sent_hz,calibration_ppm,band,power,device\r\n";
// The device the panel's first port text, "2", names on this system.
const QByteArray kDevice = pathForPortText(QStringLiteral("2")).toUtf8();

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A panel whose starts go to a log in a folder of its own.
struct LoggingFixture : BeaconFixture
{
    explicit LoggingFixture(const QTime &start, const QString &logPath = {})
        : BeaconFixture(start, kUtcMidnight, Fresh)
        , path(logPath.isEmpty() ? logDir.filePath("state/lumivarde/beacon-log.csv") : logPath)
    {
        panel.logStarts(path);
        panel.beacon.onStatus = [this](const Beacon::Status &s) { statuses << s; };
    }

    // Waits for the writer, then delivers what it reported.
    void settle()
    {
        if (panel.beaconLog)
            QVERIFY(panel.beaconLog->waitUntilWritten());
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir logDir;
    QString path;
    QList<Beacon::Status> statuses;
};

// A second process that appends `rows` rows as fast as it can.
int appendChild(const QString &path, const QString &name, int rows)
{
    const QString filler(400, u'x'); // rows far longer than a pipe's atomic write
    for (int i = 0; i < rows; ++i) {
        const QByteArray row = csvRow({name, QString::number(i), filler, QStringLiteral("a,\"b\"")});
        QString why;
        if (!appendRecord(path, beaconLogHeader(), row, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
    }
    return 0;
}

} // namespace

class TestBeaconLog : public QObject
{
    Q_OBJECT
private slots:
    // A run of starts: the header once, then one row a start with what was sent.
    void rowsForARunOfStarts()
    {
        const auto script = [](BeaconFixture &fx) {
            fx.click(fx.form.Command19);    // "40 m"
            fx.form.HScroll2->setValue(12); // +1.2 ppm: f 7038600 goes out as 7038608
            fx.click(fx.form.Command34);
            fx.runUntil(at("12:06:10.000"));
            fx.click(fx.form.Command17); // "20 m"
            fx.form.HScroll2->setValue(-5);
            fx.form.Text6->setText("4");
            fx.runUntil(at("12:08:10.000"));
            fx.click(fx.form.Command1); // "Set" 14095 kHz: off the preset, back to offset 0
            fx.form.HScroll3->setValue(0);
            fx.runUntil(at("12:12:10.000"));
        };
        LoggingFixture fx(at("12:03:50.000"));
        script(fx);
        // Logging leaves the wire as it was: the same bytes at the same times, the same pauses.
        BeaconFixture unlogged(at("12:03:50.000"), kUtcMidnight);
        script(unlogged);
        QCOMPARE(fx.sent(), unlogged.sent());
        QCOMPARE(fx.module.trace(), unlogged.module.trace());
        QCOMPARE(fx.sent().filter(" w").size(), 4);
        fx.settle();
        QCOMPARE(contents(fx.path), kHeader
                 + "2026-12-22T12:04:02.005Z,7038600,7038608,1.2,40 m,23," + kDevice + "\r\n"
                   "2026-12-22T12:06:02.005Z,7038600,7038608,1.2,40 m,23," + kDevice + "\r\n"
                   "2026-12-22T12:08:02.005Z,14095600,14095592,-0.5,20 m,23," + kDevice + "\r\n"
                   "2026-12-22T12:12:02.005Z,14095000,14094992,-0.5,,23," + kDevice + "\r\n");
        QVERIFY(fx.statuses.size() > 0);
        QVERIFY(!fx.statuses.last().problem);
#ifdef Q_OS_UNIX
        // The folders it made are the user's alone, as the XDG rules ask.
        for (const char *made : {"state", "state/lumivarde"}) {
            const QFileInfo folder(fx.logDir.filePath(QString::fromLatin1(made)));
            QVERIFY(folder.isDir());
            QCOMPARE(folder.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
#endif
    }

    void appendsToAnExistingLog_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("between");
        QTest::newRow("CR LF") << kHeader + "old row\r\n" << QByteArray();
        QTest::newRow("LF") << kHeader + "old row\n" << QByteArray();
        QTest::newRow("CR") << kHeader + "old row\r" << QByteArray();
        // Cut short, or ended by an editor that adds no line end.
        QTest::newRow("no line end") << kHeader + "old row" << QByteArray("\r\n");
        QTest::newRow("header only, no line end") << kHeader.chopped(2) << QByteArray("\r\n");
    }
    // An existing log gets rows only; the one that was there stays whole, and
    // a new row never runs on from its last line.
    void appendsToAnExistingLog()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, between);
        QTemporaryDir dir;
        const QString path = dir.filePath("beacon-log.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
        LoggingFixture fx(at("12:03:58.000"), path);
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:06:05.000"));
        fx.settle();
        const QByteArray row = "2026-12-22T12:0%1:02.005Z,10100000,10100000,0.0,,23," + kDevice + "\r\n";
        QCOMPARE(contents(path), before + between + QByteArray(row).replace("%1", "4") + QByteArray(row).replace("%1", "6"));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << "23" << QByteArray("23");
        QTest::newRow("comma") << "2,3" << QByteArray("\"2,3\"");
        QTest::newRow("quotes") << "3\"7\"" << QByteArray("\"3\"\"7\"\"\"");
        QTest::newRow("both and blanks") << " a, \"b\" " << QByteArray("\" a, \"\"b\"\" \"");
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("beyond 8 bits: as sent, ?") << QStringLiteral("2\u20ac3") << QByteArray("2?3");
        QTest::newRow("8-bit: as sent, in UTF-8") << QStringLiteral("\u00b023") << QByteArray("\xc2\xb0" "23");
    }
    // The power text is the operator's own: quoted as RFC 4180 says, as it went out.
    void quoting()
    {
        QFETCH(QString, power);
        QFETCH(QByteArray, field);
        LoggingFixture fx(at("12:03:58.000"));
        fx.form.Text5->setText(power);
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:05.000"));
        fx.settle();
        QCOMPARE(contents(fx.path), kHeader + "2026-12-22T12:04:02.005Z,10100000,10100000,0.0,,"
                 + field + "," + kDevice + "\r\n");
        // A pasted line break is not sent, so not logged either.
        QCOMPARE(csvRow({QStringLiteral("a\r\nb")}), QByteArray("\"a\r\nb\"\r\n"));
    }

    void unwritableLog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder is a file") << "file";
        QTest::newRow("log is a folder") << "folder";
#ifdef Q_OS_UNIX
        if (::geteuid() != 0)
            QTest::newRow("read-only folder") << "read-only";
#endif
    }
    // The log cannot be written: said once, and the beacon goes on.
    void unwritableLog()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString path = dir.filePath("state/beacon-log.csv");
        if (how == "file") {
            QFile f(dir.filePath("state"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (how == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir().mkpath(dir.filePath("state")));
            QVERIFY(QFile::setPermissions(dir.filePath("state"), QFile::ReadOwner | QFile::ExeOwner));
        }
        LoggingFixture fx(at("12:03:58.000"), path);
#ifdef Q_OS_UNIX
        StderrCapture err;
#endif
        fx.click(fx.form.Command34);
        for (const char *until : {"12:04:10.000", "12:06:10.000", "12:08:10.000"}) {
            fx.runUntil(at(until));
            fx.settle();
        }
#ifdef Q_OS_UNIX
        // Said once on standard error, naming the file.
        const QByteArray said = err.take();
        QCOMPARE(said.count("cannot be written"), 1);
        QVERIFY2(said.contains("lumivarde: the beacon log " + QFile::encodeName(path)), said.constData());
#endif
        QCOMPARE(fx.sent(),
                 QStringList({"12:03:58.005 f 10100000", "12:04:02.005 w23", "12:06:02.005 w23", "12:08:02.005 w23"}));
        const Beacon::Status &now = fx.panel.beacon.status();
        QVERIFY2(now.text.startsWith("Beacon log not written: "), qPrintable(now.text));
        QVERIFY(now.problem);
        QVERIFY(now.detail.contains(QDir::toNativeSeparators(path)));
        QVERIFY(now.detail.contains("Next start 12:10:02 UTC"));
        // Once: the problem came up once over the three starts.
        int turnedBad = 0;
        bool bad = false;
        for (const Beacon::Status &s : fx.statuses) {
            const bool logBad = s.text.startsWith("Beacon log not written");
            turnedBad += logBad && !bad;
            bad = logBad;
        }
        QCOMPARE(turnedBad, 1);
        QFile::setPermissions(dir.filePath("state"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A start the busy thread skipped leaves no row.
    void aSkippedSlotIsLoggedAsNothing()
    {
        LoggingFixture fx(at("12:03:58.000"));
        fx.click(fx.form.Command34);
        fx.runUntil(at("12:04:01.600"));
        fx.clock.advanceMicros(fx.clock.now().msecsTo(QDateTime(kDay, at("12:04:01.600"), QTimeZone::utc())) * 1000);
        fx.click(fx.form.Command22);
        fx.click(fx.form.Command22); // DTR twice: through the whole of second 2
        fx.runUntil(at("12:06:10.000"));
        fx.settle();
        QCOMPARE(contents(fx.path), kHeader + "2026-12-22T12:06:02.005Z,10100000,10100000,0.0,,23," + kDevice + "\r\n");
    }

    // Two panels appending at once: one header, every row whole, none lost.
    void twoPanelsAppendAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("beacon-log.csv");
        const int rows = 300;
        QList<QProcess *> children;
        for (const char *name : {"one", "two", "three"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LUMIVARDE_APPEND_CHILD", path + u'|' + QString::fromLatin1(name) + u'|' + QString::number(rows));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            children << p;
        }
        for (QProcess *p : children)
            p->start(QCoreApplication::applicationFilePath(), {});
        for (QProcess *p : children) {
            // Wine now and then fails to create a process on a busy machine
            // (seen once in many runs): once more then, and why if not.
            if (p->error() == QProcess::FailedToStart) {
                qWarning("a child did not start (%s): once more", qPrintable(p->errorString()));
                p->start(QCoreApplication::applicationFilePath(), {});
            }
            QVERIFY2(p->waitForFinished(60000), qPrintable(p->errorString()));
            QCOMPARE(p->exitCode(), 0);
        }
        const QByteArray all = contents(path);
        QVERIFY(all.startsWith(kHeader));
        QCOMPARE(all.count(kHeader), 1);
        const QRegularExpression whole(QStringLiteral("^(one|two|three),(\\d+),x{400},\"a,\"\"b\"\"\"$"));
        QMap<QString, QList<int>> seen;
        const QList<QByteArray> lines = all.mid(kHeader.size()).split('\n');
        QCOMPARE(lines.last(), QByteArray());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY(lines[i].endsWith('\r'));
            const auto m = whole.match(QString::fromLatin1(lines[i].chopped(1)));
            QVERIFY2(m.hasMatch(), lines[i].left(80).constData());
            seen[m.captured(1)] << m.captured(2).toInt();
        }
        QList<int> inOrder;
        for (int i = 0; i < rows; ++i)
            inOrder << i;
        for (const char *name : {"one", "two", "three"})
            QCOMPARE(seen.value(QString::fromLatin1(name)), inOrder);
    }
};

int main(int argc, char *argv[])
{
    const QString child = qEnvironmentVariable("LUMIVARDE_APPEND_CHILD");
    if (!child.isEmpty()) {
        const QStringList a = child.split(u'|');
        return appendChild(a.value(0), a.value(1), a.value(2).toInt());
    }
    QApplication app(argc, argv);
    TestBeaconLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_beacon_log.moc"
